// Instruction lines of pelk's listing: operands, names, prefix pairs written as
// data, the -d comment field, and the filler and cut rules behind instructions.
#include <gtest/gtest.h>

#include "pelk_run.h"

using namespace z80test;

namespace {

struct LineCase {
    const char* name;
    std::vector<uint8_t> bytes; // loaded at 0x0200
    const char* fragment;       // must appear in the listing
    const char* ctl = nullptr;
    bool comment = false; // -d
};

void PrintTo(const LineCase& c, std::ostream* os) { *os << c.name; }

class Z80Lines : public ::testing::TestWithParam<LineCase> {};

TEST_P(Z80Lines, ListingHoldsTheLine) {
    const LineCase& c = GetParam();
    Job job;
    job.bin = c.bytes;
    job.args = {"prog", "b", "x200"};
    if (c.comment) job.args.push_back("d");
    if (c.ctl) job.ctl = c.ctl;
    RunResult r = run_pelk(job);
    ASSERT_EQ(r.code, 0) << r.console;
    EXPECT_NE(r.listing.find(c.fragment), std::string::npos) << r.listing;
}

const LineCase line_cases[] = {
    {"immediate", {0x3E, 0x05, 0xC9}, "\n\tld\ta,5\n\tret\n"},
    {"immediate_symbol", {0x3E, 0x05, 0xC9}, "\n\tld\ta,five\n", "S 5 five\n"},
    {"pair_immediate_is_an_address", {0x21, 0x34, 0x02, 0xC9}, "\n\tld\thl,X0234\n", "S 234 notused\n"},
    {"pair_immediate_label", {0x21, 0x34, 0x02, 0xC9}, "\n\tld\thl,table\n", "L 234 table\n"},
    {"store_hl", {0x22, 0x34, 0x02, 0xC9}, "\n\tld\t(X0234),hl\n"},
    {"store_a", {0x32, 0x34, 0x02, 0xC9}, "\n\tld\t(X0234),a\n"},
    {"load_a", {0x3A, 0x34, 0x02, 0xC9}, "\n\tld\ta,(X0234)\n"},
    {"load_hl", {0x2A, 0x34, 0x02, 0xC9}, "\n\tld\thl,(X0234)\n"},
    {"out", {0xD3, 0x10, 0xC9}, "\n\tout\t(10h),a\n"},
    {"in", {0xDB, 0x10, 0xC9}, "\n\tin\ta,(10h)\n"},
    {"port_symbol", {0xDB, 0x98, 0xC9}, "\n\tin\ta,(vdp)\n", "S 98 vdp\n"},
    {"jr_to_itself", {0x18, 0xFE}, "\nX0200:\tjr\tX0200\n;"},
    {"djnz_back", {0x00, 0x10, 0xFD, 0xC9}, "\nX0200:\tnop\n\tdjnz\tX0200\n\tret\n"},
    {"call_label", {0xCD, 0x04, 0x02, 0xC9, 0xC9}, "\n\tcall\tsub1\n\tret\n;\nsub1:\tret\n", "L 204 sub1\n"},
    {"rst", {0x3E, 0x01, 0xFF, 0xC9}, "\n\trst\t38h\n\tret\n"},
    {"cb_bit", {0xCB, 0x46, 0xC9}, "\n\tbit\t0,(hl)\n"},
    {"cb_srl", {0xCB, 0x38, 0xC9}, "\n\tsrl\tb\n"},
    {"cb_undefined", {0xCB, 0x30, 0xC9}, "\n\tdb\t0cbh,30h\n;\n\tret\n"},
    {"ed_ldir", {0xED, 0xB0, 0xC9}, "\n\tldir\n\tret\n"},
    {"ed_store_bc", {0xED, 0x43, 0x34, 0x02, 0xC9}, "\n\tld\t(X0234),bc\n\tret\n"},
    {"ed_load_sp", {0xED, 0x7B, 0x34, 0x02, 0xC9}, "\n\tld\tsp,(X0234)\n\tret\n"},
    {"ed_undefined", {0xED, 0x01, 0xC9}, "\n\tdb\t0edh,1\n;\n\tret\n"},
    {"ed_duplicate_neg", {0xED, 0x4C, 0xC9}, "\n\tdb\t0edh,4ch\n;\n\tret\n"},
    {"ed_in_f", {0xED, 0x70, 0xC9}, "\n\tdb\t0edh,70h\n;\n\tret\n"},
    {"retn", {0xED, 0x45, 0xC9}, "\n\tretn\n;\n\tret\n"},
    {"reti", {0xED, 0x4D, 0xC9}, "\n\treti\n;\n\tret\n"},
    {"jp_ix", {0xDD, 0xE9, 0xC9}, "\n\tjp\t(ix)\n;\n\tret\n"},
    {"jp_iy", {0xFD, 0xE9, 0xC9}, "\n\tjp\t(iy)\n;\n\tret\n"},
    {"ld_ix_nn", {0xDD, 0x21, 0x34, 0x02, 0xC9}, "\n\tld\tix,X0234\n\tret\n"},
    {"ld_nn_iy", {0xFD, 0x22, 0x34, 0x02, 0xC9}, "\n\tld\t(X0234),iy\n\tret\n"},
    {"ld_iy_mem", {0xFD, 0x2A, 0x34, 0x02, 0xC9}, "\n\tld\tiy,(X0234)\n\tret\n"},
    {"ld_index_immediate", {0xFD, 0x36, 0x05, 0x0C, 0xC9}, "\n\tld\t(iy+5),0ch\n\tret\n"},
    {"index_symbols", {0xFD, 0x36, 0x05, 0x0C, 0xC9}, "\n\tld\t(iy+five),twelve\n", "S 5 five\nS C twelve\n"},
    {"displacement_unsigned", {0xDD, 0x7E, 0xFF, 0xC9}, "\n\tld\ta,(ix+0ffh)\n\tret\n"},
    {"index_store", {0xDD, 0x77, 0x80, 0xC9}, "\n\tld\t(ix+80h),a\n"},
    {"index_load_h", {0xFD, 0x66, 0x01, 0xC9}, "\n\tld\th,(iy+1)\n"},
    {"index_inc", {0xDD, 0x34, 0x02, 0xC9}, "\n\tinc\t(ix+2)\n"},
    {"index_arith", {0xFD, 0x9E, 0x03, 0xC9}, "\n\tsbc\ta,(iy+3)\n"},
    {"index_pair", {0xDD, 0x29, 0xFD, 0x39, 0xC9}, "\n\tadd\tix,ix\n\tadd\tiy,sp\n"},
    {"index_stack", {0xDD, 0xE3, 0xFD, 0xF9, 0xC9}, "\n\tex\t(sp),ix\n\tld\tsp,iy\n"},
    {"index_bit", {0xDD, 0xCB, 0x05, 0x46, 0xC9}, "\n\tbit\t0,(ix+5)\n\tret\n"},
    {"index_set", {0xFD, 0xCB, 0x05, 0xFE, 0xC9}, "\n\tset\t7,(iy+5)\n\tret\n"},
    {"index_rotate", {0xDD, 0xCB, 0x05, 0x06, 0xC9}, "\n\trlc\t(ix+5)\n\tret\n"},
    {"index_srl", {0xDD, 0xCB, 0x05, 0x3E, 0xC9}, "\n\tsrl\t(ix+5)\n"},
    // The walk goes on at the displacement byte: 05 is dec b, 36 00 is ld (hl),0.
    {"index_bit_36", {0xDD, 0xCB, 0x05, 0x36, 0x00, 0xC9}, "\n\tdb\t0ddh,0cbh\n;\n\tdec\tb\n\tld\t(hl),0\n\tret\n"},
    {"index_bit_undefined", {0xFD, 0xCB, 0x05, 0x00, 0xC9}, "\n\tdb\t0fdh,0cbh\n;\n\tdec\tb\n\tnop\n\tret\n"},
    {"index_undefined", {0xDD, 0x24, 0xC9}, "\n\tdb\t0ddh,24h\n;\n\tret\n"},
    {"index_prefix_twice", {0xDD, 0xDD, 0xE9}, "\n\tdb\t0ddh,0ddh\n;\n\tjp\t(hl)\n"},
    {"comment_two_bytes", {0x3E, 0x05, 0xC9}, "\n\tld\ta,5\t\t; 0200  3e 05\t\t>.\n", nullptr, true},
    {"comment_four_bytes",
     {0xDD, 0x21, 0x34, 0x02, 0xC9},
     "\n\tld\tix,X0234\t; 0200  dd 21 34 02\t]!4.\n",
     nullptr,
     true},
    {"comment_prefix_pair", {0xDD, 0x24, 0xC9}, "\n\tdb\t0ddh,24h\t; 0200  dd 24\t\t]$\n", nullptr, true},
    {"comment_one_byte", {0xC9}, "\n\tret\t\t\t; 0200  c9\t\tI\n", nullptr, true},
    {"comment_long_operand",
     {0xFD, 0x36, 0x05, 0x0C, 0xC9},
     "\n\tld\t(iy+a_long_name),0ch; 0200  fd 36 05 0c\t}6..\n",
     "S 5 a_long_name\n",
     true},
    // After ld hl,nn the 00 bytes are filler; after ret the first 00 is a nop,
    // the second cuts the run.
    {"filler_and_cut",
     {0x21, 0x34, 0x12, 0x00, 0x00, 0xC9, 0x00, 0x00, 0x00, 0x3E, 0x01},
     "\n\tld\thl,X1234\n;\n\torg\t205h\n;\n\tret\n;\n\tnop\t; data truncated\n;\n\torg\t209h\n;\n\tld\ta,1"},
    // jr sets no filler bit: the ff after it is rst 38h.
    {"no_filler_after_jr", {0x18, 0x01, 0xFF, 0xC9}, "\n\tjr\tX0203\n;\n\trst\t38h\nX0203:\tret\n"},
    {"no_filler_after_prefix", {0xED, 0xB0, 0x00, 0xC9}, "\n\tldir\n\tnop\n\tret\n"},
};

INSTANTIATE_TEST_SUITE_P(Cases, Z80Lines, ::testing::ValuesIn(line_cases),
                         [](const auto& info) { return std::string(info.param.name); });

// The -s option changes the directive of prefix pairs written as data.
TEST(Z80Writer, PrefixDataUsesTheByteDirective) {
    Job job;
    job.bin = std::vector<uint8_t>{0xCB, 0x30, 0xC9};
    job.args = {"prog", "b", "s"};
    RunResult r = run_pelk(job);
    EXPECT_NE(r.listing.find("\n\tdefb\t0cbh,30h\n;\n\tret\n"), std::string::npos) << r.listing;
}

// A three-byte instruction on the last loaded byte reads ff operand bytes.
TEST(Z80Writer, OperandsBeyondTheImageReadFF) {
    Job job;
    job.bin = std::vector<uint8_t>{0x3E, 0x01, 0xC3};
    RunResult r = run_pelk(job);
    ASSERT_EQ(r.code, 0);
    EXPECT_NE(r.listing.find("\n\tjp\tXffff\n;"), std::string::npos) << r.listing;
    EXPECT_NE(r.listing.find("\nXffff\tequ\t0ffffh"), std::string::npos) << r.listing;
}

// A reference into the operand bytes of ld ix,nn gets an equate, not a label.
TEST(Z80Writer, ReferenceIntoAFourByteInstructionGetsAnEquate) {
    Job job;
    job.bin = std::vector<uint8_t>{0xDD, 0x21, 0x34, 0x12, 0xC3, 0x02, 0x00};
    RunResult r = run_pelk(job);
    ASSERT_EQ(r.code, 0);
    EXPECT_EQ(r.listing.find("X0002:"), std::string::npos) << r.listing;
    EXPECT_NE(r.listing.find("\tjp\tX0002\n"), std::string::npos) << r.listing;
    EXPECT_NE(r.listing.find("\n;\tmiscellaneous equates\n"), std::string::npos) << r.listing;
    EXPECT_NE(r.listing.find("\nX0002\tequ\t2\n"), std::string::npos) << r.listing;
}

struct CutCase {
    const char* name;
    std::vector<uint8_t> bytes;
    const char* ctl;
    const char* body; // the listing after its date line
};

void PrintTo(const CutCase& c, std::ostream* os) { *os << c.name; }

class Z80CutBehindData : public ::testing::TestWithParam<CutCase> {};

// ED 00 and ED FF are prefix pairs written as data that leave 00 or ff as the last
// opcode, so a 00 or ff behind the data after them is cut: the data is written
// first, at its own address, and takes the cut's comment.
TEST_P(Z80CutBehindData, DataKeepsItsPlace) {
    const CutCase& c = GetParam();
    Job job;
    job.bin = c.bytes;
    job.ctl = c.ctl;
    RunResult r = run_pelk(job);
    ASSERT_EQ(r.code, 0) << r.console;
    const size_t date = r.listing.find("9:05");
    ASSERT_NE(date, std::string::npos) << r.listing;
    EXPECT_EQ(r.listing.substr(date + 4), c.body);
}

const CutCase cut_cases[] = {
    {"bytes",
     {0xED, 0x00, 0x41, 0x00, 0x0D},
     "B 2\nB 4\n",
     "\n;\n\torg\t0\n;\n\tdb\t0edh,0\n;\n\tdb\t41h\t; data truncated\n\torg\t4\n;\n\tdb\t0dh\n;\n\tend\n;\n\n"},
    {"text",
     {0xED, 0x00, 0x41, 0x00, 0x0D},
     "T 2\nT 4\n",
     "\n;\n\torg\t0\n;\n\tdb\t0edh,0\n;\n\tdb\t'A'\t; data truncated\n\torg\t4\n;\n\tdb\t0dh\n;\n\tend\n;\n\n"},
    {"ranges",
     {0xED, 0xFF, 0x41, 0x42, 0xFF, 0x0D, 0x0E},
     "B 2-3\nB 5-6\n",
     "\n;\n\torg\t0\n;\n\tdb\t0edh,0ffh\n;\n\tdb\t41h,42h\t; data truncated\n\torg\t5\n;\n\tdb\t0dh,0eh\n;\n\tend\n;\n\n"},
};

INSTANTIATE_TEST_SUITE_P(Cases, Z80CutBehindData, ::testing::ValuesIn(cut_cases),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace

// A relative target past 0x0000 wraps to the top of the space and stays so.
TEST(Z80Writer, RelativeTargetsWrap) {
    Job job;
    job.bin = std::vector<uint8_t>{0x28, 0xFD, 0xC9};
    RunResult r = run_pelk(job);
    ASSERT_EQ(r.code, 0);
    EXPECT_NE(r.listing.find("\n\tjr\tz,Xffff\n\tret\n"), std::string::npos) << r.listing;
    EXPECT_NE(r.listing.find("\nXffff\tequ\t0ffffh\n"), std::string::npos) << r.listing;
}
