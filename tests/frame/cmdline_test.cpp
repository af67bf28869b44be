// The command line: file names, option letters, usage text, opening the input.
#include <gtest/gtest.h>

#include "frame/passes.h"
#include "support/run.h"
#include "toy.h"

namespace {

using frame::RunContext;
using toy::Flavour;

// Holds copies, so the results stay usable after the context, console and processor of parse() are
// gone.
struct Parsed {
    bool go_on;
    frame::Settings s;
    std::string console;
};

// Reads only the command line, without opening any file. The processor and console are declared
// before the context that works with them, so they are destroyed after it.
Parsed parse(std::vector<std::string> args, Flavour flavour = Flavour::Vak) {
    toy::ToyProcessor proc(flavour);
    frame::Console console;
    RunContext ctx(proc, console);
    Parsed p;
    p.go_on = frame::read_command_line(ctx, args);
    p.s = ctx.settings;
    p.console = console.captured();
    return p;
}

struct SettingsCase {
    std::vector<std::string> args;
    std::string input;
    // 0 when no letter chose a format, 1 for h and 2 for b. The last letter wins: "hb" gives 2 and
    // "bh" gives 1.
    int mode;
    // Hex digits after x, cut to 16 bits: x12345 gives 0x2345. Digits are taken greedily, so the d
    // in x100d belongs to the number and does not switch on the comment option.
    unsigned offset;
    bool comment;
    bool ascii;
    // The letter s changes all three directives, and a changes the text directive alone. They act
    // in order, so "sa" ends with "ascii" for text, while in "as" the later s sets it back to
    // "defb".
    std::string byte_dir, word_dir, text_dir;
};

class CommandLineSettings : public ::testing::TestWithParam<SettingsCase> {};

TEST_P(CommandLineSettings, GiveTheseSettings) {
    const SettingsCase& c = GetParam();
    Parsed p = parse(c.args);
    // Stops here with the console text if the command line was refused, as the settings would mean
    // nothing then.
    ASSERT_TRUE(p.go_on) << p.console;
    EXPECT_EQ(p.s.input_name, c.input);
    EXPECT_EQ(p.s.input_mode, c.mode);
    EXPECT_EQ(p.s.load_offset, c.offset);
    EXPECT_EQ(p.s.opt_comment, c.comment);
    EXPECT_EQ(p.s.opt_ascii, c.ascii);
    EXPECT_EQ(p.s.byte_directive, c.byte_dir);
    EXPECT_EQ(p.s.word_directive, c.word_dir);
    EXPECT_EQ(p.s.text_directive, c.text_dir);
}

// Options may stand before or after the file name, with or without a sign, in either case, and
// several to an argument. Unknown letters are passed over, so "-prog2" after the name changes
// nothing. The extension is added even to a name that already has one: "prog.hex" becomes
// "prog.hex.hex".
INSTANTIATE_TEST_SUITE_P(
    Rules, CommandLineSettings,
    ::testing::Values(SettingsCase{{"prog"}, "prog.hex", 0, 0, false, false, "db", "dw", "db"},
                      SettingsCase{{"prog.hex"}, "prog.hex.hex", 0, 0, false, false, "db", "dw", "db"},
                      SettingsCase{{"prog", "b"}, "prog.bin", 2, 0, false, false, "db", "dw", "db"},
                      SettingsCase{{"prog", "hb"}, "prog.bin", 2, 0, false, false, "db", "dw", "db"},
                      SettingsCase{{"prog", "bh"}, "prog.hex", 1, 0, false, false, "db", "dw", "db"},
                      SettingsCase{{"-d", "prog", "x100"}, "prog.hex", 0, 0x100, true, false, "db", "dw", "db"},
                      SettingsCase{{"prog", "dx100"}, "prog.hex", 0, 0x100, true, false, "db", "dw", "db"},
                      SettingsCase{{"prog", "x100d"}, "prog.hex", 0, 0x100d, false, false, "db", "dw", "db"},
                      SettingsCase{{"prog", "x100", "d"}, "prog.hex", 0, 0x100, true, false, "db", "dw", "db"},
                      SettingsCase{{"prog", "x"}, "prog.hex", 0, 0, false, false, "db", "dw", "db"},
                      SettingsCase{{"prog", "x12345"}, "prog.hex", 0, 0x2345, false, false, "db", "dw", "db"},
                      SettingsCase{{"prog", "-X1fF"}, "prog.hex", 0, 0x1ff, false, false, "db", "dw", "db"},
                      SettingsCase{{"prog", "q"}, "prog.hex", 0, 0, false, false, "db", "dw", "db"},
                      SettingsCase{{"prog", "as"}, "prog.hex", 0, 0, false, true, "defb", "defw", "defb"},
                      SettingsCase{{"prog", "sa"}, "prog.hex", 0, 0, false, true, "defb", "defw", "ascii"},
                      SettingsCase{{"prog", "D"}, "prog.hex", 0, 0, true, false, "db", "dw", "db"},
                      SettingsCase{{"/b", "-d", "prog"}, "prog.bin", 2, 0, true, false, "db", "dw", "db"},
                      SettingsCase{{"-b-d", "prog"}, "prog.bin", 2, 0, true, false, "db", "dw", "db"},
                      SettingsCase{{"prog", "b-", "/"}, "prog.bin", 2, 0, false, false, "db", "dw", "db"},
                      SettingsCase{{"prog", "-prog2"}, "prog.hex", 0, 0, false, false, "db", "dw", "db"},
                      SettingsCase{{"prog", "zq"}, "prog.hex", 0, 0, false, false, "db", "dw", "db"}));

// An extension in the argument is kept, and the new one is added behind it.
TEST(CommandLine, OutputAndControlNamesFollowTheArgumentAsTyped) {
    Parsed p = parse({"dir/prog.x"});
    EXPECT_EQ(p.s.output_name, "dir/prog.x.toy");
    EXPECT_EQ(p.s.control_name, "dir/prog.x.ctl");
}

TEST(CommandLine, NamesOfAnyLength) {
    std::string base(5000, 'n');
    Parsed p = parse({base, "b"});
    EXPECT_EQ(p.s.input_name, base + ".bin");
    EXPECT_EQ(p.s.output_name, base + ".toy");
}

TEST(CommandLine, LettersOutsideTheDescriptionAreIgnoredOrGoToTheProcessor) {
    // The mub-like program knows 1, d, s, b, h: no a, no x.
    toy::ToyProcessor proc(Flavour::Mub);
    frame::Console console;
    RunContext ctx(proc, console);
    // In "-1axd" the 1 goes to the processor, a and x are skipped, and d is still read as an
    // option. Where x is known, the same d would be its hex digit. The second argument brings the
    // other 1 in options_seen.
    ASSERT_TRUE(frame::read_command_line(ctx, {"prog", "-1axd", "1"}));
    EXPECT_EQ(proc.options_seen, "11");
    EXPECT_FALSE(ctx.settings.opt_ascii);
    EXPECT_EQ(ctx.settings.load_offset, 0);
    EXPECT_TRUE(ctx.settings.opt_comment); // x is no letter here: the argument goes on
    EXPECT_EQ(console.captured(), "toy option\ntoy option\n");
}

// The complete console text, compared for equality, so it also proves that nothing is printed
// after the usage text.
const char kBannerAndUsage[] =
    "\nTOY Test Disassembler V1.0\nA processor of the frame's tests\n"
    "\nUsage: toy <filename> [options]\nOptions may be entered Unix style (-d) or DOS style (/b)\n"
    "\t-d include address and data in the comment field.\nExamples:\n\ttoy filename bd\n";

class Usage : public ::testing::TestWithParam<std::vector<std::string>> {};

// A valid input file is present in each case, so the absence of prog.toy shows that the run ends
// before any output is made.
TEST_P(Usage, PrintsTheUsageTextWithExitCodeZero) {
    auto r = support::run_program(toy::factory(), {{"prog.hex", ":00000001FF\n"}}, GetParam());
    EXPECT_EQ(r.exit_code, 0);
    EXPECT_EQ(r.console, kBannerAndUsage);
    EXPECT_FALSE(r.has("prog.toy"));
}

// Two ways lead to the usage text: a question mark among the options, on either side of the file
// name, or no file name at all. A lone "-d" counts as an option and not as a name.
INSTANTIATE_TEST_SUITE_P(Arguments, Usage,
                         ::testing::Values(std::vector<std::string>{}, std::vector<std::string>{"?"},
                                           std::vector<std::string>{"/?", "prog"}, std::vector<std::string>{"-?"},
                                           std::vector<std::string>{"-d", "?x", "prog"},
                                           std::vector<std::string>{"prog", "d?"},
                                           std::vector<std::string>{"prog", "-b", "/?"}, std::vector<std::string>{"-d"},
                                           std::vector<std::string>{"-d", "/b"}));

TEST(CommandLine, AQuestionMarkAfterTheFileNameAloneIsAFileName) {
    // With one argument no option is read: "?" inside it is part of the name.
    Parsed p = parse({"pr?g"});
    EXPECT_TRUE(p.go_on);
    EXPECT_EQ(p.s.input_name, "pr?g.hex");
}

// One run of the whole program: the files it finds, its arguments, and the exit code and message
// expected.
struct OpenCase {
    const char* name;
    support::Files files;
    std::vector<std::string> args;
    int exit_code;
    // Only a beginning: a successful run prints more after it, which is not compared here.
    std::string console_start; // after the banner
};

class OpenInput : public ::testing::TestWithParam<OpenCase> {};

TEST_P(OpenInput, FindsTheFileOrSaysWhy) {
    const OpenCase& c = GetParam();
    auto r = support::run_program(toy::factory(), c.files, c.args);
    EXPECT_EQ(r.exit_code, c.exit_code) << r.console;
    std::string banner = "\nTOY Test Disassembler V1.0\nA processor of the frame's tests\n";
    // This must hold before the next line, since substr throws when the console text is shorter
    // than the banner.
    ASSERT_EQ(r.console.compare(0, banner.size(), banner), 0);
    EXPECT_EQ(r.console.substr(banner.size(), c.console_start.size()), c.console_start);
}

// Without a letter the .hex file is tried first and the .bin file second, and the error names
// both. With b or h only that one file is tried, even if the other exists. The last name is full
// of printf conversions and must come out unchanged, so it may not be used as a format string.
INSTANTIATE_TEST_SUITE_P(
    Modes, OpenInput,
    ::testing::Values(
        OpenCase{"hex_first",
                 {{"prog.hex", ":00000001FF\n"}, {"prog.bin", "x"}},
                 {"prog"},
                 0,
                 "Initializing program spaces...\nreading prog.hex\n"},
        OpenCase{
            "bin_when_no_hex", {{"prog.bin", "x"}}, {"prog"}, 0, "Initializing program spaces...\nreading prog.bin\n"},
        OpenCase{"neither", {}, {"prog"}, 2, "* Can't open either 'prog.hex' nor 'prog.bin' *\n"},
        OpenCase{"forced_bin_missing",
                 {{"prog.hex", ":00000001FF\n"}},
                 {"prog", "b"},
                 2,
                 "* Can't open file 'prog.bin' *\n"},
        OpenCase{"forced_hex_missing", {{"prog.bin", "x"}}, {"prog", "h"}, 2, "* Can't open file 'prog.hex' *\n"},
        OpenCase{"printf_characters", {}, {"%s%d%n"}, 2, "* Can't open either '%s%d%n.hex' nor '%s%d%n.bin' *\n"}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
