/*
 * Compares the opcode tables of the 8048 and 8041 modes, opcode by opcode, with the expected cases
 * from opcode_cases.h. The 8041 tables are the 8048 tables patched in place, and their expectation
 * is built the same way, by laying the 8041 cases over the 8048 ones. Further tests apply the
 * patch repeatedly and count the undefined opcodes.
 */
#include <gtest/gtest.h>

#include <map>

#include "opcode_cases.h"

namespace {

using namespace i8048;
using i8048_test::OpcodeCase;

std::map<uint8_t, OpcodeCase> expected_8041() {
    std::map<uint8_t, OpcodeCase> m;
    for (const OpcodeCase& c : i8048_test::cases_8048) m[c.op] = c;
    for (const OpcodeCase& c : i8048_test::cases_8041) m[c.op] = c;
    return m;
}

void expect_tables(const OpcodeTables& t, const std::map<uint8_t, OpcodeCase>& want) {
    // The map is keyed by opcode, so a missing or doubled case leaves fewer than 256 entries and
    // ends the check here.
    ASSERT_EQ(want.size(), 256u);
    for (const auto& [op, c] : want) {
        SCOPED_TRACE(testing::Message() << "opcode 0x" << std::hex << unsigned(op));
        EXPECT_EQ(t.mnemonic_table[op], c.text);
        EXPECT_EQ(t.kind(op), c.kind);
        EXPECT_EQ((t.attr_table[op] & ATTR_NOFALL) != 0, c.nofall);
        EXPECT_EQ(t.attr_table[op] & 0x70, 0) << "bits 4 to 6 are unused";
        EXPECT_EQ(t.length_table[op], c.length);
        EXPECT_LT(t.mnemonic_table[op].size(), MNEMONIC_SLOT);
    }
}

TEST(OpcodeTables, Mode8048MatchesInstructionSet) {
    std::map<uint8_t, OpcodeCase> want;
    for (const OpcodeCase& c : i8048_test::cases_8048) want[c.op] = c;
    expect_tables(make_8048_tables(), want);
}

TEST(OpcodeTables, Mode8041MatchesInstructionSet) {
    OpcodeTables t = make_8048_tables();
    apply_8041_variants(t);
    expect_tables(t, expected_8041());
}

TEST(OpcodeTables, VariantsAreIdempotent) {
    OpcodeTables once = make_8048_tables();
    apply_8041_variants(once);
    OpcodeTables thrice = make_8048_tables();
    for (int i = 0; i < 3; ++i) apply_8041_variants(thrice);
    EXPECT_EQ(once.mnemonic_table, thrice.mnemonic_table);
    EXPECT_EQ(once.attr_table, thrice.attr_table);
    EXPECT_EQ(once.length_table, thrice.length_table);
}

TEST(OpcodeTables, UndefinedCounts) {
    auto count = [](const OpcodeTables& t) {
        int n = 0;
        for (unsigned op = 0; op < 256; ++op) n += t.kind(uint8_t(op)) == KIND_UNDEF;
        return n;
    };
    OpcodeTables t = make_8048_tables();
    EXPECT_EQ(count(t), 25);
    apply_8041_variants(t);
    // A net figure: the patch defines some opcodes, such as D6, and undefines others, such as 01.
    EXPECT_EQ(count(t), 31);
}

} // namespace
