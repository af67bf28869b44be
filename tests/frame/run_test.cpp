// Whole runs: the console transcript, bad input, write failures.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <random>

#include "frame/context.h"
#include "frame/text.h"
#include "support/run.h"
#include "toy.h"

namespace {

using support::run_program;
using toy::Flavour;

// Builds the 0x108-byte image most of these runs share. Bytes 0 to 2 are 10 01 00, a jump to 0100h
// with the high byte first; ff pads up to 0ffh; the text and its closing zero fill 100h to 107h.
// The explicit length 3 is needed because the literal contains a zero byte, at which a plain C
// string would end.
std::string image_e() {
    std::string img("\x10\x01\x00", 3);
    img.append(0x100 - 3, '\xff');
    img += "Hello\r\n";
    img.push_back('\0');
    return img;
}

// The text range 100-107 has to match the tail of image_e(), so a longer string there needs a new
// range here and a new highest address in the transcripts.
const support::Files kFilesE = {{"prog.hex", support::to_hex(0, image_e())}, {"prog.ctl", "L 0000 START\nT 100-107\n"}};
// Has to stay equal to the banner that toy::description() sets.
const std::string kBanner = "\nTOY Test Disassembler V1.0\nA processor of the frame's tests\n";

// Gives the fifteen figures 1000 to f000. The callers write the first one, 0000, themselves
// because it follows a line feed and not a carriage return. The counter is wider than 16 bits, so
// it reaches 0x10000 and the loop ends.
std::string pass3_figures() {
    std::string s;
    for (unsigned a = 0x1000; a <= 0xF000; a += 0x1000) s += frame::strprintf("\rPass 3 %04x", a);
    return s;
}

// The ff bytes from 3 to 0ffh leave no trace in the listing: the jump sets bit 0x80 in last_attr,
// and filler behind it is dropped. The gap shows up as the second org. X0100 is a made-up label
// for the jump target, while START comes from the control file. The date is that of the fixed
// clock.
TEST(WholeRun, ListingShapeOfLabelJumpAndText) {
    auto r = run_program(toy::factory(), kFilesE, {"prog"});
    ASSERT_EQ(r.exit_code, 0) << r.console;
    EXPECT_EQ(r.file("prog.toy"),
              ";\n;  TOY V1.0 Disassembly of prog.hex\n;  4/7/2001 9:05\n;\n\torg\t0\n;\nSTART:\tjmp\tX0100\n;"
              "\n\torg\t100h\n;\nX0100:\tdb\t'Hello'\n\tdb\t0dh,0ah,0\n;\n\tend\n;\n\n");
}

// The highest location is 0107, the last byte loaded, since this flavour keeps the default rule.
// The control file has an L line but no S line, and the transcript accordingly has a heading for
// sorting labels and none for symbols.
TEST(WholeRun, ConsoleTranscript) {
    auto r = run_program(toy::factory(), kFilesE, {"prog"});
    EXPECT_EQ(r.console, kBanner +
                             "Initializing program spaces...\nreading prog.hex\n\r0100\rHighest location = 0107\n"
                             "\nReading control file   \r                        \rSorting labels   "
                             "Pass 1 0000\rPass 1 0100\rPass 1 - Reference search complete"
                             "\nPass 2 0000\rPass 2 0100\rPass 2 - Source generation complete"
                             "\nPass 3 0000" +
                             pass3_figures() + "\rPass 3 - Equate generation complete\nDone");
}

// Option 1 is a letter of this flavour's own, so it reaches ToyProcessor::option(), which prints
// the "toy option" line. The description turns off the initialising message, the loader's progress
// and the highest location, so none of them may appear. The blanked line comes even though there
// is no control file, unlike in the Pelk transcript.
TEST(WholeRun, ConsoleTranscriptWithDots) {
    std::string img(0x300, '\x02');
    auto r = run_program(toy::factory(Flavour::Mub), {{"prog.bin", img}}, {"prog", "1"});
    EXPECT_EQ(r.exit_code, 0);
    EXPECT_EQ(r.console, kBanner + "toy option\n\nreading prog.bin\n\r                        "
                                   "\rPass 1................\rPass 1 - Reference search complete"
                                   "\nPass 2................\rPass 2 - Source generation complete"
                                   "\nPass 3\rPass 3 - Equate generation complete\nDone");
}

// 0x100 bytes loaded at offset 100h fill 0100 to 01ff, and the NextAddress rule reports 0200, one
// past the last byte. The passes show the same figure.
TEST(WholeRun, PelkTranscriptShowsTheNextAddress) {
    auto r =
        run_program(toy::factory(Flavour::Pelk), {{"prog.bin", std::string(0x100, '\x02')}}, {"prog", "b", "x100"});
    EXPECT_EQ(r.console, kBanner +
                             "Initializing program spaces...\nreading prog.bin\n\r0200\rHighest location = 0200\n"
                             "Pass 1 0000\rPass 1 0200\rPass 1 - Reference search complete"
                             "\nPass 2 0000\rPass 2 0200\rPass 2 - Source generation complete"
                             "\nPass 3 0000" +
                             pass3_figures() + "\rPass 3 - Equate generation complete\nDone");
}

// Catches state that outlives a run, such as a static table or counter: the second run would then
// print or write something else.
TEST(WholeRun, TwiceInARowGivesTheSameResult) {
    auto a = run_program(toy::factory(), kFilesE, {"prog", "d"});
    auto b = run_program(toy::factory(), kFilesE, {"prog", "d"});
    EXPECT_EQ(a.console, b.console);
    EXPECT_EQ(a.file("prog.toy"), b.file("prog.toy"));
}

// The processor is made here and not by the factory because its record is read after the run. "12"
// means one Pass 1 walk followed by Pass 2, so this image needs no repeated walk.
TEST(WholeRun, PassOneWalksEveryTimeFromTheStart) {
    toy::ToyProcessor proc;
    run_program(proc, kFilesE, {"prog"});
    EXPECT_EQ(proc.passes, "12");
}

// One exit code serves for the three flavours. The name becomes part of the test's name, so it may
// hold only letters, digits and underscores and must be unique.
struct BadInputCase {
    const char* name;
    support::Files files;
    std::vector<std::string> args;
    int exit_code;
};

class BadInput : public ::testing::TestWithParam<BadInputCase> {};

// A run that succeeds has to leave a listing and end its console output with "Done" and no line
// feed. A run that fails must not leave a listing behind.
TEST_P(BadInput, EndsWithAMessageOrAListing) {
    const BadInputCase& c = GetParam();
    for (Flavour f : {Flavour::Vak, Flavour::Pelk, Flavour::Mub}) {
        auto r = run_program(toy::factory(f), c.files, c.args);
        EXPECT_EQ(r.exit_code, c.exit_code) << r.console;
        if (r.exit_code == 0) {
            EXPECT_TRUE(r.has("prog.toy"));
            EXPECT_EQ(r.console.substr(r.console.size() - 5), "\nDone");
        } else {
            EXPECT_FALSE(r.has("prog.toy"));
        }
    }
}

// The fixed seed makes the bytes the same in each run, so a failure can be repeated. The cast
// keeps the low eight bits of each number drawn.
std::string random_bytes(size_t n, unsigned seed) {
    std::mt19937 rng(seed);
    std::string s(n, '\0');
    for (char& c : s) c = static_cast<char>(rng());
    return s;
}

// truncated_hex promises 0x10 data bytes and brings three, which ends the run with code 2; a
// broken record behind a good one does not. long_names holds a jump to 6, a call to 4 and a return
// when words are high byte first, so the long labels are really used; its per cent signs would
// show a name taken as a format. absurd_control_lines has backward and whole-space ranges, huge
// numbers and lines without operands.
INSTANTIATE_TEST_SUITE_P(
    Files, BadInput,
    ::testing::Values(
        BadInputCase{"empty_hex", {{"prog.hex", ""}}, {"prog"}, 0},
        BadInputCase{"truncated_hex", {{"prog.hex", ":10000000010203"}}, {"prog"}, 2},
        BadInputCase{"truncated_after_a_record", {{"prog.hex", ":0100000030CF\n:1"}}, {"prog"}, 0},
        BadInputCase{"binary_as_hex", {{"prog.hex", random_bytes(5000, 1)}}, {"prog"}, 0},
        BadInputCase{"colon_junk", {{"prog.hex", ":\n::\n:0\n:00\n"}}, {"prog"}, 0},
        BadInputCase{"empty_binary", {{"prog.bin", ""}}, {"prog"}, 0},
        BadInputCase{"random_binary", {{"prog.bin", random_bytes(0x10000, 2)}}, {"prog"}, 0},
        BadInputCase{"binary_control_file",
                     {{"prog.bin", random_bytes(600, 3)}, {"prog.ctl", random_bytes(20000, 4)}},
                     {"prog"},
                     0},
        BadInputCase{"long_names",
                     {{"prog.bin", std::string("\x10\x00\x06\x20\x00\x04\x30", 7)},
                      {"prog.ctl", "L 0 " + std::string(3000, 'a') + "\nL 4 " + std::string(4000, 'b') + "\nS 30 " +
                                       std::string(5000, 'c') + "\nL 6 " + std::string(3000, '%') + "\n"}},
                     {"prog", "d"},
                     0},
        BadInputCase{"absurd_control_lines",
                     {{"prog.bin", std::string(64, '\x01')},
                      {"prog.ctl", "A 0+0\nW FFFF-0\nT 0-FFFF\nB FFFFFFFFFFFFFFFF+FFFFFFFFFF\nI 10\nL\nS\nA\n" +
                                       std::string(100000, 'x') + "\n" + std::string(3000, ';') + "\n\n\n"}},
                     {"prog"},
                     0}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(WholeRun, WriteFailureIsReported) {
    // The device accepts an open but fails writes as if the disk were full, which gives a write
    // error without filling a real disk. Systems that lack it skip the test.
    if (access("/dev/full", W_OK) != 0) GTEST_SKIP() << "no /dev/full";
    support::TempDir dir;
    dir.write("prog.bin", std::string(4000, '\x02'));
    // The link makes the run open its usual output name and still write to the device.
    ASSERT_EQ(symlink("/dev/full", (dir.path() + "/prog.toy").c_str()), 0);
    toy::ToyProcessor proc;
    frame::Console console;
    frame::RunOptions options;
    // The options keep a pointer to this variable, so it has to live until run() returns.
    std::tm clock = support::fixed_clock();
    options.clock = &clock;
    options.directory = dir.path();
    EXPECT_EQ(frame::run(proc, {"prog", "b"}, console, options), 2);
    // The failure is reported after Pass 3 has completed, and the message stands where "Done"
    // would be.
    const std::string tail = "\rPass 3 - Equate generation complete\n* Can't write file prog.toy *\n";
    const std::string& c = console.captured();
    // Must be an ASSERT: with a shorter console text the subtraction below would wrap around.
    ASSERT_GE(c.size(), tail.size());
    EXPECT_EQ(c.substr(c.size() - tail.size()), tail);
}

} // namespace
