// Every opcode: its listed text, its length, its operand and the flags it leaves.
#include <gtest/gtest.h>

#include <sstream>

#include "i8080/rix.h"
#include "i8080/tables.h"
#include "support.h"

namespace {

using rix_test::Operand;

// Well below 0x1234, the address that the bytes 34 12 spell, so a mark set on the operand's target
// cannot fall on the three image bytes.
constexpr std::uint16_t AT = 0x0100;

// A run context holding the opcode at 0x0100 followed by 34 12, walked as 0x0100..0x0102.
struct OneInstruction {
    // Has to be declared before rix: members are built in the order of declaration, and rix is
    // given a reference to this stream.
    std::ostringstream console;
    i8080::Rix rix{console};

    // The images are allocated before anything is stored in them. Clearing the three flag bytes
    // makes those addresses count as loaded, and load_end is one past the last of them, 0x0103.
    explicit OneInstruction(std::uint8_t op) {
        rix.allocate_images();
        const std::uint8_t image[3] = {op, 0x34, 0x12};
        for (int i = 0; i < 3; ++i) {
            rix.program_space[AT + i] = image[i];
            rix.flag_space[AT + i] = 0x00;
        }
        rix.settings.x_offset = AT;
        rix.load_end = AT + 3;
    }
};

std::string trace(int op) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "opcode %02X", op);
    return buf;
}

TEST(OpcodeTable, TextLengthAndOperand) {
    for (int op = 0; op < 256; ++op) {
        SCOPED_TRACE(trace(op));
        const rix_test::Opcode& want = rix_test::opcode_table()[op];
        OneInstruction one(static_cast<std::uint8_t>(op));
        i8080::Rix& rix = one.rix;
        // The listing is compared from its first character and the expected text has no org line,
        // so none may be pending.
        rix.org_pending = false;

        const std::uint16_t next = rix.write_instruction(AT);

        std::string line = "\n\t" + want.text;
        switch (want.operand) {
        case Operand::none: break;
        case Operand::imm8: line += "34h"; break;
        case Operand::name: line += "X1234"; break;
        // An undefined opcode is listed as data with a separator line on both sides: 0x08 gives
        // ";", then "defb 8", then ";". The closing separator is added below, together with that
        // of the opcodes that do not fall through.
        case Operand::undef: line = "\n;" + line + i8080::hex_notation(static_cast<unsigned>(op)); break;
        }
        if (want.nofall || want.operand == Operand::undef) line += "\n;";
        EXPECT_EQ(rix.listing, line);
        EXPECT_EQ(next - AT, want.length);
        // The length worked out from the attribute byte has to agree with the distance
        // write_instruction moved.
        EXPECT_EQ(i8080::instruction_length(i8080::attrs_8080[op]), want.length);

        // Operand bytes are marked as inside the instruction; bytes after it are not.
        for (int i = 1; i < 3; ++i)
            EXPECT_EQ((rix.flag_space[AT + i] & i8080::FLAG_MID) != 0, i < want.length) << "byte " << i;
    }
}

TEST(OpcodeTable, AttributeByte) {
    for (int op = 0; op < 256; ++op) {
        SCOPED_TRACE(trace(op));
        const rix_test::Opcode& want = rix_test::opcode_table()[op];
        std::uint8_t attr = 0x00;
        switch (want.operand) {
        case Operand::none: attr = 0x00; break;
        case Operand::imm8: attr = 0x05; break;
        case Operand::undef: attr = 0x08; break;
        // lxi b and lxi d load a value; every other 16-bit operand is an address.
        case Operand::name: attr = (op == 0x01 || op == 0x11) ? 0x06 : 0x16; break;
        }
        // Combines with the operand kind: jmp has a name operand and no fall-through, so 0x16
        // becomes 0x96, while hlt has no operand and gives 0x80.
        if (want.nofall) attr |= 0x80;
        EXPECT_EQ(i8080::attrs_8080[op], attr);
    }
}

// After a one-byte opcode the walk goes on to 34 and 12, which are inr m and stax d. Neither has a
// 16-bit operand, so a mark at 0x1234 can come only from the opcode under test. lxi b and lxi d
// count as named here, although their attribute differs from that of the addresses.
TEST(OpcodeTable, ReferenceSearchMarksNamedOperandsOnly) {
    for (int op = 0; op < 256; ++op) {
        SCOPED_TRACE(trace(op));
        OneInstruction one(static_cast<std::uint8_t>(op));
        one.rix.reference_search();
        const bool named = rix_test::opcode_table()[op].operand == Operand::name;
        EXPECT_EQ(one.rix.flag_space[0x1234], named ? 0xF7 : 0xFF); // loses FLAG_VOID, gains FLAG_REF
    }
}

// The derived table itself holds the counts the instruction set has.
TEST(OpcodeTableShape, KindsHaveTheirCounts) {
    // The four counts add up to 256. The 26 named ones are 4 lxi, 4 direct loads and stores, 8
    // conditional jumps, 8 conditional calls, jmp and call.
    int count[4] = {};
    for (const auto& e : rix_test::opcode_table()) ++count[static_cast<int>(e.operand)];
    EXPECT_EQ(count[static_cast<int>(Operand::none)], 202); // 199 plain + hlt, ret, pchl
    EXPECT_EQ(count[static_cast<int>(Operand::imm8)], 18);
    EXPECT_EQ(count[static_cast<int>(Operand::name)], 26);
    EXPECT_EQ(count[static_cast<int>(Operand::undef)], 10);
}

// Values below 10 are written as a bare digit and the rest in hex with an h. The extra zero keeps
// a number from starting with a letter, where it would read as a name: 0xA0 gives 0a0h, but 0x9F
// stays 9fh.
TEST(NumberNotation, LeadingZeroBeforeALetter) {
    const std::pair<unsigned, const char*> cases[] = {
        {0, "0"},          {5, "5"},          {9, "9"},           {10, "0ah"},        {0x0F, "0fh"},
        {0x10, "10h"},     {0x3F, "3fh"},     {0x9F, "9fh"},      {0xA0, "0a0h"},     {0xFF, "0ffh"},
        {0x100, "100h"},   {0x9FF, "9ffh"},   {0xA00, "0a00h"},   {0xFFF, "0fffh"},   {0x1000, "1000h"},
        {0x1234, "1234h"}, {0x9FFF, "9fffh"}, {0xA000, "0a000h"}, {0xC000, "0c000h"}, {0xFFFF, "0ffffh"},
    };
    for (const auto& [value, text] : cases) EXPECT_EQ(i8080::hex_notation(value), text) << value;
}

// The top bit is dropped before the test, so 0xC1 shows as 0x41, the letter A. What remains below
// 0x20, and 0x7F, become a dot.
TEST(PrintableChar, SevenBitsOrDot) {
    EXPECT_EQ(i8080::printable_char(0x41), 'A');
    EXPECT_EQ(i8080::printable_char(0xC1), 'A');
    EXPECT_EQ(i8080::printable_char(0x20), ' ');
    EXPECT_EQ(i8080::printable_char(0x7E), '~');
    EXPECT_EQ(i8080::printable_char(0x7F), '.');
    EXPECT_EQ(i8080::printable_char(0x1F), '.');
    EXPECT_EQ(i8080::printable_char(0x00), '.');
}

} // namespace
