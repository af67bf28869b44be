// mub's loaders: the fixed 4096-byte space and its messages.
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "mub_run.h"

namespace {

using i8048_test::hex_record;
using i8048_test::MubRun;
using i8048_test::RunResult;

bool has(const std::string& s, const std::string& part) { return s.find(part) != std::string::npos; }

// One record that must be refused: count bytes from addr, and the message that is printed before
// the offending line.
struct HexFailure {
    const char* name;
    uint16_t addr;
    size_t count;
    const char* message;
};

// GoogleTest finds this through the type's namespace, so it must stay beside HexFailure. Without
// it a failing case would be shown as raw bytes.
void PrintTo(const HexFailure& c, std::ostream* os) { *os << c.name; }

class MubHexLimits : public testing::TestWithParam<HexFailure> {};

TEST_P(MubHexLimits, StopsWithTheLine) {
    const HexFailure& c = GetParam();
    MubRun r;
    const std::string line = hex_record(c.addr, std::vector<uint8_t>(c.count, 0x27));
    r.write_file("prog.hex", line + ":00000001FF\n");
    RunResult res = r.run({});
    EXPECT_EQ(res.exit_code, 2);
    // The record follows the message with its own newline, and nothing may come after it: loading
    // stops at the first bad line.
    const std::string expected = std::string("\nreading prog.hex\n\n") + c.message + line;
    // The length is tested first so that the subtraction cannot wrap around on a short console
    // text.
    EXPECT_TRUE(res.console.size() >= expected.size() &&
                res.console.substr(res.console.size() - expected.size()) == expected)
        << res.console;
    EXPECT_FALSE(res.listing_exists);
}

// 33 is one more than the largest count allowed. 0FF8h plus 16 bytes passes FFFh, and FFFEh plus 3
// passes even 16 bits, so an end address kept in 16 bits would wrap to a low one. The names become
// parts of test names and must stay unique, made of letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(Cases, MubHexLimits,
                         testing::Values(HexFailure{"AddressFF80", 0xFF80, 16, "invalid address in "},
                                         HexFailure{"Count33", 0x0000, 33, "invalid count in "},
                                         HexFailure{"RecordRunsPastFFF", 0x0FF8, 16, "invalid address in "},
                                         HexFailure{"RecordRunsPastFFFF", 0xFFFE, 3, "invalid address in "}),
                         [](const testing::TestParamInfo<HexFailure>& info) { return info.param.name; });

// Both limits are met exactly: 32 bytes from FE0h end at FFFh.
TEST(MubHex, Count32Loads) {
    MubRun r;
    r.write_file("prog.hex", hex_record(0xFE0, std::vector<uint8_t>(32, 0x27)) + ":00000001FF\n");
    RunResult res = r.run({});
    EXPECT_EQ(res.exit_code, 0) << res.console;
    EXPECT_TRUE(has(res.listing, "\n\torg\t0fe0h\n")) << res.listing;
}

// Intel HEX uses types 2 and 4 for address records, but here their bytes are loaded as data at the
// record's address: 27h and 37h appear as clr a and cpl a.
TEST(MubHex, RecordTypeIsNotExamined) {
    for (uint8_t type : {0x02, 0x04}) {
        MubRun r;
        r.write_file("prog.hex", hex_record(0, {0x27, 0x37}, type) + ":00000001FF\n");
        RunResult res = r.run({});
        EXPECT_EQ(res.exit_code, 0);
        EXPECT_TRUE(has(res.listing, "\n\torg\t0\n;\n\tclr\ta\n\tcpl\ta\n")) << res.listing;
    }
}

// The checksum does not fit the data: 02h, A3h and B3h add up to 158h, which calls for A8h. The
// record loads all the same.
TEST(MubHex, LowerCaseDataDigits) {
    MubRun r;
    r.write_file("prog.hex", ":02000000a3b3ff\n:00000001FF\n");
    RunResult res = r.run({});
    EXPECT_TRUE(has(res.listing, "\n\tmovp\ta,@a\n\tjmpp\t@a\n")) << res.listing;
}

TEST(MubHex, CountZeroEndsLoading) {
    MubRun r;
    // The record after the end record would put cpl a at 10h, so its absence shows that reading
    // stopped.
    r.write_file("prog.hex", hex_record(0, {0x27}) + ":00000001FF\n" + hex_record(0x10, {0x37}));
    RunResult res = r.run({});
    EXPECT_TRUE(has(res.listing, "clr\ta")) << res.listing;
    EXPECT_FALSE(has(res.listing, "cpl\ta")) << res.listing;
}

TEST(MubBinary, LongerThanTheSpace) {
    std::vector<uint8_t> image(4097, 0x27);
    image[4095] = 0x37; // cpl a at 0xfff; the byte after it is dropped
    MubRun r;
    RunResult res = r.run_bin(image);
    // Surplus bytes bring a message but no failure.
    EXPECT_EQ(res.exit_code, 0);
    EXPECT_TRUE(has(res.console, "\nreading prog.bin\nextra data in binary file ignored")) << res.console;
    EXPECT_TRUE(has(res.listing, "\n\tclr\ta\n\tcpl\ta\n;\n\tend")) << res.listing;
}

// mub knows no load offset: the letter x is passed over and the image starts at 0.
TEST(MubBinary, NoOffsetToRunPastTheTop) {
    MubRun r;
    RunResult res = r.run_bin({0x27, 0x37, 0x27}, "", {"xfffe"});
    EXPECT_EQ(res.exit_code, 0) << res.console;
    EXPECT_TRUE(has(res.listing, "\n\torg\t0\n;\n\tclr\ta\n\tcpl\ta\n\tclr\ta\n")) << res.listing;
}

// The counterpart to 4097 bytes: a full space must pass without any of these messages.
TEST(MubBinary, ExactlyTheSpace) {
    MubRun r;
    RunResult res = r.run_bin(std::vector<uint8_t>(4096, 0x27));
    EXPECT_EQ(res.exit_code, 0);
    EXPECT_FALSE(has(res.console, "extra data")) << res.console;
    EXPECT_FALSE(has(res.console, "Highest location")) << res.console;
    EXPECT_FALSE(has(res.console, "Initializing")) << res.console;
}

} // namespace
