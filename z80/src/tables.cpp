// The Z80 opcode tables, lower-case Zilog notation.
#include "z80/tables.h"

namespace z80 {

// clang-format off
const char mnemonic_table[256][16] = {
    // 00
    "nop", "ld bc,", "ld (bc),a", "inc bc", "inc b", "dec b", "ld b,", "rlca",
    "ex af,af'", "add hl,bc", "ld a,(bc)", "dec bc", "inc c", "dec c", "ld c,", "rrca",
    // 10
    "djnz ", "ld de,", "ld (de),a", "inc de", "inc d", "dec d", "ld d,", "rla",
    "jr ", "add hl,de", "ld a,(de)", "dec de", "inc e", "dec e", "ld e,", "rra",
    // 20
    "jr nz,", "ld hl,", "ld ", "inc hl", "inc h", "dec h", "ld h,", "daa",
    "jr z,", "add hl,hl", "ld hl,", "dec hl", "inc l", "dec l", "ld l,", "cpl",
    // 30
    "jr nc,", "ld sp,", "ld ", "inc sp", "inc (hl)", "dec (hl)", "ld (hl),", "scf",
    "jr c,", "add hl,sp", "ld a,", "dec sp", "inc a", "dec a", "ld a,", "ccf",
    // 40
    "ld b,b", "ld b,c", "ld b,d", "ld b,e", "ld b,h", "ld b,l", "ld b,(hl)", "ld b,a",
    "ld c,b", "ld c,c", "ld c,d", "ld c,e", "ld c,h", "ld c,l", "ld c,(hl)", "ld c,a",
    // 50
    "ld d,b", "ld d,c", "ld d,d", "ld d,e", "ld d,h", "ld d,l", "ld d,(hl)", "ld d,a",
    "ld e,b", "ld e,c", "ld e,d", "ld e,e", "ld e,h", "ld e,l", "ld e,(hl)", "ld e,a",
    // 60
    "ld h,b", "ld h,c", "ld h,d", "ld h,e", "ld h,h", "ld h,l", "ld h,(hl)", "ld h,a",
    "ld l,b", "ld l,c", "ld l,d", "ld l,e", "ld l,h", "ld l,l", "ld l,(hl)", "ld l,a",
    // 70
    "ld (hl),b", "ld (hl),c", "ld (hl),d", "ld (hl),e", "ld (hl),h", "ld (hl),l", "halt", "ld (hl),a",
    "ld a,b", "ld a,c", "ld a,d", "ld a,e", "ld a,h", "ld a,l", "ld a,(hl)", "ld a,a",
    // 80
    "add a,b", "add a,c", "add a,d", "add a,e", "add a,h", "add a,l", "add a,(hl)", "add a,a",
    "adc a,b", "adc a,c", "adc a,d", "adc a,e", "adc a,h", "adc a,l", "adc a,(hl)", "adc a,a",
    // 90
    "sub b", "sub c", "sub d", "sub e", "sub h", "sub l", "sub (hl)", "sub a",
    "sbc a,b", "sbc a,c", "sbc a,d", "sbc a,e", "sbc a,h", "sbc a,l", "sbc a,(hl)", "sbc a,a",
    // A0
    "and b", "and c", "and d", "and e", "and h", "and l", "and (hl)", "and a",
    "xor b", "xor c", "xor d", "xor e", "xor h", "xor l", "xor (hl)", "xor a",
    // B0
    "or b", "or c", "or d", "or e", "or h", "or l", "or (hl)", "or a",
    "cp b", "cp c", "cp d", "cp e", "cp h", "cp l", "cp (hl)", "cp a",
    // C0
    "ret nz", "pop bc", "jp nz,", "jp ", "call nz,", "push bc", "add a,", "rst 0",
    "ret z", "ret", "jp z,", "", "call z,", "call ", "adc a,", "rst 8",
    // D0
    "ret nc", "pop de", "jp nc,", "out ", "call nc,", "push de", "sub ", "rst 10h",
    "ret c", "exx", "jp c,", "in a,", "call c,", "", "sbc a,", "rst 18h",
    // E0
    "ret po", "pop hl", "jp po,", "ex (sp),hl", "call po,", "push hl", "and ", "rst 20h",
    "ret pe", "jp (hl)", "jp pe,", "ex de,hl", "call pe,", "", "xor ", "rst 28h",
    // F0
    "ret p", "pop af", "jp p,", "di", "call p,", "push af", "or ", "rst 30h",
    "ret m", "ld sp,hl", "jp m,", "ei", "call m,", "", "cp ", "rst 38h",
};
// clang-format on

const char cb_reg_table[8][8] = {"b", "c", "d", "e", "h", "l", "(hl)", "a"};

// Fields 0 to 59 are the codes 40 to 7B, fields 60 to 87 the codes A0 to BB.
// clang-format off
const char ed_mnemonic_table[88][16] = {
    // 40
    "in b,(c)", "out (c),b", "sbc hl,bc", "ld ", "neg", "retn", "im 0", "ld i,a",
    "in c,(c)", "out (c),c", "adc hl,bc", "ld bc,", "", "reti", "", "ld r,a",
    // 50
    "in d,(c)", "out (c),d", "sbc hl,de", "ld ", "", "", "im 1", "ld a,i",
    "in e,(c)", "out (c),e", "adc hl,de", "ld de,", "", "", "im 2", "ld a,r",
    // 60
    "in h,(c)", "out (c),h", "sbc hl,hl", "", "", "", "", "rrd",
    "in l,(c)", "out (c),l", "adc hl,hl", "", "", "", "", "rld",
    // 70
    "", "", "sbc hl,sp", "ld ", "", "", "", "",
    "in a,(c)", "out (c),a", "adc hl,sp", "ld sp,",
    // A0
    "ldi", "cpi", "ini", "outi", "", "", "", "",
    "ldd", "cpd", "ind", "outd", "", "", "", "",
    // B0
    "ldir", "cpir", "inir", "otir", "", "", "", "",
    "lddr", "cpdr", "indr", "otdr",
};
// clang-format on

// clang-format off
const char index_short_table[11][16] = {
    "add ", "add ", "inc ", "add ", "dec ", "add ", "pop ", "ex (sp),", "push ", "jp (", "ld sp,",
};
// clang-format on

// clang-format off
const char index_arith_table[8][16] = {
    "add a,(i", "adc a,(i", "sub (i", "sbc a,(i", "and (i", "xor (i", "or (i", "cp (i",
};
// clang-format on

// Field 6 is never selected: DD CB d 36 is undefined.
// clang-format off
const char index_bit_table[11][8] = {
    "rlc ", "rrc ", "rl ", "rr ", "sla ", "sra ", "", "srl ", "bit ", "res ", "set ",
};
// clang-format on

const char* ed_mnemonic(uint8_t code) {
    // The field is the code less 40h: 4bh gives 11, "ld bc,", to which the writer adds the
    // bracketed address. The range has to end at 7bh, since 7ch would give field 60, which is
    // "ldi". A code inside the range that is no instruction, such as 4ch, yields a pointer to an
    // empty text and not nullptr, so a non-null result does not show that the code is defined;
    // ed_attr_table decides that. The pointer leads into the constant table and is never to be
    // freed.
    if (code >= 0x40 && code <= 0x7B) return ed_mnemonic_table[code - 0x40];
    // The codes 7ch to 9fh have no fields, so the second block follows directly on the first and
    // the offset is 0a0h - 60 = 64h. For example 0b0h - 64h = 76, "ldir", and the last code, 0bbh,
    // gives 87, the last field; 0bch would already be past the end of the table. If fields are
    // added to the first block, this offset has to shrink by the same number.
    if (code >= 0xA0 && code <= 0xBB) return ed_mnemonic_table[code - 0x64];
    // write_instruction passes the result straight on without a test for nullptr. It relies on
    // calling only when ed_attr_table has a nonzero entry, so each code given an attribute there
    // must lie in one of the two ranges above. To define a code elsewhere, add its field to the
    // table and a range for it here.
    return nullptr;
}

} // namespace z80
