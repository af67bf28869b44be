// Input the program must survive: broken records, binary junk, huge names, files that
// cannot be read or written. Every such run ends with a message and an exit code.
#include <gtest/gtest.h>

#include <random>

#include "support.h"

namespace {

namespace fs = std::filesystem;

// The bad line follows a valid record at 0100, so the reader has already accepted data when it
// meets the fault. Exit code 2, the echoed line and the absent listing show that this partial load
// is not disassembled.
TEST(BadInput, InvalidRecordsAreRejectedBeforeAnythingIsWritten) {
    struct Bad {
        const char* what;
        std::string line;
    };
    // The count in the first two digits is what makes the short lines bad: 10 promises sixteen
    // data bytes and three follow, 03 promises three and two follow. The first case has no
    // newline, so the console text must end without one too.
    const Bad cases[] = {
        {"data field cut short", ":10000000C30001"},    {"line ends inside the data", ":03000000C300\n"},
        {"non-hex data digit", ":03000000C3G00139\n"},  {"blank inside the data", ":03000000C3 00139\n"},
        {"CR where data should be", ":02000000C3\r\n"},
    };
    for (const Bad& c : cases) {
        SCOPED_TRACE(c.what);
        rix_test::TempDir dir;
        dir.write("p.hex", rix_test::hex_record(0x100, {0x76}) + c.line);
        const auto r = rix_test::run_rix(dir, {"p"});
        EXPECT_EQ(r.code, 2);
        EXPECT_TRUE(r.console.ends_with("\ninvalid data in " + c.line)) << r.console;
        EXPECT_FALSE(r.listing.has_value());
    }
}

TEST(BadInput, MissingInputNamesThePath) {
    rix_test::TempDir dir;
    dir.write("p.hex", ":00000001FF\n"); // there, but b asks for p.bin
    const auto r = rix_test::run_rix(dir, {"p", "b"});
    EXPECT_EQ(r.code, 2);
    EXPECT_TRUE(r.console.ends_with("* Source file 'p.bin' not found *\n")) << r.console;
    // A missing file has to be noticed before the run gets as far as printing this word.
    EXPECT_EQ(r.console.find("Initializing"), std::string::npos);
}

TEST(BadInput, UnreadableInput) {
    rix_test::TempDir dir;
    // A directory of that name exists, so the expected answer is "Can't read" and not "not found".
    fs::create_directory(dir.path() / "p.hex");
    const auto r = rix_test::run_rix(dir, {"p"});
    EXPECT_EQ(r.code, 2);
    EXPECT_TRUE(r.console.ends_with("reading p.hex\n\n* Can't read file p.hex *\n")) << r.console;
    EXPECT_FALSE(r.listing.has_value());
}

TEST(BadInput, OutputCannotBeCreated) {
    rix_test::TempDir dir;
    dir.write("p.hex", rix_test::hex_file({{0, {0xC9}}}));
    // A directory holding the output name makes the open fail whatever rights the user has, which
    // a read-only file would not do for root.
    fs::create_directory(dir.path() / "p.rix");
    const auto r = rix_test::run_rix(dir, {"p"});
    EXPECT_EQ(r.code, 2);
    EXPECT_TRUE(r.console.ends_with("\nPass 2 0000* Can't open file p.rix *")) << r.console;
}

TEST(BadInput, OutputCannotBeWritten) {
    if (!fs::exists("/dev/full")) GTEST_SKIP() << "no /dev/full";
    rix_test::TempDir dir;
    dir.write("p.hex", rix_test::hex_file({{0, {0xC9}}}));
    // Opening the link succeeds but writes to /dev/full fail for lack of space. This reaches the
    // write error, which a directory in the same place would hide behind the open error.
    fs::create_symlink("/dev/full", dir.path() / "p.rix");
    const auto r = rix_test::run_rix(dir, {"p"});
    EXPECT_EQ(r.code, 2);
    EXPECT_TRUE(r.console.ends_with("\rPass 3 ffff* Can't write file p.rix *")) << r.console;
    EXPECT_EQ(r.console.find("Done"), std::string::npos);
}

TEST(BadInput, LongBaseNames) {
    rix_test::TempDir dir;
    // With ".hex" or ".rix" added the name has 244 characters, below the usual limit of 255 for
    // one path component.
    const std::string name(240, 'n'); // far past the old 27 characters, within the file system's limit
    dir.write(name + ".hex", rix_test::hex_file({{0, {0xC9}}}));
    auto r = rix_test::run_rix(dir, {name});
    EXPECT_EQ(r.code, 0);
    ASSERT_TRUE(r.listing.has_value());
    EXPECT_NE(r.listing->find("Disassembly of " + name + ".hex\n"), std::string::npos);

    const std::string huge(100000, 'h'); // no file system takes this
    r = rix_test::run_rix(dir, {huge, "d"});
    EXPECT_EQ(r.code, 2);
    EXPECT_TRUE(r.console.ends_with("* Source file '" + huge + ".hex' not found *\n"));
    EXPECT_FALSE(r.listing.has_value());
}

// Binary junk read as Intel HEX, random record-like lines and a line of a megabyte:
// each run ends with code 0 or 2 and, after 0, a complete listing.
TEST(BadInput, JunkNeverCrashes) {
    // The seed is fixed, so the input number in a failure message leads back to the same bytes on
    // the next run.
    std::mt19937 rng(6);
    std::vector<std::string> inputs;
    for (int n = 0; n < 40; ++n) {
        // The length runs from 0 to 3999, so an empty file is a possible input.
        std::string junk(rng() % 4000, '\0');
        for (char& ch : junk) ch = static_cast<char>(rng());
        inputs.push_back(junk);
    }
    const char alphabet[] = ":0123456789ABCDEFabcdef \r\n\t";
    for (int n = 0; n < 60; ++n) {
        std::string text;
        // sizeof counts the terminating NUL, and subtracting one keeps it out of the text.
        for (int i = static_cast<int>(rng() % 3000); i > 0; --i) text += alphabet[rng() % (sizeof alphabet - 1)];
        inputs.push_back(text);
    }
    inputs.push_back(":" + std::string(1 << 20, '1') + "\n");
    inputs.push_back(std::string(1 << 20, '\n'));
    // The explicit length keeps the four NULs; without it the string would stop at the first one
    // and be empty.
    inputs.push_back(std::string("\0\0\0\0", 4));

    rix_test::TempDir dir;
    for (std::size_t i = 0; i < inputs.size(); ++i) {
        SCOPED_TRACE("input " + std::to_string(i));
        for (const char* file : {"p.hex", "p.bin"}) {
            // A listing left by the previous run could otherwise pass the checks below although
            // this run wrote none.
            fs::remove(dir.path() / "p.rix");
            dir.write(file, inputs[i]);
            // p.hex stays in the folder while p.bin is tried, so the letter b is what selects the
            // file.
            const auto r = rix_test::run_rix(dir, {"p", std::string(file) == "p.bin" ? "bd" : "d"});
            ASSERT_TRUE(r.code == 0 || r.code == 2) << r.code;
            if (r.code == 0) {
                ASSERT_TRUE(r.listing.has_value());
                EXPECT_TRUE(r.listing->ends_with("\n;\n\tend\n;\n\n"));
                EXPECT_TRUE(r.console.ends_with("\nDone"));
            }
        }
    }
}

} // namespace
