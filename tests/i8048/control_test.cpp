// mub's control file: range check, A beyond the space, L names, its own R.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "mub_run.h"

namespace {

using i8048_test::MubRun;
using i8048_test::RunResult;

bool has(const std::string& s, const std::string& part) { return s.find(part) != std::string::npos; }

// The image fills the space from 0 to fffh, so a mark that slipped through would change the end of
// the listing. A refused line is not fatal: the run still ends with code 0.
TEST(MubControl, AddressesBeyondTheSpaceAreRefused) {
    struct Case {
        const char* line;
        const char* message;
    };
    // The message shows the start and the end of the range, with 0 for the end when none was
    // given. FFF+2 covers fffh and 1000h; it is refused although its start is inside the space.
    for (const Case& c : {Case{"T 1000\n", "\rinvalid address specified: 1000, 0\n"},
                          Case{"T FFF+2\n", "\rinvalid address specified: fff, 1000\n"},
                          Case{"L 1234 zone\n", "\rinvalid address specified: 1234, 0\n"}}) {
        MubRun r;
        RunResult res = r.run_bin(std::vector<uint8_t>(0x1000, 0x27), c.line);
        EXPECT_EQ(res.exit_code, 0);
        EXPECT_TRUE(has(res.console, c.message)) << c.line << res.console;
        // Nothing was marked: the last byte is still code, and no name was added.
        EXPECT_TRUE(has(res.listing, "\n\tclr\ta\n;\n\tend")) << c.line;
        EXPECT_FALSE(has(res.listing, "zone")) << c.line;
    }
}

// The word 12 34 is read high byte first as 1234h, which is above fffh. It is written as a number,
// and no label X1234 may be made for it.
TEST(MubControl, TableEntryBeyondTheSpaceBecomesWordData) {
    MubRun r;
    r.write_file("prog.hex", ":02010000123487\n:00000001FF\n");
    r.write_file("prog.ctl", "A 100-101\n");
    RunResult res = r.run({});
    EXPECT_TRUE(has(res.listing, "\n\torg\t100h\n;\n\tdw\t1234h\n;")) << res.listing;
    EXPECT_FALSE(has(res.listing, "X1234")) << res.listing;
}

// The word at 0 is 0002, inside the space, so the table entry is written as a name and the return
// at 2 gets the matching label.
TEST(MubControl, TableEntryInsideTheSpaceMarksItsTarget) {
    MubRun r;
    RunResult res = r.run_bin({0x00, 0x02, 0x83}, "A 0-1\n");
    EXPECT_TRUE(has(res.listing, "\n\tdw\tX0002\n;\nX0002:\tret")) << res.listing;
}

// The jump at 0 goes to 2 in both halves. A refused name leaves the generated X0002 in place, so
// the listing stays consistent; an accepted one replaces it in the jump and at the label.
TEST(MubControl, LabelNamesMustStartAlphanumeric) {
    {
        MubRun r;
        RunResult res = r.run_bin({0x04, 0x02, 0x83}, "L 2 _start\n");
        EXPECT_TRUE(has(res.listing, "\n\tjmp\tX0002\n;\nX0002:\tret")) << res.listing;
        EXPECT_FALSE(has(res.listing, "_start")) << res.listing;
    }
    {
        MubRun r;
        RunResult res = r.run_bin({0x04, 0x02, 0x83}, "L 2 start\n");
        EXPECT_TRUE(has(res.listing, "\n\tjmp\tstart\n;\nstart:\tret")) << res.listing;
    }
}

// An accepted register line changes nothing in the listing, which is why the run without a control
// file serves as the reference for both cases.
TEST(MubControl, RegisterLines) {
    MubRun plain;
    RunResult without = plain.run_bin({0x27, 0x83});
    MubRun r;
    RunResult accepted = r.run_bin({0x27, 0x83}, "R 3 count\n");
    EXPECT_FALSE(has(accepted.console, "Invalid register")) << accepted.console;
    EXPECT_EQ(accepted.listing, without.listing);

    RunResult refused = r.run_bin({0x27, 0x83}, "R 20 count\n");
    // The number is read as hex, and the quoted line still includes its own line feed, so the
    // closing quote falls on the next console line.
    EXPECT_TRUE(has(refused.console, "\rInvalid register address: 0x20 in 'R 20 count\n'\n")) << refused.console;
    EXPECT_EQ(refused.listing, without.listing);
}

// D and F are not codes of this program, whatever they mean elsewhere in the frame. The last line
// checks that a byte above 7f is printed as 0xe9 and not sign-extended to a longer number.
TEST(MubControl, UnknownCodeMessage) {
    MubRun r;
    RunResult res = r.run_bin({0x27}, "D 0200\nF 80 name\n\xe9 1\n");
    EXPECT_TRUE(has(res.console, "\nUnknown control code: 0x44 in 'D 0200\n'\n")) << res.console;
    EXPECT_TRUE(has(res.console, "\nUnknown control code: 0x46 in 'F 80 name\n'\n")) << res.console;
    EXPECT_TRUE(has(res.console, "\nUnknown control code: 0xe9 in '\xe9 1\n'\n")) << res.console;
}

// The L and S lines put an entry in both tables, so both sorting headings appear, and the line is
// blanked after the reading and after each sort. The 1200 comment lines give a spinner plenty of
// input to turn on; a backspace in the console would reveal one.
TEST(MubControl, NoSpinnerAndClearedLine) {
    const std::string blanks = "\r" + std::string(24, ' ');
    MubRun r;
    std::string ctl;
    for (int i = 0; i < 1200; ++i) ctl += "; comment\n";
    ctl += "L 0 begin\nS 27 value\n";
    RunResult res = r.run_bin({0x27}, ctl);
    EXPECT_TRUE(has(res.console, "\nReading control file   " + blanks + "\rSorting labels   " + blanks +
                                     "\rSorting symbols   " + blanks + "\rPass 1"))
        << res.console;
    EXPECT_FALSE(has(res.console, "\b")) << res.console;
}

} // namespace
