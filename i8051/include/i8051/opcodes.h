// 8051/8052 opcode tables: the text that starts each instruction line and the
// attribute byte that gives length, operand kind and fall-through.
#pragma once
#include <cstdint>

#include "frame/images.h"

namespace i8051 {

// Attribute bits.
inline constexpr uint8_t ATTR_OPBYTES = 0x03; // operand bytes after the opcode
inline constexpr uint8_t ATTR_IMM = 0x04;     // immediate data (16-bit: high byte first)
inline constexpr uint8_t ATTR_DIRECT = 0x08;  // direct address in the first operand byte
inline constexpr uint8_t ATTR_BITADDR = 0x10; // bit address in the first operand byte
inline constexpr uint8_t ATTR_REL = 0x20;     // last operand byte is a signed displacement
inline constexpr uint8_t ATTR_ABS11 = 0x40;   // 11-bit address within the 2 KB page
inline constexpr uint8_t ATTR_NOFALL = 0x80;  // control does not reach the next address

// Operand kinds: the attribute without ATTR_NOFALL.
inline constexpr uint8_t KIND_NONE = 0x00;
inline constexpr uint8_t KIND_IMM = 0x05;     // #data
inline constexpr uint8_t KIND_IMM16 = 0x06;   // addr16 or #data16
inline constexpr uint8_t KIND_DIRECT = 0x09;  // direct
inline constexpr uint8_t KIND_DIR_DIR = 0x0A; // source direct, destination direct
inline constexpr uint8_t KIND_DIR_IMM = 0x0E; // direct,#data
inline constexpr uint8_t KIND_BIT = 0x11;     // bit
inline constexpr uint8_t KIND_REL = 0x21;     // rel
inline constexpr uint8_t KIND_IMM_REL = 0x26; // #data,rel
inline constexpr uint8_t KIND_DIR_REL = 0x2A; // direct,rel
inline constexpr uint8_t KIND_BIT_REL = 0x32; // bit,rel
inline constexpr uint8_t KIND_ABS11 = 0x41;   // addr11

// Flow bits (flow_table): how an opcode moves control.
inline constexpr uint8_t FLOW_TARGET = 0x01; // the 16-bit, 11-bit or relative address is a code target
inline constexpr uint8_t FLOW_CALL = 0x02;   // acall, lcall
inline constexpr uint8_t FLOW_RETURN = 0x04; // ret, reti
inline constexpr uint8_t FLOW_COND = 0x08;   // a branch taken on a condition
inline constexpr uint8_t FLOW_TABLE = 0x10;  // jmp @a+dptr
inline constexpr uint8_t FLOW_VALUE = 0x20;  // the 16-bit operand is an address of data (mov dptr,#)

// The reserved opcode, written as a data byte.
inline constexpr uint8_t OP_RESERVED = 0xA5;

// Mnemonic and fixed operand text per opcode; a blank stands for the tab after
// the mnemonic, and the variable operands follow the text directly.
extern const char mnemonic_table[256][16];
extern const uint8_t attr_table[256];
extern const uint8_t flow_table[256];

inline unsigned instruction_length(uint8_t op) { return (attr_table[op] & ATTR_OPBYTES) + 1u; }
inline uint8_t operand_kind(uint8_t op) { return attr_table[op] & 0x7F; }

// Target of the relative or 11-bit branch whose opcode is at a (16-bit, wrapping).
inline uint16_t branch_target(const frame::Images& images, uint32_t a, uint8_t op, uint8_t attr) {
    a &= 0xFFFF;
    if (attr & ATTR_ABS11) {
        uint32_t page = (a + 2) & 0xF800;
        return static_cast<uint16_t>(page | ((op & 0xE0u) << 3) | images.byte((a + 1) & 0xFFFF));
    }
    // Displacement in the last operand byte, counted from the next instruction.
    unsigned operands = attr & ATTR_OPBYTES;
    auto disp = static_cast<int8_t>(images.byte((a + operands) & 0xFFFF));
    return static_cast<uint16_t>(a + operands + 1 + disp);
}

} // namespace i8051
