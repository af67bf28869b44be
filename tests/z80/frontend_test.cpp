// pelk's own values on the frame: banner and usage, the highest location, the
// control codes it knows, low-byte-first words, byte lines with '+80h' values,
// lower-case equates without colons and the ';;' closing line.
#include <gtest/gtest.h>

#include "pelk_run.h"

using namespace z80test;

namespace {

// A plain search, so the tests put line ends and tabs into the part they look for to tie it to a
// whole line or field.
bool has(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

} // namespace

// The listing of a jump to 0x0100 over ff filler to ld a,5 and ret, byte for byte.
TEST(Z80FrontEnd, ListingShape) {
    Image image;
    image.put(0x0000, {0xC3, 0x00, 0x01});
    // These 253 bytes must leave no line of their own in the listing, only a new org at 100h.
    for (uint32_t a = 3; a < 0x100; ++a) image.put(a, {0xFF});
    image.put(0x0100, {0x3E, 0x05, 0xC9});
    Job job;
    job.hex = image.hex();
    RunResult r = run_pelk(job);
    ASSERT_EQ(r.code, 0) << r.console;
    // The date line is compared as well, so the run must work with a fixed clock.
    EXPECT_EQ(r.listing, ";\n"
                         ";  Z80 Disassembly of prog.hex\n"
                         ";  4/7/2001 9:05\n"
                         ";\n"
                         "\torg\t0\n"
                         ";\n"
                         "\tjp\tX0100\n"
                         ";\n"
                         "\torg\t100h\n"
                         ";\n"
                         "X0100:\tld\ta,5\n"
                         "\tret\n"
                         ";;\n"
                         "\tend\n"
                         ";\n"
                         "\n");
    EXPECT_TRUE(has(r.console, "\nreading prog.hex\n"));
    // Despite its wording, the message gives the address behind the last byte: three bytes from
    // 0100h end at 0102h, so 0103 is printed.
    EXPECT_TRUE(has(r.console, "\rHighest location = 0103\n"));
    EXPECT_TRUE(has(r.console, "Pass 1 0000\rPass 1 0100\rPass 1 - Reference search complete"));
    EXPECT_TRUE(r.console.ends_with("\nDone"));
}

TEST(Z80FrontEnd, NoArgumentPrintsBannerAndUsage) {
    Job job;
    job.args = {};
    RunResult r = run_pelk(job);
    // Showing the usage counts as success; a missing input file, tested further down, ends with
    // code 2.
    EXPECT_EQ(r.code, 0);
    EXPECT_FALSE(r.listing_written);
    EXPECT_TRUE(r.console.starts_with("\nPELK Z80 Disassembler V 2.0\n"));
    EXPECT_TRUE(has(r.console, "\n\n"
                               "Usage: pelk file [options]\n"
                               "Options may be entered Unix style (-d) or DOS style (/b)\n"
                               "\t-d include address and data in comment field.\n"
                               "\t-x add hexadecimal offset to program addresses.\n"
                               "\t-s change 'db' and 'dw' to 'defb' and 'defw'.\n"
                               "\t-b force .bin extension on input file.\n"
                               "\t-h force .hex extension on input file.\n"
                               "\t   If neither 'b' nor 'h' is specified, PELK will first search\n"
                               "\t   for a .hex file, and if not found, then a .bin file.\n"
                               "\n"
                               "Options may be entered in a freeform fashion as long as a dash (-) or\n"
                               "a slash (/) preceeds any option that preceeds the filename.\n"
                               "Examples:\n"
                               "\tpelk filename bd\n"
                               "\tpelk -d filename b\n"
                               "\tpelk /b -d filename\n"));
}

TEST(Z80FrontEnd, UsageOnQuestionMark) {
    // The question mark is tried as an option before the file name and among the letters after it.
    // The image is valid, so a missing listing can only be due to the question mark.
    for (auto args : {std::vector<std::string>{"/?", "prog"}, {"prog", "d?"}}) {
        Job job;
        job.bin = std::vector<uint8_t>{0xC9};
        job.args = args;
        RunResult r = run_pelk(job);
        EXPECT_EQ(r.code, 0);
        EXPECT_FALSE(r.listing_written);
        EXPECT_TRUE(has(r.console, "\nUsage: pelk file [options]\n"));
    }
}

TEST(Z80FrontEnd, FileNamesAndMissingInput) {
    // Neither bin nor hex is set, so both names are tried and both appear in the message. The same
    // job then runs again with only a bin.
    Job job;
    RunResult r = run_pelk(job);
    EXPECT_EQ(r.code, 2);
    EXPECT_TRUE(has(r.console, "* Can't open either 'prog.hex' nor 'prog.bin' *\n"));

    job.bin = std::vector<uint8_t>{0xC9};
    r = run_pelk(job);
    EXPECT_EQ(r.code, 0);
    EXPECT_TRUE(r.listing_written); // prog.z80
    EXPECT_TRUE(has(r.listing, ";  Z80 Disassembly of prog.bin\n"));
}

struct HighestCase {
    const char* name;
    bool hex;
    // Where the test puts the bytes in its image; an x option in options moves the program on top
    // of that.
    uint32_t origin;
    uint32_t size;
    std::vector<std::string> options;
    const char* printed;
    // first and last are set or null together. Null means that no byte is loaded, and the test
    // then requires a listing without any ret.
    const char* first; // -d comment of the first and last address walked, or null
    const char* last;
    const char* beyond; // an address the walk must not reach
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// HighestCase.
void PrintTo(const HighestCase& c, std::ostream* os) { *os << c.name; }

class Z80Highest : public ::testing::TestWithParam<HighestCase> {};

// Images of ret instructions: every address walked has a line of its own.
TEST_P(Z80Highest, PrintsTheNextAddressAndWalksTheLoadedBytes) {
    const HighestCase& c = GetParam();
    Image image;
    // ret is one byte long, so no address is hidden inside a longer instruction and each one can
    // be looked up by its comment.
    for (uint32_t k = 0; k < c.size; ++k) image.put(c.origin + k, {0xC9});
    Job job;
    // The d option writes the address into each line's comment, which first, last and beyond are
    // compared with.
    job.args = {"prog", "d"};
    for (const auto& o : c.options) job.args.push_back(o);
    if (c.hex) job.hex = image.hex();
    else job.bin = image.binary();
    RunResult r = run_pelk(job);
    ASSERT_EQ(r.code, 0) << r.console;
    EXPECT_TRUE(has(r.console, std::string("\rHighest location = ") + c.printed + "\n")) << r.console;
    if (c.first) {
        EXPECT_TRUE(has(r.listing, c.first));
        EXPECT_TRUE(has(r.listing, c.last));
    } else {
        EXPECT_FALSE(has(r.listing, "ret"));
    }
    // Null where no address is left to test, as when the image is empty or fills the whole space.
    if (c.beyond) {
        EXPECT_FALSE(has(r.listing, c.beyond));
    }
}

// With offset 100h and 100h bytes the last is at 01ffh and 0200 is printed. When the next address
// would be 10000h or more, ffff is printed instead: fff8h + 10 = 10002h. An empty image prints
// ffff without an offset, but the offset itself when there is one.
const HighestCase highest_cases[] = {
    {"hex_to_0fff", true, 0x0000, 0x1000, {}, "1000", "; 0000 ", "; 0fff ", "; 1000 "},
    {"bin_with_offset", false, 0, 0x100, {"b", "x100"}, "0200", "; 0100 ", "; 01ff ", "; 0200 "},
    {"empty_bin", false, 0, 0, {"b"}, "ffff", nullptr, nullptr, nullptr},
    {"empty_bin_with_offset", false, 0, 0, {"b", "x100"}, "0100", nullptr, nullptr, nullptr},
    {"full_space", false, 0, 0x10000, {"b"}, "ffff", "; 0000 ", "; ffff ", nullptr},
    // An image that runs on past 0xffff is walked up to there; the byte that wraps
    // to 0 lies below the offset.
    {"bin_past_the_top", false, 0, 3, {"b", "xfffe"}, "ffff", "; fffe ", "; ffff ", "; 0000 "},
    {"hex_past_the_top", true, 0, 10, {"xfff8"}, "ffff", "; fff8 ", "; ffff ", "; 0000 "},
};

// The case names become part of the test names, so they must be unique and hold only letters,
// digits and underscores.
INSTANTIATE_TEST_SUITE_P(Cases, Z80Highest, ::testing::ValuesIn(highest_cases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(Z80FrontEnd, JumpJustPastTheLastByteGetsAnEquate) {
    Job job;
    // The image covers 0 to 2 and the jump goes to 3, the first address without a byte to carry a
    // label.
    job.bin = std::vector<uint8_t>{0xC3, 0x03, 0x00};
    RunResult r = run_pelk(job);
    ASSERT_EQ(r.code, 0);
    EXPECT_TRUE(has(r.listing, "\n\tjp\tX0003\n;\n"
                               ";\tmiscellaneous equates\n;\n"
                               ";  these are addresses referenced in the code but\n"
                               ";  which are in the middle of a multibyte instruction\n"
                               ";  or are addresses outside the initialized space\n;\n"
                               "X0003\tequ\t3\n;\n\tend\n;\n\n"))
        << r.listing;
}

TEST(Z80FrontEnd, LabelNamesMustBeginWithALetter) {
    // 201h bytes make 0200h the last address, so both labelled addresses lie inside the image on
    // an instruction of their own.
    std::vector<uint8_t> image(0x201, 0xC9);
    Job job;
    job.bin = image;
    // A refused name does not remove the label: both addresses still get one, made from the
    // address as X0200 and X0100.
    job.ctl = "L 200 _start\nL 100 9lives\n";
    RunResult r = run_pelk(job);
    ASSERT_EQ(r.code, 0);
    EXPECT_TRUE(has(r.listing, "\nX0200:\tret\n"));
    EXPECT_FALSE(has(r.listing, "_start"));
    EXPECT_TRUE(has(r.listing, "\nX0100:\tret\n"));
    EXPECT_FALSE(has(r.listing, "9lives"));
    // The same address with a name that begins with a letter, to show that the name alone was
    // refused before.
    job.ctl = "L 200 start\n";
    r = run_pelk(job);
    EXPECT_TRUE(has(r.listing, "\nstart:\tret\n"));
}

// F, K, M and R are codes of the 8051 program; pelk prints the line with its line
// end and goes on.
TEST(Z80FrontEnd, ProcessorCodesOfOtherProgramsAreUnknown) {
    Job job;
    job.bin = std::vector<uint8_t>{0x3E, 0x90, 0xC9};
    // The S line comes last on purpose: sym in the listing shows that the four unknown lines
    // before it did not stop the reading of the file.
    job.ctl = "F 90 port1\nK 90 bit0\nM 10 flag\nR 10 reg\nS 90 sym\n";
    RunResult r = run_pelk(job);
    ASSERT_EQ(r.code, 0) << r.console;
    // The quoted line still has its own line end, so the closing quote stands at the start of the
    // next console line. 46h is the code of the letter F.
    EXPECT_TRUE(has(r.console, "\rUnknown control code: 0x46 in 'F 90 port1\n'\n")) << r.console;
    EXPECT_TRUE(has(r.console, "\rUnknown control code: 0x4b in 'K 90 bit0\n'\n"));
    EXPECT_TRUE(has(r.console, "\rUnknown control code: 0x4d in 'M 10 flag\n'\n"));
    EXPECT_TRUE(has(r.console, "\rUnknown control code: 0x52 in 'R 10 reg\n'\n"));
    EXPECT_TRUE(has(r.listing, "\n\tld\ta,sym\n"));
}

TEST(Z80FrontEnd, WordsAndAddressTablesAreLowByteFirst) {
    Image image;
    image.put(0x0100, {0x34, 0x02, 0x78, 0x05, 0x34, 0x02});
    Job job;
    job.bin = image.binary();
    job.args = {"prog", "x100"};
    // Both ranges meet the bytes 34 02: as part of an address table they give the name X0234, as a
    // plain word the number 234h. The bytes 78 05 make 578h, which has a name from the control
    // file.
    job.ctl = "A 100-103\nW 104\nL 578 there\n";
    RunResult r = run_pelk(job);
    ASSERT_EQ(r.code, 0) << r.console;
    EXPECT_TRUE(has(r.listing, "\n\tdw\tX0234\n\tdw\tthere\n;\n\tdw\t234h\n;")) << r.listing;
    // Neither address lies in the six bytes from 0100h, so both names have to be defined by
    // equates.
    EXPECT_TRUE(has(r.listing, "\nX0234\tequ\t234h"));
    EXPECT_TRUE(has(r.listing, "\nthere\tequ\t578h"));
}

TEST(Z80FrontEnd, AsciiOptionWritesNoMacro) {
    Job job;
    job.bin = std::vector<uint8_t>{'H', 'i', 0xC9};
    // The range includes its last address, so the text is the two bytes at 0 and 1 and the label
    // falls on the ret at 2.
    job.ctl = "T 0-1\nL 2 done\n";
    job.args = {"prog", "a"};
    RunResult r = run_pelk(job);
    ASSERT_EQ(r.code, 0);
    EXPECT_TRUE(has(r.listing, "\n\tascii\t'Hi'\n;\ndone:\tret")) << r.listing;
    EXPECT_FALSE(has(r.listing, "macro"));
}

// A byte of a text region with bit 7 set counts four values of a line's eight.
TEST(Z80FrontEnd, HighCharactersFillAByteLineInTwo) {
    Job job;
    job.bin = std::vector<uint8_t>{0xC1, 0xC2, 0x0D, 'A'};
    job.ctl = "T 0-3\n";
    RunResult r = run_pelk(job);
    ASSERT_EQ(r.code, 0);
    // C1h is 41h + 80h, written 'A'+80h. Two such bytes count 2 * 4 = 8 and fill the first line.
    EXPECT_TRUE(has(r.listing, "\n\tdb\t'A'+80h,'B'+80h\n\tdb\t0dh\n\tdb\t'A'\n")) << r.listing;

    // The comment of the full line shows both characters; that of the block's end
    // leaves out bytes still taken as text.
    job.bin = std::vector<uint8_t>{0xC1, 0xC2, 0x0D, 0xC3, 'A'};
    job.ctl = "T 0-4\n";
    job.args = {"prog", "d"};
    r = run_pelk(job);
    ASSERT_EQ(r.code, 0);
    // The 0dh counts one and the C3h four, so both fit on the second line. Its comment shows 0dh
    // as a dot and has nothing for the C3h.
    EXPECT_TRUE(has(r.listing, "\n\tdb\t'A'+80h,'B'+80h\t\t\t\t; 0000 AB\n\tdb\t0dh,'C'+80h\t\t\t\t; 0002 .\n"))
        << r.listing;
}

TEST(Z80FrontEnd, LabelAndSymbolEquatesAreLowerCaseWithoutColons) {
    Job job;
    // ld hl,1234h; jp START (the middle of ld hl); ld a,five
    job.bin = std::vector<uint8_t>{0x21, 0x34, 0x12, 0xC3, 0x01, 0x00, 0x3E, 0x05, 0xC9};
    // Address 1 is inside the three-byte ld hl at 0, so START cannot stand in front of a line and
    // needs an equate. The operand of ld a is 5 and becomes five; no operand is 6.
    job.ctl = "L 1 START\nS 5 five\nS 6 unused\n";
    RunResult r = run_pelk(job);
    ASSERT_EQ(r.code, 0) << r.console;
    EXPECT_TRUE(has(r.listing, "\n\tjp\tSTART\n"));
    EXPECT_TRUE(has(r.listing, "\n;\tlabel equates\n;\n"
                               ";  these are labels in the control file that reference\n"
                               ";  the middle of a multibyte instruction or reference\n"
                               ";  an address outside the initialized space\n;\n"
                               "START\tequ\t1\n"
                               ";\n;\tsymbol equates\n;\n"
                               ";  these are symbols from the control\n"
                               ";  file that are referenced in the code\n;\n"
                               "five\tequ\t5\n"))
        << r.listing;
    // A symbol that no instruction uses gets no equate.
    EXPECT_FALSE(has(r.listing, "unused"));
    EXPECT_FALSE(has(r.listing, ":\tequ"));
}

// The closing line: ";;" after a separator line, a ";" line of its own after an
// instruction that falls through.
TEST(Z80FrontEnd, ClosingLines) {
    // The same two instructions in either order: the listing ends once with a ret, which does not
    // fall through, and once with a load that does.
    Job job;
    job.bin = std::vector<uint8_t>{0x3E, 0x05, 0xC9};
    EXPECT_TRUE(run_pelk(job).listing.ends_with("\n\tret\n;;\n\tend\n;\n\n"));
    job.bin = std::vector<uint8_t>{0xC9, 0x3E, 0x05};
    EXPECT_TRUE(run_pelk(job).listing.ends_with("\n\tld\ta,5\n;\n\tend\n;\n\n"));
}

#ifdef PELK_EXAMPLES_DIR
// The bundled example's listing, the date line aside.
TEST(Z80FrontEnd, BundledExampleListing) {
    Job job;
    // base and the file argument must agree, since base names the job's files and the argument is
    // what pelk is asked to open.
    job.base = "monitor";
    job.args = {"monitor"};
    // The path is joined to the macro as adjacent literals, so PELK_EXAMPLES_DIR must be defined
    // as a string literal.
    std::string bin = read_file(PELK_EXAMPLES_DIR "/monitor.bin");
    job.bin = std::vector<uint8_t>(bin.begin(), bin.end());
    job.ctl = read_file(PELK_EXAMPLES_DIR "/monitor.ctl");
    RunResult r = run_pelk(job);
    ASSERT_EQ(r.code, 0) << r.console;
    std::vector<std::string> got = split_lines(r.listing);
    std::vector<std::string> expect = split_lines(read_file(PELK_EXAMPLES_DIR "/monitor.z80"));
    // The third line of both listings is read and overwritten below, so both must be known to have
    // it.
    ASSERT_GT(got.size(), 3u);
    ASSERT_GT(expect.size(), 3u);
    EXPECT_EQ(got[2], ";  4/7/2001 9:05");
    // The run's own date has just been checked; giving both the same text leaves every other line
    // to be compared exactly.
    got[2] = expect[2] = "(date)";
    EXPECT_EQ(got, expect);
}
#endif
