// Program space and flag space: one byte of image and one flag byte per target address.
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

namespace frame {

inline constexpr uint8_t FLAG_REF = 0x01;   // referenced: asks for a label
inline constexpr uint8_t FLAG_MID = 0x02;   // operand byte inside an instruction
inline constexpr uint8_t FLAG_TEXT = 0x04;  // text data (T)
inline constexpr uint8_t FLAG_VOID = 0x08;  // FLAG_REF of this byte does not count
inline constexpr uint8_t FLAG_BYTE = 0x10;  // byte data (B)
inline constexpr uint8_t FLAG_WORD = 0x20;  // word data (W)
inline constexpr uint8_t FLAG_ADDR = 0x40;  // address-table data (A)
inline constexpr uint8_t FLAG_CODE = 0x80;  // forced code (C)
inline constexpr uint8_t FLAG_EMPTY = 0xFF; // nothing here
inline constexpr uint8_t FLAG_DATA = 0x74;  // any data kind

// The two images of the target address space. A 64 KB space wraps every address
// modulo 65,536; a smaller space (the 8048's 4096 bytes) reads 0 and FLAG_EMPTY
// beyond its end and ignores writes there.
class Images {
public:
    explicit Images(uint32_t size = 0x10000);

    uint32_t size() const { return size_; }
    bool full_space() const { return size_ == 0x10000; }
    // Is addr an address of the space (after the 16-bit wrap of a full space)?
    bool contains(uint32_t addr) const { return full_space() || addr < size_; }

    uint8_t byte(uint32_t addr) const {
        if (full_space()) return program_[addr & 0xFFFF];
        return addr < size_ ? program_[addr] : 0;
    }
    uint8_t flag(uint32_t addr) const {
        if (full_space()) return flags_[addr & 0xFFFF];
        return addr < size_ ? flags_[addr] : FLAG_EMPTY;
    }
    void set_byte(uint32_t addr, uint8_t value) {
        if (full_space()) program_[addr & 0xFFFF] = value;
        else if (addr < size_) program_[addr] = value;
    }
    void set_flag(uint32_t addr, uint8_t value) {
        if (full_space()) flags_[addr & 0xFFFF] = value;
        else if (addr < size_) flags_[addr] = value;
    }

    // Loads n bytes from addr on with flag 0x00; the bytes must not run past
    // 0xFFFF, and those beyond a smaller space are dropped.
    void load(uint32_t addr, const char* bytes, size_t n);

    // Everything back to 0xFF.
    void clear();

    std::vector<uint8_t>& program() { return program_; }
    std::vector<uint8_t>& flags() { return flags_; }
    const std::vector<uint8_t>& program() const { return program_; }
    const std::vector<uint8_t>& flags() const { return flags_; }

private:
    uint32_t size_;
    std::vector<uint8_t> program_;
    std::vector<uint8_t> flags_;
};

} // namespace frame
