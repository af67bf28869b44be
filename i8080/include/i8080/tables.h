// Opcode tables of the 8080/8085: one mnemonic text and one attribute byte per opcode.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

namespace i8080 {

// Attribute bits.
inline constexpr std::uint8_t A80_OPBYTES = 0x03; // operand bytes after the opcode (0..2)
inline constexpr std::uint8_t A80_IMM = 0x04;     // immediate data or 16-bit value
inline constexpr std::uint8_t A80_UNDEF = 0x08;   // undefined opcode, written as a data byte
inline constexpr std::uint8_t A80_ADDR = 0x10;    // the 16-bit operand is an address
inline constexpr std::uint8_t A80_NOFALL = 0x80;  // control does not reach the next address

// Operand kinds: the attribute without A80_NOFALL.
inline constexpr std::uint8_t KIND_MASK = 0x7F;
inline constexpr std::uint8_t KIND_NONE = 0x00;
inline constexpr std::uint8_t KIND_IMM8 = 0x05;
inline constexpr std::uint8_t KIND_VALUE16 = 0x06; // lxi b, lxi d
inline constexpr std::uint8_t KIND_UNDEF = 0x08;
inline constexpr std::uint8_t KIND_ADDR16 = 0x16;

// Lower-case texts; a space separates mnemonic and operand field and is written as a tab.
// An entry whose operand is built from the operand bytes ends where that operand begins.
extern const std::array<std::string_view, 256> mnemonics_8080;
extern const std::array<std::uint8_t, 256> attrs_8080;

inline int instruction_length(std::uint8_t attr) { return (attr & A80_OPBYTES) + 1; }

// The 16-bit operand is written as a generated name "X%04x" and its value is marked
// as referenced: addresses, and the values loaded by lxi b and lxi d.
inline bool operand_is_name(std::uint8_t attr) {
    const std::uint8_t kind = attr & KIND_MASK;
    return kind == KIND_ADDR16 || kind == KIND_VALUE16;
}

} // namespace i8080
