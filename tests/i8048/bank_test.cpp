// The memory-bank assumption of long jumps and calls, in both passes.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "mub_run.h"

namespace {

using i8048_test::hex_record;
using i8048_test::MubRun;
using i8048_test::RunResult;

struct Record {
    uint16_t addr;
    std::vector<uint8_t> bytes;
};

RunResult run_records(const std::vector<Record>& records, const std::vector<std::string>& options = {}) {
    MubRun r;
    std::string hex;
    for (const Record& rec : records) // records of 16 bytes at most
        for (size_t i = 0; i < rec.bytes.size(); i += 16)
            hex += hex_record(
                uint16_t(rec.addr + i),
                std::vector<uint8_t>(rec.bytes.begin() + i, rec.bytes.begin() + std::min(i + 16, rec.bytes.size())));
    r.write_file("prog.hex", hex + ":00000001FF\n");
    return r.run({}, options);
}

bool has(const std::string& listing, const std::string& text) { return listing.find(text) != std::string::npos; }

TEST(MubBank, SelectAffectsTheNextCallOnly) {
    std::vector<uint8_t> code = {0xF5, 0x14, 0x50}; // sel mb1; call 850h
    code.resize(0x10, 0x27);                        // clr a up to 0x10f
    code.push_back(0x34);                           // call 120h: the bank is back to 0
    code.push_back(0x20);
    code.push_back(0x83);
    RunResult res = run_records({{0x100, code}});
    EXPECT_TRUE(has(res.listing, "\n\tsel\tmb1\n\tcall\tX0850\n")) << res.listing;
    EXPECT_TRUE(has(res.listing, "\n\tcall\tX0120\n\tret\n")) << res.listing;
    // Pass 1 marked both targets, so both carry label lines.
    EXPECT_TRUE(has(res.listing, "\nX0850:\tdb\t0ffh")) << res.listing;
    EXPECT_TRUE(has(res.listing, "\nX0120:\tdb\t0ffh")) << res.listing;
}

TEST(MubBank, LandingOn800SelectsBankOne) {
    std::vector<uint8_t> ones(0x100, 0x27); // one-byte instructions 0x800 to 0x8ff
    RunResult res = run_records({{0x7FE, {0x04, 0x00}}, {0x800, ones}, {0x900, {0x14, 0x00, 0x83}}});
    EXPECT_TRUE(has(res.listing, "\n\tjmp\tX0000\n")) << res.listing;
    EXPECT_TRUE(has(res.listing, "\nX0800:\tclr\ta\n")) << res.listing;
    EXPECT_TRUE(has(res.listing, "\n\tcall\tX0800\n\tret")) << res.listing;
}

TEST(MubBank, StepOver800LeavesBankAlone) {
    // mov a,#0 at 0x7ff steps from 0x7ff to 0x801: the first call stays in bank 0,
    // and being above 0x800 it puts the next one in bank 1.
    RunResult res = run_records({{0x7FF, {0x23, 0x00, 0x14, 0x10, 0x14, 0x10, 0x83}}});
    EXPECT_TRUE(has(res.listing, "\n\tcall\tX0010\n\tcall\tX0810\n\tret")) << res.listing;
    EXPECT_TRUE(has(res.listing, "\nX0010:\tdb\t0ffh")) << res.listing;
    EXPECT_TRUE(has(res.listing, "\nX0810:\tdb\t0ffh")) << res.listing;
}

TEST(MubBank, GapsThrough800SelectBankOne) {
    RunResult res = run_records({{0xA00, {0x14, 0x00, 0x83}}});
    EXPECT_TRUE(has(res.listing, "\n\tcall\tX0800\n")) << res.listing;
}

TEST(MubBank, Mode8041EnFlagsLeavesBankAlone) {
    RunResult res = run_records({{0x100, {0xF5, 0x14, 0x50, 0x83}}}, {"1"});
    EXPECT_TRUE(has(res.listing, "\n\ten\tflags\n\tcall\tX0050\n")) << res.listing;
    EXPECT_TRUE(has(res.listing, "\nX0050:\tdb\t0ffh")) << res.listing;
    EXPECT_FALSE(has(res.listing, "X0850")) << res.listing;
}

TEST(MubBank, SelMb0ReturnsToBankZero) {
    // At 0x900 calls go to bank 1 unless sel mb0 comes first.
    RunResult res = run_records({{0x900, {0x14, 0x00, 0xE5, 0x14, 0x00, 0x83}}});
    EXPECT_TRUE(has(res.listing, "\n\tcall\tX0800\n\tsel\tmb0\n\tcall\tX0000\n")) << res.listing;
}

} // namespace
