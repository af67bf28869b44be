// The scorer: how it reads the listings of vak, pelk and dis51, and what it
// counts. The listings are written by the programs themselves, from small images
// that hold every kind of line.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>

#include "i8051/vak.h"
#include "support/peer_tools.h"
#include "support/run.h"
#include "support/score.h"
#include "z80/pelk.h"

namespace {

// The view as one character per address from 0: S an instruction's first byte,
// i a further byte of it, d data, . nothing.
std::string picture(const score::View& v, uint32_t count) {
    std::string s;
    for (uint32_t a = 0; a < count; ++a) {
        switch (v.shown[a]) {
        case score::Shown::Start: s += 'S'; break;
        case score::Shown::Inside: s += 'i'; break;
        case score::Shown::Data: s += 'd'; break;
        case score::Shown::Nothing: s += '.'; break;
        }
    }
    return s;
}

std::string listing_of(const support::ProcessorFactory& factory, const std::string& hex, const std::string& ctl,
                       const std::string& extension) {
    support::RunResult r = support::run_program(factory, {{"t.hex", hex}, {"t.ctl", ctl}}, {"t", "d"});
    EXPECT_EQ(r.exit_code, 0) << r.console;
    return r.file("t" + extension);
}

// ljmp; text with an apostrophe, a byte with bit 7 and a control character; a word;
// an address-table entry; a byte; mov, the reserved opcode, clr, sjmp; two filler
// bytes; ret under a label too long for the label field.
const std::vector<uint8_t> vak_image = {0x02, 0x00, 0x12, 'H',  'i',  '\'', 't',  'h',  'e',  'r',
                                        'e',  0xC1, 0x0D, 0x12, 0x34, 0x00, 0x12, 0x05, 0x75, 0x90,
                                        0x05, 0xA5, 0xE4, 0x80, 0xFE, 0x00, 0x00, 0x22};
const char vak_ctl[] = "T 0003-000c\nW 000d-000e\nA 000f-0010\nB 0011\nL 001b LONGNAME\n";

TEST(ScoreListing, ReadsEveryKindOfVakLine) {
    support::ProcessorFactory vak = [] { return std::make_unique<i8051::Vak>(); };
    std::string listing = listing_of(vak, support::to_hex(0, vak_image), vak_ctl, ".vak");
    score::View v = score::read_listing(listing, score::Format::Vak);
    EXPECT_TRUE(v.unread.empty()) << v.unread.front();
    EXPECT_EQ(picture(v, 0x20), "Sii" + std::string(15, 'd') + "SiiSSSi..S....");
    EXPECT_EQ(v.value[0x0013], 0x90);
    EXPECT_EQ(v.value[0x0015], 0xA5);
    EXPECT_EQ(v.start[0x0014], 0x0012);
}

// jp; text, 'c'+80h and a control character; a word; an address-table entry; five
// bytes; ld ix,nn; an undefined ED pair; bit; jp; two filler bytes; ret under a
// long label.
const std::vector<uint8_t> pelk_image = {0xC3, 0x10, 0x00, 'A',  'b',  0xE3, 0x0D, 0x34, 0x12, 0x10,
                                         0x00, 1,    2,    3,    4,    5,    0xDD, 0x21, 0x34, 0x12,
                                         0xED, 0x00, 0xCB, 0x47, 0xC3, 0x00, 0x00, 0xFF, 0xFF, 0xC9};
const char pelk_ctl[] = "T 0003-0006\nW 0007-0008\nA 0009-000a\nB 000b-000f\nL 001d LONGLABEL\n";

TEST(ScoreListing, ReadsEveryKindOfPelkLine) {
    support::ProcessorFactory pelk = [] { return std::make_unique<z80::Pelk>(); };
    std::string listing = listing_of(pelk, support::to_hex(0, pelk_image), pelk_ctl, ".z80");
    score::View v = score::read_listing(listing, score::Format::Pelk);
    EXPECT_TRUE(v.unread.empty()) << v.unread.front();
    EXPECT_EQ(picture(v, 0x20), "Sii" + std::string(13, 'd') + "SiiiSiSiSii..S..");
    EXPECT_EQ(v.value[0x0013], 0x12);
    EXPECT_EQ(v.value[0x0015], 0x00);
    EXPECT_EQ(v.start[0x0019], 0x0018);
}

TEST(ScoreListing, ReadsDis51Lines) {
    const char listing[] = "CSEG AT 0000h\n"
                           "  0000 020012\t\tLJMP L0001\n"
                           "\n"
                           "  0003 48    \t\tDB 048h \n"
                           "L0001:\n"
                           "  0012 759005\t\tMOV P1, #5h\n"
                           "  0015 22    \t\tRET\n"
                           "\tEND\n";
    score::View v = score::read_listing(listing, score::Format::Dis51);
    EXPECT_TRUE(v.unread.empty());
    EXPECT_EQ(picture(v, 0x17), std::string("Sii") + "d" + std::string(14, '.') + "SiiS.");
    EXPECT_EQ(v.value[0x0014], 0x05);
}

// dis51 itself: every line of its listing of a corpus image is read, and the bytes
// it shows are the image's.
TEST(ScoreListing, ReadsWhatDis51Writes) {
    PEER_TOOL_REQUIRE(!peer::find_on_path("dis51").empty(), "dis51", "Debian package dis51");
    const std::string image = CORPUS_DIR "/images/cmdshell-51.hex";
    std::string text;
    if (std::FILE* p = popen(("dis51 -l 0 3 11 < '" + image + "'").c_str(), "r")) {
        char buf[4096];
        for (size_t n; (n = std::fread(buf, 1, sizeof buf, p)) > 0;) text.append(buf, n);
        pclose(p);
    }
    score::View v = score::read_listing(text, score::Format::Dis51);
    EXPECT_TRUE(v.unread.empty()) << v.unread.front();
    std::ifstream in(image);
    score::Image im = score::parse_hex(std::string((std::istreambuf_iterator<char>(in)), {}));
    size_t shown = 0, faults = 0;
    for (uint32_t a = 0; a < 0x10000; ++a) {
        if (v.shown[a] == score::Shown::Nothing) continue;
        ++shown;
        if (v.value[a] != im.byte[a]) ++faults;
    }
    EXPECT_GT(shown, 1000u);
    EXPECT_EQ(faults, 0u);
}

score::Truth truth_of(const std::string& text) {
    score::Truth t;
    std::string error;
    EXPECT_TRUE(score::parse_truth(text, t, error)) << error;
    return t;
}

TEST(ScoreCount, CountsStartsFillerAndWrongStarts) {
    score::Image im;
    const uint8_t bytes[] = {0x02, 0x00, 0x10, 0xE4, 0x00, 0xFF, 0x41, 0x80, 0xFE};
    for (uint32_t a = 0; a < sizeof bytes; ++a) im.byte[a] = bytes[a];
    score::Truth t = truth_of("# a comment\n0000 I 3\n0003 I 1\n0004 D 2\n0006 D 1\n0007 I 2\n");
    score::View v;
    auto show = [&](uint32_t start, unsigned n, bool code) {
        for (unsigned k = 0; k < n; ++k) {
            v.shown[start + k] = !code ? score::Shown::Data : k ? score::Shown::Inside : score::Shown::Start;
            v.start[start + k] = static_cast<uint16_t>(start);
        }
    };
    show(0, 3, true);  // right
    show(3, 1, false); // an instruction shown as data
    // 0004-0005 dropped: filler, counted as shown; 0006 dropped: not filler, missed
    show(7, 1, true);  // the right start, but too short
    show(8, 2, true);  // a wrong start, running past the last loaded byte
    v.value[9] = 0xFF; // not loaded: no fault
    v.value[1] = 0x01; // loaded as 00: a fault
    score::Score s = score::score(t, im, v);
    EXPECT_EQ(s.code_bytes, 6u);
    EXPECT_EQ(s.code_hit, 4u);
    EXPECT_EQ(s.data_bytes, 3u);
    EXPECT_EQ(s.data_hit, 2u);
    EXPECT_EQ(s.instructions, 3u);
    EXPECT_EQ(s.wrong_starts, 1u);
    EXPECT_EQ(s.value_faults, 1u);
    EXPECT_FALSE(s.exact());
    EXPECT_EQ(score::format_line("t", s), "t                code  66.6%  data  66.6%  wrong  33.4% (1/3)");
}

TEST(ScoreCount, ShowsOnlyExactFiguresAsWhole) {
    score::Score s;
    s.code_bytes = 2000;
    s.code_hit = 1999;
    s.data_bytes = 10;
    s.data_hit = 10;
    s.instructions = 2000;
    s.wrong_starts = 1;
    EXPECT_EQ(score::format_line("x", s), "x                code  99.9%  data 100.0%  wrong   0.1% (1/2000)");
}

TEST(ScoreTruth, FindsOverlapsGapsAndBytesNotLoaded) {
    score::Image im;
    for (uint32_t a = 0x100; a < 0x110; ++a) im.byte[a] = 0;
    EXPECT_EQ(score::coverage_faults(truth_of("0100 I 3\n0103 D 13\n"), im), "");
    std::string faults = score::coverage_faults(truth_of("0100 I 3\n0102 D 2\n0108 D 9\n"), im);
    EXPECT_NE(faults.find("0102: out of order or overlapping"), std::string::npos) << faults;
    EXPECT_NE(faults.find("0104: loaded byte without an item"), std::string::npos) << faults;
    EXPECT_NE(faults.find("0110: item of 0108 on a byte not loaded"), std::string::npos) << faults;

    score::Truth t;
    std::string error;
    EXPECT_FALSE(score::parse_truth("0100 X 3\n", t, error));
    EXPECT_FALSE(score::parse_truth("0100 I 0\n", t, error));
    EXPECT_FALSE(score::parse_truth("0100 I 3 extra\n", t, error));
}

} // namespace
