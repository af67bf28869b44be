// mub's command line: its letters, the 8041 mode and the order of options.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "i8048/mub.h"
#include "mub_run.h"
#include "support/run.h"

namespace {

using i8048_test::MubRun;
using i8048_test::RunResult;

bool has(const std::string& s, const std::string& part) { return s.find(part) != std::string::npos; }

// Undefined 8041 opcodes, one-byte and two-byte variants, the bank opcodes, text
// and word data: everything the options 1 and s change.
const std::vector<uint8_t> image = {
    0x01, 0x08, 0xD6, 0x10, 0x88, 0x17, 0xE5, 0x14, 0x20, 0xF5, 0x34,
    0x00, 0x86, 0x20, 0x83, 0x00, 'o',  'k',  0x8D, 0x12, 0x34,
};
// Bytes 10 to 12 hex hold 'o', 'k' and 8D; 13 and 14 hold 12 34, which the W line must turn into
// 1234h, high byte first.
const std::string control = "T 10-12\nW 13-14\n";

TEST(MubOptions, OrderOfOneAndSDoesNotMatter) {
    // Split, joined after one dash or slash, or repeated, the letters must give the same listing;
    // a second 1 or s must not undo the first.
    const std::vector<std::vector<std::string>> before_orders = {
        {"-1", "-s"}, {"-s", "-1"}, {"/s1"}, {"-1s1"}, {"-1", "-1", "-s"}};
    const std::vector<std::vector<std::string>> after_orders = {{"1", "s"}, {"s", "1"}, {"s1"}, {"1s"}};
    MubRun r;
    r.write_bytes("prog.bin", image);
    r.write_file("prog.ctl", control);
    RunResult first = r.run({"-1", "-s"});
    ASSERT_EQ(first.exit_code, 0);
    EXPECT_TRUE(has(first.listing, "8041 Disassembly of prog.bin"));
    // 01 and 08 each stand alone as data in this mode, while D6 takes the following 10 as its
    // operand and becomes a two-byte jump to X0010.
    EXPECT_TRUE(has(first.listing, "\n\tdefb\t1\n;\n\tdefb\t8\n;\n\tjnibf\tX0010\n")) << first.listing;
    // 88 is a single data byte here, so 17 is decoded by itself as inc a.
    EXPECT_TRUE(has(first.listing, "\n\tdefb\t88h\n;\n\tinc\ta\n")) << first.listing;
    // E5 and F5 select no bank in this mode, so 34 00 calls X0100 with nothing added.
    EXPECT_TRUE(has(first.listing, "\n\ten\tdma\n\tcall\tX0020\n\ten\tflags\n\tcall\tX0100\n")) << first.listing;
    EXPECT_TRUE(has(first.listing, "\tdefb\t'ok'")) << first.listing;
    EXPECT_TRUE(has(first.listing, "\tdefw\t1234h")) << first.listing;
    for (const auto& before : before_orders) {
        RunResult res = r.run(before);
        EXPECT_EQ(res.listing, first.listing) << before.front();
    }
    for (const auto& after : after_orders) {
        RunResult res = r.run({}, after);
        EXPECT_EQ(res.listing, first.listing) << after.front();
    }
}

TEST(MubOptions, Mode8048ReadsTheSameBytesOtherwise) {
    MubRun r;
    RunResult res = r.run_bin(image, control, {"s"});
    EXPECT_TRUE(has(res.listing, "8048 Disassembly of prog.bin"));
    // Without the option 1, 01 and 08 are instructions and D6 is a single data byte, which leaves
    // 10 to be read as inc @r0.
    EXPECT_TRUE(has(res.listing, "\n\tidl\n\tins\ta,bus\n;\n\tdefb\t0d6h\n;\n\tinc\t@r0\n")) << res.listing;
    // 88 now takes 17 as its operand. F5 selects bank 1, which adds 800 hex to the next call: 34
    // 00 gives 100 and so becomes X0900.
    EXPECT_TRUE(has(res.listing, "\n\torl\tbus,#17h\n\tsel\tmb0\n\tcall\tX0020\n\tsel\tmb1\n\tcall\tX0900\n"))
        << res.listing;
}

TEST(MubOptions, EveryOneLetterIsAnnounced) {
    MubRun r;
    r.write_bytes("prog.bin", {0x27});
    RunResult res = r.run({"-1"}, {"1"});
    EXPECT_EQ(res.exit_code, 0);
    const std::string once = "8041 disassembly\n";
    const size_t first = res.console.find(once);
    ASSERT_NE(first, std::string::npos) << res.console;
    // The search resumes behind the first match, so a single announcement cannot satisfy both
    // checks.
    EXPECT_NE(res.console.find(once, first + once.size()), std::string::npos) << res.console;
}

TEST(MubOptions, NoArgumentPrintsUsage) {
    const support::RunResult none = support::run_program([] { return std::make_unique<i8048::Mub>(); }, {}, {});
    EXPECT_EQ(none.exit_code, 0);
    EXPECT_TRUE(has(none.console, "\nMUB 8048/8041 Disassembler V 2.0\n")) << none.console;
    EXPECT_TRUE(has(none.console, "\n\nUsage: mub <filename> [options]\n")) << none.console;

    i8048_test::MubRun r;
    RunResult res = r.run({"-?"});
    EXPECT_EQ(res.exit_code, 0);
    EXPECT_TRUE(has(res.console, "\nMUB 8048/8041 Disassembler V 2.0\n")) << res.console;
    EXPECT_TRUE(has(res.console, "Usage: mub <filename> [options]\n")) << res.console;
    EXPECT_TRUE(has(res.console, "\t   If neither 'b' nor 'h' is specified, MUB will first search\n"));
    EXPECT_TRUE(has(res.console, "\tmub /b -d filename")) << res.console;
    EXPECT_FALSE(res.listing_exists);
}

TEST(MubOptions, ForcedInputAndOutputNames) {
    MubRun r;
    r.write_bytes("prog.bin", {0x27});
    // One data byte, 37 (cpl a), against 27 (clr a) in prog.bin: the decoded instruction shows
    // which file was read. With both present and no letter given, the hex file is taken.
    r.write_file("prog.hex", ":0100000037C8\n:00000001FF\n");
    RunResult searched = r.run({});
    EXPECT_TRUE(has(searched.listing, "Disassembly of prog.hex\n")) << searched.listing;
    EXPECT_TRUE(has(searched.listing, "cpl\ta"));
    RunResult binary = r.run({}, {"b"});
    EXPECT_TRUE(has(binary.listing, "Disassembly of prog.bin\n")) << binary.listing;
    EXPECT_TRUE(has(binary.listing, "clr\ta"));
    // The later letter decides: h overrides the b given before it.
    RunResult hex = r.run({"-b"}, {"h"});
    EXPECT_TRUE(has(hex.listing, "Disassembly of prog.hex\n")) << hex.listing;
}

} // namespace
