// The Z80 opcode tables: main opcode, CB, ED and the shared DD/FD index tables.
#pragma once
#include <cstdint>

namespace z80 {

// Bits of attr_table.
inline constexpr uint8_t ATTR_OPBYTES = 0x03; // bytes after the first that this table counts
inline constexpr uint8_t ATTR_ADDR16 = 0x10;  // two operand bytes form an address, low first
inline constexpr uint8_t ATTR_REL = 0x20;     // operand byte is a signed displacement
inline constexpr uint8_t ATTR_PREFIX = 0x40;  // continues in a prefix table
inline constexpr uint8_t ATTR_NOFALL = 0x80;  // control does not go on at the next address

// Operand kinds: the attribute without ATTR_NOFALL.
inline constexpr uint8_t KIND_NONE = 0x00;
inline constexpr uint8_t KIND_IMM8 = 0x05;
inline constexpr uint8_t KIND_PORT = 0x09;
inline constexpr uint8_t KIND_ADDR16 = 0x16;
inline constexpr uint8_t KIND_MEM16 = 0x1E;
inline constexpr uint8_t KIND_REL = 0x21;
inline constexpr uint8_t KIND_PREFIX = 0x40;
inline constexpr uint8_t KIND_CB = 0x41;

// Bits of flow_table: how an unprefixed opcode moves control.
inline constexpr uint8_t FLOW_TARGET = 0x01;   // the address or displacement is a code target
inline constexpr uint8_t FLOW_CALL = 0x02;     // call, call cc, rst
inline constexpr uint8_t FLOW_RETURN = 0x04;   // ret, ret cc
inline constexpr uint8_t FLOW_COND = 0x08;     // taken on a condition (djnz too)
inline constexpr uint8_t FLOW_RESTART = 0x10;  // rst: a call to opcode AND 38h
inline constexpr uint8_t FLOW_REGISTER = 0x20; // jp (hl)
inline constexpr uint8_t FLOW_STOP = 0x40;     // control does not go on at the next address

// Bits of ed_attr_table.
inline constexpr uint8_t ED_LENGTH = 0x03; // bytes after the ED byte
inline constexpr uint8_t ED_ADDR = 0x02;   // bytes 3 and 4 hold an address, low first
inline constexpr uint8_t ED_PAIR = 0x30;   // ld (nn),rr: 1 bc, 2 de, 3 sp
inline constexpr uint8_t ED_RETURN = 0x80; // retn, reti

// Forms of index_attr_table (low nibble; the high nibble is the variant).
inline constexpr uint8_t FORM_SHORT = 1; // DD op
inline constexpr uint8_t FORM_DISP = 2;  // DD op d
inline constexpr uint8_t FORM_LONG = 3;  // DD op n n, DD 36 d n
inline constexpr uint8_t FORM_ARITH = 6; // DD op d, arithmetic with a
inline constexpr uint8_t FORM_BIT = 7;   // DD CB d op
// Variants of FORM_SHORT and FORM_LONG with a meaning for the flow.
inline constexpr uint8_t SHORT_JUMP = 9;     // jp (ix)
inline constexpr uint8_t LONG_ADDRESSES = 3; // variants below it name an address: ld ix,nn / (nn),ix / ix,(nn)
inline constexpr uint8_t LONG_STORE = 1;     // ld (nn),ix
inline constexpr uint8_t LONG_FETCH = 2;     // ld ix,(nn)

// Every text is a mnemonic, one blank, and the fixed part of the operand field;
// an empty text marks an undefined code.
extern const char mnemonic_table[256][16];
extern const uint8_t attr_table[256];
extern const uint8_t flow_table[256];
extern const char cb_op_table[32][8];
extern const char cb_reg_table[8][8];
extern const uint8_t ed_attr_table[256];
extern const char ed_mnemonic_table[88][16];
extern const uint8_t index_attr_table[256];
extern const char index_short_table[11][16];
extern const char index_arith_table[8][16];
extern const char index_bit_table[11][8];

// A DD CB or FD CB operation byte that names an instruction: low three bits 6,
// and not 36.
inline constexpr bool index_bit_defined(uint8_t op) { return (op & 0x07) == 0x06 && op != 0x36; }

// The ed_mnemonic_table field of an ED code, or nullptr outside 40..7B and A0..BB.
const char* ed_mnemonic(uint8_t code);

} // namespace z80
