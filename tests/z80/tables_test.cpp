// The attribute tables against the instruction set: lengths, kinds, flow bits and
// which codes are defined.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <set>

#include "documented_forms.h"
#include "z80/tables.h"

using namespace z80;
using z80test::documented_forms;

namespace {

// The mask drops the top bit, so an opcode that does not fall through is still found under its
// kind: c3 has the attribute 96 and is compared as 16. All the other bits must match.
std::set<unsigned> opcodes_of_kind(uint8_t kind) {
    std::set<unsigned> ops;
    for (unsigned op = 0; op < 256; ++op)
        if ((attr_table[op] & 0x7F) == kind) ops.insert(op);
    return ops;
}

bool is_prefix(unsigned op) { return op == 0xCB || op == 0xDD || op == 0xED || op == 0xFD; }

} // namespace

TEST(Z80Tables, OperandKindsCoverTheirOpcodes) {
    // Whole sets are compared, so an opcode missing from a kind fails as well as one too many.
    const std::map<uint8_t, std::set<unsigned>> expected = {
        {KIND_IMM8, {0x06, 0x0E, 0x16, 0x1E, 0x26, 0x2E, 0x36, 0x3E, 0xC6, 0xCE, 0xD6, 0xDE, 0xE6, 0xEE, 0xF6, 0xFE}},
        {KIND_PORT, {0xD3, 0xDB}},
        {KIND_ADDR16, {0x01, 0x11, 0x21, 0x31, 0xC2, 0xC3, 0xC4, 0xCA, 0xCC, 0xCD, 0xD2,
                       0xD4, 0xDA, 0xDC, 0xE2, 0xE4, 0xEA, 0xEC, 0xF2, 0xF4, 0xFA, 0xFC}},
        {KIND_MEM16, {0x22, 0x2A, 0x32, 0x3A}},
        {KIND_REL, {0x10, 0x18, 0x20, 0x28, 0x30, 0x38}},
        {KIND_PREFIX, {0xDD, 0xED, 0xFD}},
        {KIND_CB, {0xCB}},
    };
    size_t listed = 0;
    for (const auto& [kind, ops] : expected) {
        EXPECT_EQ(opcodes_of_kind(kind), ops) << "kind " << int(kind);
        listed += ops.size();
    }
    // The kinds above list 54 opcodes, and 54 + 202 = 256. Since an opcode has one attribute only,
    // this leaves none with a kind outside these eight.
    EXPECT_EQ(opcodes_of_kind(KIND_NONE).size(), 202u);
    EXPECT_EQ(listed + 202, 256u);
}

TEST(Z80Tables, OnlyJumpsReturnsAndHaltDoNotFallThrough) {
    std::map<unsigned, uint8_t> nofall;
    for (unsigned op = 0; op < 256; ++op)
        if (attr_table[op] & ATTR_NOFALL) nofall[op] = attr_table[op];
    // The full attribute bytes are compared, not just the flow bit: a1 for 18 is 80 with the
    // relative kind 21. Conditional jumps and returns, calls and rst must stay out of the map.
    const std::map<unsigned, uint8_t> expected = {{0x18, 0xA1}, {0x76, 0x80}, {0xC3, 0x96}, {0xC9, 0x80}, {0xE9, 0x80}};
    EXPECT_EQ(nofall, expected);
}

TEST(Z80Tables, PrefixEntriesHaveNoTextAndCbCountsItsOperationByte) {
    // The test works both ways: the four prefixes have empty text, and every other opcode must
    // have some.
    for (unsigned op = 0; op < 256; ++op) EXPECT_EQ(mnemonic_table[op][0] == 0, is_prefix(op)) << std::hex << op;
    EXPECT_EQ(attr_table[0xCB] & ATTR_OPBYTES, 1);
    for (unsigned op : {0xDD, 0xED, 0xFD}) EXPECT_EQ(attr_table[op] & ATTR_OPBYTES, 0) << std::hex << op;
}

// Every documented form is as long as the tables say, and exactly the documented
// ED, DD and FD second bytes are defined.
TEST(Z80Tables, LengthsAndDefinedCodesMatchTheInstructionSet) {
    std::set<unsigned> ed_defined, index_defined;
    for (const auto& f : documented_forms()) {
        SCOPED_TRACE(f.text);
        const auto& b = f.bytes;
        if (b[0] == 0xED) {
            ed_defined.insert(b[1]);
            // The tables count the bytes after the first one. ED 43 has the attribute 13, whose
            // length part 3 gives the four bytes of the form with its address; ED 4D has 81 and
            // gives two.
            EXPECT_EQ(1u + (ed_attr_table[b[1]] & ED_LENGTH), b.size());
            EXPECT_EQ((ed_attr_table[b[1]] & ED_ADDR) != 0, b.size() == 4);
        } else if (b[0] == 0xDD || b[0] == 0xFD) {
            index_defined.insert(b[1]);
            // The low two bits are the length here: f2 for 7e gives 1 + 2 = 3 bytes, and 07 for cb
            // gives 1 + 3 = 4.
            EXPECT_EQ(1u + (index_attr_table[b[1]] & 0x03), b.size());
            if (b[1] == 0xCB) {
                // In the four-byte CB forms the displacement comes third and the operation last,
                // as in DD CB 05 46.
                EXPECT_TRUE(index_bit_defined(b[3]));
            }
        } else {
            EXPECT_EQ(1u + (attr_table[b[0]] & ATTR_OPBYTES), b.size());
        }
    }
    // A zero attribute means an undefined code, so the non-zero entries must be exactly the second
    // bytes collected from the forms. DD and FD share one table and are gathered into one set.
    std::set<unsigned> ed_table, index_table;
    for (unsigned op = 0; op < 256; ++op) {
        if (ed_attr_table[op]) ed_table.insert(op);
        if (index_attr_table[op]) index_table.insert(op);
    }
    EXPECT_EQ(ed_table, ed_defined);
    EXPECT_EQ(index_table, index_defined);
    // The fixed totals also catch a code that is lost from the table and the list of forms alike.
    EXPECT_EQ(index_table.size(), 40u);
    EXPECT_EQ(ed_table.size(), 56u);
}

TEST(Z80Tables, EdAttributeValues) {
    struct Case {
        uint8_t code, attr;
    };
    // The zero entries are codes the table treats as undefined. Among them are 63 and 6b, which on
    // the processor repeat the HL store and load of opcodes 22 and 2a.
    for (Case c : {Case{0x43, 0x13},
                   {0x53, 0x23},
                   {0x73, 0x33},
                   {0x4B, 0x03},
                   {0x5B, 0x03},
                   {0x7B, 0x03},
                   {0x45, 0x81},
                   {0x4D, 0x81},
                   {0xB0, 0x01},
                   {0x63, 0x00},
                   {0x6B, 0x00},
                   {0x4C, 0x00},
                   {0x70, 0x00},
                   {0x71, 0x00}})
        EXPECT_EQ(ed_attr_table[c.code], c.attr) << std::hex << int(c.code);
    // Every defined code has its text; the fields of undefined codes are empty.
    for (unsigned op = 0; op < 256; ++op) {
        const char* text = ed_mnemonic(static_cast<uint8_t>(op));
        // A null pointer and an empty string both count as having no text.
        bool has_text = text && *text;
        EXPECT_EQ(has_text, ed_attr_table[op] != 0) << std::hex << op;
    }
}

// Form and variant select the writer's texts: the variant numbers of each form
// run without gaps, and the nibble layout matches the documented examples.
TEST(Z80Tables, IndexFormsAndVariants) {
    EXPECT_EQ(index_attr_table[0x46], 0x22);
    EXPECT_EQ(index_attr_table[0x7E], 0xF2);
    EXPECT_EQ(index_attr_table[0xCB], 0x07);
    EXPECT_EQ(index_attr_table[0x24], 0x00);
    std::map<unsigned, std::vector<unsigned>> variants;
    for (unsigned op = 0; op < 256; ++op)
        if (uint8_t x = index_attr_table[op]) variants[x & 0x0F].push_back(x >> 4);
    const std::map<unsigned, size_t> count = {{1, 11}, {2, 16}, {3, 4}, {6, 8}, {7, 1}};
    ASSERT_EQ(variants.size(), count.size());
    for (auto& [form, vs] : variants) {
        // Variants arrive in opcode order. Once sorted, each must equal its index, which rules out
        // gaps and duplicates: the 16 variants of form 2 are 0 to 15.
        std::sort(vs.begin(), vs.end());
        ASSERT_EQ(vs.size(), count.at(form)) << "form " << form;
        for (size_t i = 0; i < vs.size(); ++i) EXPECT_EQ(vs[i], i) << "form " << form;
    }
}

TEST(Z80Tables, CbAndIndexBitOperations) {
    // Bits 3 and up select the operation and the low three bits the register: 38 gives entry 7,
    // srl, and register 0, b. Entry 6, for 30 to 37, is empty.
    EXPECT_STREQ(cb_op_table[0x36 >> 3], "");
    EXPECT_STREQ(cb_op_table[0x38 >> 3], "srl ");
    EXPECT_STREQ(cb_reg_table[0x38 & 7], "b");
    for (unsigned op = 0; op < 256; ++op)
        EXPECT_EQ(index_bit_defined(static_cast<uint8_t>(op)), (op & 7) == 6 && op != 0x36) << std::hex << op;
}
