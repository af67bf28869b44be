// An independent description of the 8051 opcode map, built from the structure of
// the instruction set (rows of the same operation, columns of the same operand
// form) rather than copied from vak's tables. Tests compare the tables and the
// written lines against it.
#pragma once
#include <cstdint>
#include <cstdio>
#include <string>

namespace opmap {

// What one opcode should give: fixed followed by operands is the full instruction text. A trailing
// blank in fixed is part of the expectation, even where no operand follows, as in "nop " and "ret
// ", while "rr a" has none.
struct Expected {
    std::string fixed;    // mnemonic text as the table holds it (blank before operands)
    std::string operands; // the variable part written after it
    // Counts the opcode byte as well as its operands.
    unsigned length = 1;
    // True where execution cannot go on to the next instruction: jumps without a condition, ret
    // and reti. Calls stay false, since they return.
    bool nofall = false;
};

// Operand bytes used for every opcode: at address 0x1000, bytes op 35 12.
inline constexpr uint16_t AT = 0x1000;
// B1 and B2 differ, so an operand taken from the wrong byte shows up in the text. Both are below
// 80 hex, which makes them forward displacements that need no sign extension.
inline constexpr uint8_t B1 = 0x35;
inline constexpr uint8_t B2 = 0x12;

inline std::string xname(unsigned v) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "X%04x", v & 0xFFFF);
    return buf;
}
// Default names of the two operand bytes as direct addresses: 35h is plain RAM,
// 12h is register 2 of bank 2.
inline std::string direct(uint8_t v) { return v == B1 ? "35h" : "rb2r2"; }
// Bit addresses below 80 hex lie in RAM from byte 20h: 35h / 8 is 6, remainder 5, hence 26h.5.
inline const std::string bit1 = "26h.5"; // bit 35h: RAM byte 26h, bit 5
inline const std::string imm1 = "35h";
inline const std::string imm2 = "12h";
// Displacements count from the next instruction: 1000 + 2 + 35 gives X1037 here, and 1000 + 3 + 12
// gives X1015 for the three-byte form.
inline const std::string rel2 = xname(AT + 2 + B1); // one operand byte
inline const std::string rel3 = xname(AT + 3 + B2); // displacement in the third byte

// Splits the opcode into its high digit (row) and low digit (column). Columns 0 to 3 are settled
// first, each by its own rule; the rest fall through to the switch on the row at the end, where
// columns 6 to F differ only in the register.
inline Expected expected(uint8_t op) {
    const unsigned row = op >> 4, col = op & 0x0F;
    auto e = [](std::string f, std::string o, unsigned len, bool nofall = false) {
        return Expected{std::move(f), std::move(o), len, nofall};
    };
    if (col == 1) {
        // The target keeps the top five bits of the next instruction's address, takes three bits
        // from the opcode and the low eight from the operand: for 71, 1000 | 300 | 35 gives X1335.
        // Even rows are ajmp, odd rows acall.
        const unsigned target = ((AT + 2) & 0xF800) | ((op & 0xE0u) << 3) | B1;
        return row % 2 == 0 ? e("ajmp ", xname(target), 2, true) : e("acall ", xname(target), 2);
    }
    if (col == 0) {
        switch (row) {
        case 0x0: return e("nop ", "", 1);
        case 0x1: return e("jbc ", bit1 + "," + rel3, 3);
        case 0x2: return e("jb ", bit1 + "," + rel3, 3);
        case 0x3: return e("jnb ", bit1 + "," + rel3, 3);
        case 0x4: return e("jc ", rel2, 2);
        case 0x5: return e("jnc ", rel2, 2);
        case 0x6: return e("jz ", rel2, 2);
        case 0x7: return e("jnz ", rel2, 2);
        case 0x8: return e("sjmp ", rel2, 2, true);
        // The 16-bit operand has its high byte first, so bytes 35 12 give X3512; ljmp and lcall
        // below follow the same order.
        case 0x9: return e("mov dptr,#", xname(B1 * 256 + B2), 3);
        case 0xA: return e("orl c,/", bit1, 2);
        case 0xB: return e("anl c,/", bit1, 2);
        case 0xC: return e("push ", direct(B1), 2);
        case 0xD: return e("pop ", direct(B1), 2);
        case 0xE: return e("movx a,@dptr", "", 1);
        default: return e("movx @dptr,a", "", 1);
        }
    }
    if (col == 2) {
        switch (row) {
        case 0x0: return e("ljmp ", xname(B1 * 256 + B2), 3, true);
        case 0x1: return e("lcall ", xname(B1 * 256 + B2), 3);
        case 0x2: return e("ret ", "", 1, true);
        case 0x3: return e("reti ", "", 1, true);
        case 0x4: return e("orl ", direct(B1) + ",a", 2);
        case 0x5: return e("anl ", direct(B1) + ",a", 2);
        case 0x6: return e("xrl ", direct(B1) + ",a", 2);
        case 0x7: return e("orl c,", bit1, 2);
        case 0x8: return e("anl c,", bit1, 2);
        case 0x9: return e("mov ", bit1 + ",c", 2);
        case 0xA: return e("mov c,", bit1, 2);
        case 0xB: return e("cpl ", bit1, 2);
        case 0xC: return e("clr ", bit1, 2);
        case 0xD: return e("setb ", bit1, 2);
        case 0xE: return e("movx a,@r0", "", 1);
        default: return e("movx @r0,a", "", 1);
        }
    }
    if (col == 3) {
        switch (row) {
        case 0x0: return e("rr a", "", 1);
        case 0x1: return e("rrc a", "", 1);
        case 0x2: return e("rl a", "", 1);
        case 0x3: return e("rlc a", "", 1);
        case 0x4: return e("orl ", direct(B1) + ",#" + imm2, 3);
        case 0x5: return e("anl ", direct(B1) + ",#" + imm2, 3);
        case 0x6: return e("xrl ", direct(B1) + ",#" + imm2, 3);
        // The target depends on registers, so there is no operand to write, but the flow still
        // ends here.
        case 0x7: return e("jmp @a+dptr", "", 1, true);
        case 0x8: return e("movc a,@a+pc", "", 1);
        case 0x9: return e("movc a,@a+dptr", "", 1);
        case 0xA: return e("inc dptr", "", 1);
        case 0xB: return e("cpl c", "", 1);
        case 0xC: return e("clr c", "", 1);
        case 0xD: return e("setb c", "", 1);
        case 0xE: return e("movx a,@r1", "", 1);
        default: return e("movx @r1,a", "", 1);
        }
    }
    // Columns 4 to F: column 4 and 5 are special per row, 6 and 7 @r0/@r1, 8 to F r0..r7.
    const std::string reg = col < 8 ? "@r" + std::to_string(col - 6) : "r" + std::to_string(col - 8);
    // Shared by the six arithmetic and logic rows. With "add", 24 gives "add a,#" and 35h, 25
    // gives "add a," and 35h, and 26 gives "add a,@r0" in one byte, the register being part of the
    // fixed text. In columns 4 and 5 reg holds no valid register and must not be used.
    auto alu = [&](const char* m) {
        const std::string a = std::string(m) + " a,";
        if (col == 4) return e(a + "#", imm1, 2);
        if (col == 5) return e(a, direct(B1), 2);
        return e(a + reg, "", 1);
    };
    switch (row) {
    case 0x0:
    case 0x1: {
        const std::string m = row == 0 ? "inc " : "dec ";
        if (col == 4) return e(m + "a", "", 1);
        if (col == 5) return e(m, direct(B1), 2);
        return e(m + reg, "", 1);
    }
    case 0x2: return alu("add");
    case 0x3: return alu("addc");
    case 0x4: return alu("orl");
    case 0x5: return alu("anl");
    case 0x6: return alu("xrl");
    case 0x9: return alu("subb");
    case 0x7:
        if (col == 4) return e("mov a,#", imm1, 2);
        if (col == 5) return e("mov ", direct(B1) + ",#" + imm2, 3);
        return e("mov " + reg + ",#", imm1, 2);
    case 0x8:
        if (col == 4) return e("div ab", "", 1);
        // The source address comes first in the code but second in the text: bytes 85 35 12 read
        // mov rb2r2,35h.
        if (col == 5) return e("mov ", direct(B2) + "," + direct(B1), 3);
        return e("mov ", direct(B1) + "," + reg, 2);
    case 0xA:
        if (col == 4) return e("mul ab", "", 1);
        // The only opcode without an instruction; it is expected as a single data byte.
        if (col == 5) return e("db ", "", 1); // reserved opcode
        return e("mov " + reg + ",", direct(B1), 2);
    case 0xB:
        // In this row the compared value takes the second byte, so the displacement is in the
        // third and the target is rel3.
        if (col == 4) return e("cjne a,#", imm1 + "," + rel3, 3);
        if (col == 5) return e("cjne a,", direct(B1) + "," + rel3, 3);
        return e("cjne " + reg + ",#", imm1 + "," + rel3, 3);
    case 0xC:
        if (col == 4) return e("swap a", "", 1);
        if (col == 5) return e("xch a,", direct(B1), 2);
        return e("xch a," + reg, "", 1);
    case 0xD:
        if (col == 4) return e("da a", "", 1);
        if (col == 5) return e("djnz ", direct(B1) + "," + rel3, 3);
        if (col < 8) return e("xchd a," + reg, "", 1);
        // The register is in the opcode, which leaves the displacement as the only operand byte,
        // hence rel2; the direct form in column 5 needs rel3.
        return e("djnz " + reg + ",", rel2, 2);
    case 0xE:
        if (col == 4) return e("clr a", "", 1);
        if (col == 5) return e("mov a,", direct(B1), 2);
        return e("mov a," + reg, "", 1);
    // Row F, the stores from a; it mirrors the loads of row E with the operands exchanged.
    default:
        if (col == 4) return e("cpl a", "", 1);
        if (col == 5) return e("mov ", direct(B1) + ",a", 2);
        return e("mov " + reg + ",a", "", 1);
    }
}

} // namespace opmap
