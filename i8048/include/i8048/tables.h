// The 8048 opcode tables and their 8041 (UPI-41) variants.
#pragma once
#include <array>
#include <cstdint>
#include <string_view>

namespace i8048 {

inline constexpr uint8_t ATTR_KIND = 0x0F;   // operand kind
inline constexpr uint8_t ATTR_NOFALL = 0x80; // control never reaches the next address

inline constexpr uint8_t KIND_NONE = 0x00;  // no operand byte
inline constexpr uint8_t KIND_IMM = 0x01;   // 8-bit immediate value
inline constexpr uint8_t KIND_PAGE = 0x02;  // target within the page of the second byte
inline constexpr uint8_t KIND_LONG = 0x03;  // 11-bit target plus the memory bank
inline constexpr uint8_t KIND_UNDEF = 0x04; // no instruction: written as a data byte

// Bits of flow_table beyond what the kind says (a page jump is conditional, a long
// one is a call or a jump).
inline constexpr uint8_t FLOW_CALL = 0x01;
inline constexpr uint8_t FLOW_COND = 0x02;
inline constexpr uint8_t FLOW_RETURN = 0x04;  // ret, retr
inline constexpr uint8_t FLOW_PAGE_A = 0x08;  // jmpp @a
inline constexpr uint8_t FLOW_SEL_MB0 = 0x10; // the next long jump or call goes to bank 0
inline constexpr uint8_t FLOW_SEL_MB1 = 0x20; // ... to bank 1

// Longest text plus its terminator.
inline constexpr size_t MNEMONIC_SLOT = 16;

// One set of tables, indexed by opcode. A text either is complete, or ends where
// Pass 2 appends the operand ("add a,#", "jmp ", "djnz r6,"), or is empty (undefined).
struct OpcodeTables {
    std::array<std::string_view, 256> mnemonic_table{};
    std::array<uint8_t, 256> attr_table{};
    std::array<uint8_t, 256> length_table{};
    std::array<uint8_t, 256> flow_table{};

    uint8_t kind(uint8_t op) const { return attr_table[op] & ATTR_KIND; }
};

// The tables as built: the 8048 instruction set.
OpcodeTables make_8048_tables();

// Rewrites the fifteen entries that differ on the 8041. Applying it again changes nothing.
void apply_8041_variants(OpcodeTables& tables);

} // namespace i8048
