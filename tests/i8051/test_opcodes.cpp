// The opcode tables against an independent map of the instruction set.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "frame/images.h"
#include "i8051/opcodes.h"
#include "opcode_map.h"

using namespace i8051;

TEST(OpcodeTables, EveryRowMatchesTheInstructionSet) {
    for (unsigned op = 0; op < 256; ++op) {
        SCOPED_TRACE(testing::Message() << "opcode 0x" << std::hex << op);
        const opmap::Expected e = opmap::expected(static_cast<uint8_t>(op));
        EXPECT_EQ(mnemonic_table[op], e.fixed);
        EXPECT_EQ(instruction_length(static_cast<uint8_t>(op)), e.length);
        EXPECT_EQ((attr_table[op] & ATTR_NOFALL) != 0, e.nofall);
        EXPECT_LT(std::strlen(mnemonic_table[op]), 16u);
    }
}

TEST(OpcodeTables, OperandKindsAreConsistentWithTheirBits) {
    const std::set<unsigned> kinds = {0x00, 0x05, 0x06, 0x09, 0x0A, 0x0E, 0x11, 0x21, 0x26, 0x2A, 0x32, 0x41};
    std::set<unsigned> seen;
    unsigned plain = 0;
    for (unsigned op = 0; op < 256; ++op) {
        const uint8_t kind = operand_kind(static_cast<uint8_t>(op));
        seen.insert(kind);
        plain += kind == KIND_NONE;
        // Operand kinds that name a direct address, a bit or a branch need an
        // operand byte; the low bits count them.
        if (kind & (ATTR_DIRECT | ATTR_BITADDR | ATTR_REL | ATTR_ABS11 | ATTR_IMM)) {
            EXPECT_GE(attr_table[op] & ATTR_OPBYTES, 1) << std::hex << op;
        }
        // Only the 11-bit forms sit in column 1, and all of them do.
        EXPECT_EQ(kind == KIND_ABS11, (op & 0x0F) == 1) << std::hex << op;
    }
    EXPECT_EQ(seen, kinds);
    EXPECT_EQ(plain, 141u);
}

TEST(OpcodeTables, SpecialRows) {
    // Reserved opcode: one byte, no operands, falls through.
    EXPECT_STREQ(mnemonic_table[0xA5], "db ");
    EXPECT_EQ(attr_table[0xA5], 0x00);
    // Direct-to-direct move and the three 16-bit operand forms share their kinds.
    EXPECT_EQ(attr_table[0x85], KIND_DIR_DIR);
    EXPECT_EQ(attr_table[0x02], 0x86);
    EXPECT_EQ(attr_table[0x12], KIND_IMM16);
    EXPECT_EQ(attr_table[0x90], KIND_IMM16);
    EXPECT_EQ(attr_table[0x80], 0xA1);
    EXPECT_EQ(attr_table[0x01], 0xC1);
    EXPECT_EQ(attr_table[0x11], 0x41);
}

struct BranchCase {
    uint16_t at;
    std::vector<uint8_t> bytes;
    uint16_t target;
};

void PrintTo(const BranchCase& c, std::ostream* os) { *os << "target " << std::hex << c.target; }

class BranchTarget : public testing::TestWithParam<BranchCase> {};

TEST_P(BranchTarget, CountsFromTheNextInstruction) {
    const BranchCase& c = GetParam();
    frame::Images images;
    for (size_t i = 0; i < c.bytes.size(); ++i) images.program()[(c.at + i) & 0xFFFF] = c.bytes[i];
    const uint8_t op = c.bytes[0];
    EXPECT_EQ(branch_target(images, c.at, op, attr_table[op]), c.target);
}

INSTANTIATE_TEST_SUITE_P(Cases, BranchTarget,
                         testing::Values(
                             // acall/ajmp ending at a 2 KB boundary take the page after it.
                             BranchCase{0x07FE, {0x11, 0x10}, 0x0810}, BranchCase{0x07FD, {0xE1, 0x10}, 0x0710},
                             BranchCase{0x07FE, {0xE1, 0xFF}, 0x0FFF},
                             // Highest page of memory; the page after 0xFFFE is 0x0000.
                             BranchCase{0xFFFE, {0x01, 0x20}, 0x0020},
                             BranchCase{0x0100, {0x80, 0xFE}, 0x0100},        // sjmp $
                             BranchCase{0xFFFE, {0x40, 0x05}, 0x0005},        // jc wraps upwards
                             BranchCase{0x0002, {0x70, 0x80}, 0xFF84},        // jnz wraps downwards
                             BranchCase{0x0200, {0xB4, 0x35, 0x10}, 0x0213},  // cjne a,#: third byte
                             BranchCase{0x0200, {0xD5, 0x30, 0xFD}, 0x0200},  // djnz direct: third byte
                             BranchCase{0x0200, {0xDF, 0xFE}, 0x0200},        // djnz r7
                             BranchCase{0x0300, {0x20, 0x07, 0x80}, 0x0283}), // jb bit
                         [](const testing::TestParamInfo<BranchCase>& info) {
                             char name[32];
                             std::snprintf(name, sizeof name, "op%02X_at%04X", info.param.bytes[0], info.param.at);
                             return std::string(name);
                         });
