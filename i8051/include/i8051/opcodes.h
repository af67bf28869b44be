// 8051/8052 opcode tables: the text that starts each instruction line and the
// attribute byte that gives length, operand kind and fall-through.
#pragma once
#include <array>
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

// The tables that tell an instruction's length and how it moves control lie
// here, as constants: vak works out its table of instruction facts from them
// as it is compiled.
// clang-format off
inline constexpr uint8_t attr_table[256] = {
    0x00, 0xC1, 0x86, 0x00, 0x00, 0x09, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, // 00
    0x32, 0x41, 0x06, 0x00, 0x00, 0x09, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, // 10
    0x32, 0xC1, 0x80, 0x00, 0x05, 0x09, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, // 20
    0x32, 0x41, 0x80, 0x00, 0x05, 0x09, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, // 30
    0x21, 0xC1, 0x09, 0x0E, 0x05, 0x09, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, // 40
    0x21, 0x41, 0x09, 0x0E, 0x05, 0x09, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, // 50
    0x21, 0xC1, 0x09, 0x0E, 0x05, 0x09, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, // 60
    0x21, 0x41, 0x11, 0x80, 0x05, 0x0E, 0x05, 0x05, 0x05, 0x05, 0x05, 0x05, 0x05, 0x05, 0x05, 0x05, // 70
    0xA1, 0xC1, 0x11, 0x00, 0x00, 0x0A, 0x09, 0x09, 0x09, 0x09, 0x09, 0x09, 0x09, 0x09, 0x09, 0x09, // 80
    0x06, 0x41, 0x11, 0x00, 0x05, 0x09, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, // 90
    0x11, 0xC1, 0x11, 0x00, 0x00, 0x00, 0x09, 0x09, 0x09, 0x09, 0x09, 0x09, 0x09, 0x09, 0x09, 0x09, // A0
    0x11, 0x41, 0x11, 0x00, 0x26, 0x2A, 0x26, 0x26, 0x26, 0x26, 0x26, 0x26, 0x26, 0x26, 0x26, 0x26, // B0
    0x09, 0xC1, 0x11, 0x00, 0x00, 0x09, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, // C0
    0x09, 0x41, 0x11, 0x00, 0x00, 0x2A, 0x00, 0x00, 0x21, 0x21, 0x21, 0x21, 0x21, 0x21, 0x21, 0x21, // D0
    0x00, 0xC1, 0x00, 0x00, 0x00, 0x09, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, // E0
    0x00, 0x41, 0x00, 0x00, 0x00, 0x09, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, // F0
};
// clang-format on

// T target, C call, R return, J conditional, A jmp @a+dptr, V mov dptr,#. Every
// other opcode goes on at the next address and names no address.
inline constexpr std::array<uint8_t, 256> flow_table = [] {
    constexpr uint8_t T = FLOW_TARGET, C = FLOW_CALL | FLOW_TARGET, R = FLOW_RETURN, J = FLOW_COND | FLOW_TARGET,
                      A = FLOW_TABLE, V = FLOW_VALUE;
    // clang-format off
    return std::array<uint8_t, 256>{
    //  0  1  2  3  4  5  6  7  8  9  A  B  C  D  E  F
        0, T, T, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, // 00
        J, C, C, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, // 10
        J, T, R, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, // 20
        J, C, R, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, // 30
        J, T, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, // 40
        J, C, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, // 50
        J, T, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, // 60
        J, C, 0, A, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, // 70
        T, T, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, // 80
        V, C, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, // 90
        0, T, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, // A0
        0, C, 0, 0, J, J, J, J, J, J, J, J, J, J, J, J, // B0
        0, T, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, // C0
        0, C, 0, 0, 0, J, 0, 0, J, J, J, J, J, J, J, J, // D0
        0, T, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, // E0
        0, C, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, // F0
    };
    // clang-format on
}();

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
