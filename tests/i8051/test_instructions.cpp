// The instruction writer: every opcode, the operand name rules and the Pass 1 step.
#include <gtest/gtest.h>

#include <cctype>

#include "bench.h"
#include "frame/passes.h"
#include "i8051/opcodes.h"
#include "opcode_map.h"

using namespace i8051;

namespace {

// The opcode map puts a space after the mnemonic where the writer puts a tab. Every space is
// replaced, so this is applied to the fixed part only and the operands are appended untouched.
std::string tabbed(std::string text) {
    for (char& c : text)
        if (c == ' ') c = '\t';
    return text;
}

} // namespace

// Each opcode gets its own Bench, since the flags and register marks checked below would otherwise
// carry over from the opcode before.
TEST(WriteInstruction, EveryOpcodeWithFixedOperandBytes) {
    for (unsigned op = 0; op < 256; ++op) {
        SCOPED_TRACE(testing::Message() << "opcode 0x" << std::hex << op);
        Bench b;
        b.put(opmap::AT, {static_cast<uint8_t>(op), opmap::B1, opmap::B2});
        const opmap::Expected e = opmap::expected(static_cast<uint8_t>(op));
        EXPECT_EQ(b.instruction(opmap::AT), tabbed(e.fixed) + e.operands);
        // Operand bytes, and only they, are marked as lying inside the instruction.
        EXPECT_EQ((b.ctx.images.flag(opmap::AT) & frame::FLAG_MID) != 0, false);
        // A one-byte instruction must leave both following bytes unmarked, a two-byte one marks
        // only AT + 1, and a three-byte one marks both.
        EXPECT_EQ((b.ctx.images.flag(opmap::AT + 1) & frame::FLAG_MID) != 0, e.length >= 2);
        EXPECT_EQ((b.ctx.images.flag(opmap::AT + 2) & frame::FLAG_MID) != 0, e.length >= 3);
        // Direct operands, and only they, count as uses of internal RAM.
        const bool direct1 = e.operands.find("35h") != std::string::npos && (attr_table[op] & ATTR_DIRECT);
        EXPECT_EQ((b.vak.names.reg_state[0x35] & REG_USED) != 0, direct1);
        // Address 0x12 is 2 * 8 + 2, register 2 of bank 2, hence the name rb2r2.
        EXPECT_EQ((b.vak.names.reg_state[0x12] & REG_USED) != 0, e.operands.find("rb2r2") != std::string::npos);
    }
}

// The last two members default to empty, so most cases list four values. A case with symbols but
// no labels has to pass {} for the labels first.
struct LineCase {
    const char* what;
    uint16_t at;
    std::vector<uint8_t> bytes;
    std::string expected;
    std::vector<std::pair<uint16_t, std::string>> labels = {};
    std::vector<std::pair<uint16_t, std::string>> symbols = {};
};

// googletest finds this by argument type and prints the expected line for a case instead of its
// raw bytes.
void PrintTo(const LineCase& c, std::ostream* os) { *os << c.expected; }

class InstructionLine : public testing::TestWithParam<LineCase> {};

// All labels and symbols are entered before sort(), and sort() comes before the line is written,
// so names are looked up in finished tables.
TEST_P(InstructionLine, Writes) {
    const LineCase& c = GetParam();
    Bench b;
    b.put(c.at, c.bytes);
    for (auto& [v, n] : c.labels) b.label(v, n);
    for (auto& [v, n] : c.symbols) b.symbol(v, n);
    b.sort();
    EXPECT_EQ(b.instruction(c.at), c.expected) << c.what;
}

// Opcode 0x85 stores its source first, so 40 30 reads "mov 30h,40h". A bit address from 80h up
// splits into its SFR and the low three bits, C3 giving 0c0h.3, while lower ones count from byte
// 20h. For dptr a label wins over a symbol; ljmp accepts a symbol, but the relative sjmp does not.
INSTANTIATE_TEST_SUITE_P(
    Cases, InstructionLine,
    testing::Values(
        LineCase{"destination is the second byte", 0x0000, {0x85, 0x40, 0x30}, "mov\t30h,40h"},
        LineCase{"SFRs both ways", 0x0000, {0x85, 0x99, 0xE0}, "mov\tacc,sbuf"},
        LineCase{"register-bank name", 0x0000, {0xE5, 0x05}, "mov\ta,rb0r5"},
        LineCase{"unnamed SFR", 0x0000, {0xF5, 0xA1}, "mov\t0a1h,a"},
        LineCase{"bit to carry", 0x0000, {0x92, 0xD7}, "mov\tcy,c"},
        LineCase{"memory bit", 0x0000, {0xC2, 0x00}, "clr\t20h.0"},
        LineCase{"numeric SFR bit", 0x0000, {0xD2, 0xC3}, "setb\t0c0h.3"},
        LineCase{"direct then @r1", 0x0000, {0x87, 0x30}, "mov\t30h,@r1"},
        LineCase{"direct then r5", 0x0000, {0x8D, 0x80}, "mov\tp0,r5"},
        LineCase{"direct then a", 0x0000, {0x62, 0x90}, "xrl\tp1,a"},
        LineCase{"dptr value", 0x0000, {0x90, 0x12, 0x34}, "mov\tdptr,#X1234"},
        LineCase{"dptr label before symbol",
                 0x0000,
                 {0x90, 0x12, 0x34},
                 "mov\tdptr,#TABLE",
                 {{0x1234, "TABLE"}},
                 {{0x1234, "K1234"}}},
        LineCase{"dptr symbol", 0x0000, {0x90, 0x12, 0x34}, "mov\tdptr,#K1234", {}, {{0x1234, "K1234"}}},
        LineCase{"ljmp symbol", 0x0000, {0x02, 0x12, 0x34}, "ljmp\tK1234", {}, {{0x1234, "K1234"}}},
        LineCase{"immediate symbol", 0x0000, {0x74, 0x0D}, "mov\ta,#CR", {}, {{0x0D, "CR"}}},
        LineCase{"immediate number", 0x0000, {0x74, 0x0D}, "mov\ta,#0dh"},
        LineCase{"direct,#symbol", 0x0000, {0x75, 0x90, 0x0D}, "mov\tp1,#CR", {}, {{0x0D, "CR"}}},
        LineCase{"cjne immediate and target", 0x1000, {0xB4, 0x0D, 0x10}, "cjne\ta,#CR,X1013", {}, {{0x0D, "CR"}}},
        LineCase{"cjne direct", 0x1000, {0xB5, 0x30, 0xFD}, "cjne\ta,30h,X1000"},
        LineCase{"djnz direct, labelled target", 0x1000, {0xD5, 0x30, 0xFD}, "djnz\t30h,LOOP", {{0x1000, "LOOP"}}},
        LineCase{"branch targets ignore symbols", 0x1000, {0x80, 0xFE}, "sjmp\tX1000", {}, {{0x1000, "S1000"}}},
        LineCase{"jb bit and target", 0x1000, {0x20, 0x99, 0x05}, "jb\tti,X1008"},
        LineCase{"acall into the next page", 0x07FE, {0x11, 0x10}, "acall\tX0810"},
        LineCase{"jc wraps to the bottom", 0xFFFE, {0x40, 0x05}, "jc\tX0005"},
        LineCase{"reserved opcode alone", 0x0000, {0xA5}, "db\t"},
        LineCase{"ret ends in a tab", 0x0000, {0x22}, "ret\t"},
        LineCase{"immediate data never a label", 0x0000, {0x74, 0x30}, "mov\ta,#30h", {{0x0030, "L30"}}}),
    [](const testing::TestParamInfo<LineCase>& info) {
        // googletest takes only letters, digits and underscores in these names, so
        // "direct,#symbol" becomes "direct__symbol". Names must be unique, so two descriptions may
        // not differ in punctuation alone.
        std::string name;
        for (const char* p = info.param.what; *p; ++p) name += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
        return name;
    });

TEST(WriteInstruction, OperandsBeyondTheImageReadAsFF) {
    Bench b;
    // Only the opcode lies within the range; both operand bytes are past it and read as FF, which
    // makes the address ffff.
    b.ctx.highest_address = 0x0100;
    b.put(0x0100, {0x90}); // mov dptr,# at the last loaded address
    EXPECT_EQ(b.instruction(0x0100), "mov\tdptr,#Xffff");
}

// A name is cut to 15 characters, so the 16-character myname1234567890 loses its final 0. The %s
// in flag%s must come out literally, which fails if a name is ever used as a format string.
TEST(WriteInstruction, ControlNamesReplaceDefaults) {
    Bench b;
    b.control('R', 0x30, "count", "R 30 count");
    b.control('F', 0x99, "myname1234567890", "F 99 myname1234567890");
    b.control('K', 0xD7, "carry", "K D7 carry");
    b.control('M', 0x01, "flag%s", "M 01 flag%s");
    b.put(0, {0xE5, 0x30, 0xF5, 0x99, 0xB2, 0xD7, 0xD2, 0x01});
    EXPECT_EQ(b.instruction(0), "mov\ta,count");
    EXPECT_EQ(b.instruction(2), "mov\tmyname123456789,a");
    EXPECT_EQ(b.instruction(4), "cpl\tcarry");
    EXPECT_EQ(b.instruction(6), "setb\tflag%s");
}

TEST(ReferenceStep, MarksTargetsAndReturnsLength) {
    struct Case {
        uint16_t at;
        std::vector<uint8_t> bytes;
        // An int, because every 16-bit value is a possible address and -1 has to stay distinct
        // from them.
        int target; // -1: none
    };
    // For example, cjne at 0x0100 is three bytes long, so offset 2 gives 0x0103 + 2 = 0x0105; djnz
    // r1 with 0x80 goes back 128 from 0x0102 to 0x0082.
    const Case cases[] = {
        {0x0000, {0x02, 0x12, 0x34}, 0x1234}, // ljmp
        {0x0000, {0x12, 0x12, 0x34}, 0x1234}, // lcall
        {0x0000, {0x90, 0x20, 0x00}, 0x2000}, // mov dptr,#
        {0x07FE, {0x11, 0x10}, 0x0810},       // acall across the page
        {0x0100, {0x80, 0xFE}, 0x0100},       // sjmp $
        {0x0100, {0xB5, 0x30, 0x02}, 0x0105}, // cjne a,direct
        {0x0100, {0xD9, 0x80}, 0x0082},       // djnz r1
        {0x0100, {0x75, 0x30, 0x40}, -1},     // mov direct,#: no reference
        {0x0100, {0x74, 0x02}, -1},           // immediate: no reference
        {0x0100, {0xA5}, -1},
    };
    for (const Case& c : cases) {
        Bench b;
        // The targets 0x1234 and 0x2000 lie above this limit and must be marked all the same.
        b.ctx.highest_address = 0x0FFF;
        b.put(c.at, c.bytes);
        // Copied after the bytes are loaded and before decode(), so flags set by loading do not
        // count as changes but any set by decode() would.
        const std::vector<uint8_t> before = b.ctx.images.flags();
        frame::FlowState state;
        const frame::Instruction in = b.vak.decode(b.ctx, c.at, state);
        frame::mark_references(b.ctx, in);
        EXPECT_EQ(in.length, c.bytes.size()) << std::hex << c.at;
        for (uint32_t a = 0; a < 0x10000; ++a) {
            const bool changed = b.ctx.images.flag(a) != before[a];
            // With a target of -1 this branch is never taken, so no flag in the whole 64 KB may
            // change. The ASSERT ends the test at the first stray mark instead of reporting
            // thousands.
            if (c.target >= 0 && a == static_cast<uint32_t>(c.target))
                EXPECT_TRUE(b.ctx.images.flag(a) & frame::FLAG_REF) << std::hex << a;
            else ASSERT_FALSE(changed) << std::hex << a;
        }
    }
}
