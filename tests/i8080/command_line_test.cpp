// The command line: base name first, then letters scanned freely.
#include <gtest/gtest.h>

#include "i8080/rix.h"
#include "support.h"

namespace {

// One argument list, base name included, with the settings the scan must produce from it.
struct Spelling {
    std::vector<std::string> args;
    bool binary, comment;
    unsigned offset;
};

TEST(CommandLine, SpellingsOfTheOptions) {
    // Letters may share an argument or stand alone, and unknown ones such as q and z are skipped.
    // An x takes the hex digits after it: 12345 is cut to 2345, no digit at all gives 0, and a
    // second x replaces the first.
    const Spelling cases[] = {
        {{"p", "-bdx100"}, true, true, 0x100},
        {{"p", "b", "d", "x100"}, true, true, 0x100},
        {{"p", "x100", "b", "d"}, true, true, 0x100},
        {{"p", "-d", "-b", "x100"}, true, true, 0x100},
        {{"p", "/D", "/B", "X100"}, true, true, 0x100},
        {{"p", "db"}, true, true, 0},
        {{"p", "d b"}, true, true, 0},
        {{"p", "x100d"}, false, false, 0x100D}, // d after x is a hex digit
        {{"p", "x100-d"}, false, false, 0x100}, // the rest of the argument is ignored
        {{"p", "x"}, false, false, 0},
        {{"p", "xg"}, false, false, 0},
        {{"p", "x12345"}, false, false, 0x2345}, // kept to 16 bits
        {{"p", "xAbC"}, false, false, 0xABC},
        {{"p", "x10", "x20"}, false, false, 0x20},
        {{"p", "qz-/"}, false, false, 0},
        {{"p"}, false, false, 0},
    };
    for (const Spelling& c : cases) {
        std::string shown;
        // The quotes keep the single argument 'd b' apart from the two arguments 'd' 'b' in a
        // failure message.
        for (const auto& a : c.args) shown += "'" + a + "' ";
        SCOPED_TRACE(shown);
        const auto s = i8080::scan_command_line(c.args);
        // This has to stop the test, since the lines below dereference the optional.
        ASSERT_TRUE(s.has_value());
        EXPECT_EQ(s->opt_binary, c.binary);
        EXPECT_EQ(s->opt_comment, c.comment);
        EXPECT_EQ(s->x_offset, c.offset);
        EXPECT_EQ(s->input_path, c.binary ? "p.bin" : "p.hex");
        EXPECT_EQ(s->output_path, "p.rix");
    }
}

TEST(CommandLine, FirstArgumentIsAlwaysTheBaseName) {
    // The d belongs to the name here and must not switch comments on, while the b after it is
    // still scanned and selects .bin.
    const auto s = i8080::scan_command_line({"-d", "b"});
    ASSERT_TRUE(s.has_value());
    EXPECT_EQ(s->input_path, "-d.bin");
    EXPECT_EQ(s->output_path, "-d.rix");
    EXPECT_FALSE(s->opt_comment);

    const auto dotted = i8080::scan_command_line({"prog.hex"});
    EXPECT_EQ(dotted->input_path, "prog.hex.hex"); // the extension is always appended
}

TEST(CommandLine, NoArgumentGivesUsage) { EXPECT_FALSE(i8080::scan_command_line({}).has_value()); }

// The three spellings shown by the usage text give the same run.
TEST(CommandLine, SpellingsGiveTheSameListing) {
    rix_test::TempDir dir;
    // Loaded at 0100, the bytes c3 00 01 are a jump to 0100, low byte first, so the instruction
    // refers to its own label. In the character column c3 appears as C, which is 43, the same code
    // without its top bit.
    dir.write("p.bin", rix_test::bytes({0xC3, 0x00, 0x01, 0x00, 0x3E, 0x41, 0xC9}));
    std::optional<std::string> first;
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"p", "-bdx100"}, {"p", "b", "d", "x100"}, {"p", "x100", "b", "d"}}) {
        const auto r = rix_test::run_rix(dir, args);
        ASSERT_EQ(r.code, 0);
        ASSERT_TRUE(r.listing.has_value());
        EXPECT_NE(r.listing->find("X0100:\tjmp\tX0100\t\t; 0100  c3 00 01\tC.."), std::string::npos);
        if (!first) first = r.listing;
        EXPECT_EQ(r.listing, first);
    }
}

// A run object can be used again: nothing of the first run leaks into the second.
TEST(CommandLine, SecondRunInTheSameObject) {
    rix_test::TempDir dir;
    // The first run leaves plenty to leak: option d, a reference to 2000 and three bytes behind
    // address 0. The exact comparison below would show a stray equate, a comment column or extra
    // instructions after the ret.
    dir.write("a.hex", rix_test::hex_file({{0, {0xCD, 0x00, 0x20, 0xC9}}}));
    dir.write("b.hex", rix_test::hex_file({{0, {0xC9}}}));
    std::ostringstream console;
    i8080::Rix rix(console, dir.path());
    ASSERT_EQ(rix.run({"a", "d"}), 0);
    ASSERT_EQ(rix.run({"b"}), 0);
    EXPECT_EQ(dir.read("b.rix"), ";\n;  8080/8085 Disassembly of b.hex\n;\n\torg\t0\n;\n\tret\n;\n;\n\tend\n;\n\n");
}

} // namespace
