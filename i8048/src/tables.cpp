/*
 * Builds the opcode tables from a list of texts and patches them for the 8041. An empty text makes
 * an opcode undefined; otherwise the opcode number decides the attribute, which holds the operand
 * kind and whether control goes on. Length follows from the attribute alone, and so do the flow
 * bits except for returns, jmpp @a and the bank selects. The attribute must therefore be known
 * before the other two are computed, both when building and when patching.
 */
#include "i8048/tables.h"

namespace i8048 {

namespace {

// Row = high digit, column = low digit; "" marks an undefined opcode.
// clang-format off
constexpr std::array<std::string_view, 256> texts_8048 = {
    // 0x
    "nop", "idl", "outl bus,a", "add a,#", "jmp ", "en i", "", "dec a",
    "ins a,bus", "in a,p1", "in a,p2", "", "movd a,p4", "movd a,p5", "movd a,p6", "movd a,p7",
    // 1x
    "inc @r0", "inc @r1", "jb0 ", "addc a,#", "call ", "dis i", "jtf ", "inc a",
    "inc r0", "inc r1", "inc r2", "inc r3", "inc r4", "inc r5", "inc r6", "inc r7",
    // 2x
    "xch a,@r0", "xch a,@r1", "", "mov a,#", "jmp ", "en tcnti", "jnt0 ", "clr a",
    "xch a,r0", "xch a,r1", "xch a,r2", "xch a,r3", "xch a,r4", "xch a,r5", "xch a,r6", "xch a,r7",
    // 3x
    "xchd a,@r0", "xchd a,@r1", "jb1 ", "", "call ", "dis tcnti", "jt0 ", "cpl a",
    "", "outl p1,a", "outl p2,a", "", "movd p4,a", "movd p5,a", "movd p6,a", "movd p7,a",
    // 4x
    "orl a,@r0", "orl a,@r1", "mov a,t", "orl a,#", "jmp ", "strt cnt", "jnt1 ", "swap a",
    "orl a,r0", "orl a,r1", "orl a,r2", "orl a,r3", "orl a,r4", "orl a,r5", "orl a,r6", "orl a,r7",
    // 5x
    "anl a,@r0", "anl a,@r1", "jb2 ", "anl a,#", "call ", "strt t", "jt1 ", "da a",
    "anl a,r0", "anl a,r1", "anl a,r2", "anl a,r3", "anl a,r4", "anl a,r5", "anl a,r6", "anl a,r7",
    // 6x
    "add a,@r0", "add a,@r1", "mov t,a", "", "jmp ", "stop tcnt", "", "rrc a",
    "add a,r0", "add a,r1", "add a,r2", "add a,r3", "add a,r4", "add a,r5", "add a,r6", "add a,r7",
    // 7x
    "addc a,@r0", "addc a,@r1", "jb3 ", "", "call ", "ent0 clk", "jf1 ", "rr a",
    "addc a,r0", "addc a,r1", "addc a,r2", "addc a,r3", "addc a,r4", "addc a,r5", "addc a,r6", "addc a,r7",
    // 8x
    "movx a,@r0", "movx a,@r1", "", "ret", "jmp ", "clr f0", "jni ", "",
    "orl bus,#", "orl p1,#", "orl p2,#", "", "orld p4,a", "orld p5,a", "orld p6,a", "orld p7,a",
    // 9x
    "movx @r0,a", "movx @r1,a", "jb4 ", "retr", "call ", "cpl f0", "jnz ", "clr c",
    "anl bus,#", "anl p1,#", "anl p2,#", "", "anld p4,a", "anld p5,a", "anld p6,a", "anld p7,a",
    // Ax
    "mov @r0,a", "mov @r1,a", "", "movp a,@a", "jmp ", "clr f1", "", "cpl c",
    "mov r0,a", "mov r1,a", "mov r2,a", "mov r3,a", "mov r4,a", "mov r5,a", "mov r6,a", "mov r7,a",
    // Bx
    "mov @r0,#", "mov @r1,#", "jb5 ", "jmpp @a", "call ", "cpl f1", "jf0 ", "",
    "mov r0,#", "mov r1,#", "mov r2,#", "mov r3,#", "mov r4,#", "mov r5,#", "mov r6,#", "mov r7,#",
    // Cx
    "", "", "", "", "jmp ", "sel rb0", "jz ", "mov a,psw",
    "dec r0", "dec r1", "dec r2", "dec r3", "dec r4", "dec r5", "dec r6", "dec r7",
    // Dx
    "xrl a,@r0", "xrl a,@r1", "jb6 ", "xrl a,#", "call ", "sel rb1", "", "mov psw,a",
    "xrl a,r0", "xrl a,r1", "xrl a,r2", "xrl a,r3", "xrl a,r4", "xrl a,r5", "xrl a,r6", "xrl a,r7",
    // Ex
    "", "", "", "movp3 a,@a", "jmp ", "sel mb0", "jnc ", "rl a",
    "djnz r0,", "djnz r1,", "djnz r2,", "djnz r3,", "djnz r4,", "djnz r5,", "djnz r6,", "djnz r7,",
    // Fx
    "mov a,@r0", "mov a,@r1", "jb7 ", "", "call ", "sel mb1", "jc ", "rlc a",
    "mov a,r0", "mov a,r1", "mov a,r2", "mov a,r3", "mov a,r4", "mov a,r5", "mov a,r6", "mov a,r7",
};
// clang-format on

constexpr uint8_t ATTR_UNDEF = KIND_UNDEF;

// Every page jump is taken on a condition; a long one that goes on is a call.
uint8_t flow_of_kind(uint8_t attr) {
    // The kind is masked out first because ATTR_NOFALL shares the byte. For a jmp (KIND_LONG with
    // ATTR_NOFALL) neither test holds and the result is 0: an unconditional jump carries no flow
    // bit.
    if ((attr & ATTR_KIND) == KIND_PAGE) return FLOW_COND;
    if ((attr & ATTR_KIND) == KIND_LONG && !(attr & ATTR_NOFALL)) return FLOW_CALL;
    return 0;
}

// The text is tested first, so an opcode with an empty text is undefined whatever the cases below
// say. Opcodes that no case or range matches have no operand byte.
uint8_t attr_of_8048(unsigned op) {
    if (texts_8048[op].empty()) return ATTR_UNDEF;
    switch (op) {
    case 0x03:
    case 0x13:
    case 0x23:
    case 0x43:
    case 0x53:
    case 0xD3:
    case 0x88:
    case 0x89:
    case 0x8A:
    case 0x98:
    case 0x99:
    case 0x9A:
    case 0xB0:
    case 0xB1: return KIND_IMM;
    // The jbN group: the top three bits hold the bit number, so 0x52 (binary 010 10010) is jb2.
    case 0x12:
    case 0x32:
    case 0x52:
    case 0x72:
    case 0x92:
    case 0xB2:
    case 0xD2:
    case 0xF2:
    // Conditional jumps with low digit 6. The gaps at 0x06, 0x66, 0xA6 and 0xD6 have empty texts
    // and never get this far.
    case 0x16:
    case 0x26:
    case 0x36:
    case 0x46:
    case 0x56:
    case 0x76:
    case 0x86:
    case 0x96:
    case 0xB6:
    case 0xC6:
    case 0xE6:
    case 0xF6: return KIND_PAGE;
    // These have no operand byte, so the kind stays KIND_NONE and the length comes out as 1,
    // although control does not go on.
    case 0x83:
    case 0x93:
    case 0xB3: // ret, retr, jmpp @a
        return ATTR_NOFALL;
    default: break;
    }
    if (op >= 0xB8 && op <= 0xBF) return KIND_IMM;           // mov rN,#
    if (op >= 0xE8 && op <= 0xEF) return KIND_PAGE;          // djnz rN,
    // Only the low five bits identify a call or jmp. The upper three belong to the target address,
    // which gives each of them eight opcodes, such as 0x14, 0x34 and 0x54 for call.
    if ((op & 0x1F) == 0x14) return KIND_LONG;               // call
    if ((op & 0x1F) == 0x04) return KIND_LONG | ATTR_NOFALL; // jmp
    return KIND_NONE;
}

// The listed opcodes need bits that their attribute cannot supply: ret and jmpp @a, for instance,
// have the same attribute but leave in different ways.
uint8_t flow_of_8048(unsigned op, uint8_t attr) {
    switch (op) {
    case 0x83:
    case 0x93: return FLOW_RETURN;
    case 0xB3: return FLOW_PAGE_A;
    case 0xE5: return FLOW_SEL_MB0;
    case 0xF5: return FLOW_SEL_MB1;
    default: break;
    }
    return flow_of_kind(attr);
}

// An undefined opcode counts as one byte, so the byte after it is decoded as an instruction of its
// own. ATTR_NOFALL is masked off first: jmp has attribute 0x83, kind 3, and thus length 2.
uint8_t length_of(uint8_t attr) {
    const uint8_t kind = attr & ATTR_KIND;
    return (kind == KIND_IMM || kind == KIND_PAGE || kind == KIND_LONG) ? 2 : 1;
}

// Length and flow are not stored here, since apply_8041_variants derives them from attr.
struct Variant {
    uint8_t op;
    std::string_view text; // "" for undefined
    uint8_t attr;
};

// clang-format off
constexpr Variant variants_8041[] = {
    {0x01, "", ATTR_UNDEF},
    {0x02, "out dbb,a", KIND_NONE},
    {0x08, "", ATTR_UNDEF},
    {0x22, "in a,dbb", KIND_NONE},
    {0x75, "", ATTR_UNDEF},
    {0x80, "", ATTR_UNDEF},
    {0x81, "", ATTR_UNDEF},
    {0x86, "jobf ", KIND_PAGE},
    {0x88, "", ATTR_UNDEF},
    {0x90, "mov sts,a", KIND_NONE},
    {0x91, "", ATTR_UNDEF},
    {0x98, "", ATTR_UNDEF},
    {0xD6, "jnibf ", KIND_PAGE},
    {0xE5, "en dma", KIND_NONE},
    {0xF5, "en flags", KIND_NONE},
};
// clang-format on

} // namespace

// The attribute has to be stored before the length and flow lines read it back.
OpcodeTables make_8048_tables() {
    OpcodeTables t;
    for (unsigned op = 0; op < 256; ++op) {
        // The views refer to string literals, so copies of the tables stay valid without owning
        // any text.
        t.mnemonic_table[op] = texts_8048[op];
        t.attr_table[op] = attr_of_8048(op);
        t.length_table[op] = length_of(t.attr_table[op]);
        t.flow_table[op] = flow_of_8048(op, t.attr_table[op]);
    }
    return t;
}

void apply_8041_variants(OpcodeTables& tables) {
    // Every entry is set outright, never derived from what it held: a second call
    // finds nothing left to change.
    for (const Variant& v : variants_8041) {
        tables.mnemonic_table[v.op] = v.text;
        tables.attr_table[v.op] = v.attr;
        // The length must follow the new attribute. 0x88 turns from a two-byte orl bus,# into a
        // single data byte, while 0xD6 grows from one byte to two as jnibf.
        tables.length_table[v.op] = length_of(v.attr);
        tables.flow_table[v.op] = flow_of_kind(v.attr); // en dma, en flags: no bank select
    }
}

} // namespace i8048
