// Whole runs of vak against listings written out by hand.
#include <gtest/gtest.h>

#include <memory>

#include "i8051/vak.h"
#include "support/golden.h"
#include "whole_run.h"

namespace {

const std::string header = ";\n;  VAK V2.6 8051 Disassembly of prog.hex\n;  4/7/2001 9:05";
const std::string tail = "\n\tend\n;\n\n";

std::vector<uint8_t> hello_image() {
    std::vector<uint8_t> v = {'H', 'e', 'l', 'l', 'o', 0x0D, 0x0A, 0x00};
    return v;
}

} // namespace

TEST(Listing, JumpToText) {
    const RunResult r =
        run_vak({{"prog.hex", intel_hex({{0x0000, {0x02, 0x01, 0x00, 0xFF, 0xFF}}, {0x0100, hello_image()}})},
                 {"prog.ctl", "L 0000 START\nT 0100-0107\n"}},
                {"prog"});
    EXPECT_EQ(r.exit_code, 0) << r.console;
    EXPECT_EQ(r.listing, header +
                             "\n;\n\torg\t0\n;\nSTART:\tljmp\tX0100\n;"
                             "\n\torg\t100h\n;\nX0100:\tdb\t'Hello'\n\tdb\t0dh,0ah,0\n;" +
                             tail);
}

TEST(Listing, JumpToTextWithComments) {
    const RunResult r =
        run_vak({{"prog.hex", intel_hex({{0x0000, {0x02, 0x01, 0x00, 0xFF, 0xFF}}, {0x0100, hello_image()}})},
                 {"prog.ctl", "L 0000 START\nT 0100-0107\n"}},
                {"prog", "d"});
    EXPECT_EQ(r.exit_code, 0) << r.console;
    EXPECT_EQ(r.listing, header +
                             "\n;\n\torg\t0\n;\nSTART:\tljmp\tX0100\t\t; 0000   02 01 00   ...\n;"
                             "\n\torg\t100h\n;"
                             "\nX0100:\tdb\t'Hello'\t\t\t\t\t; 0100"
                             "\n\tdb\t0dh,0ah,0\t\t\t\t; 0105 ...\n;" +
                             tail);
}

TEST(Listing, ReservedOpcodeStandsBetweenSeparators) {
    const RunResult r = run_vak({{"prog.hex", intel_hex({{0x0000, {0xE4, 0xA5, 0x22, 0xA5, 0xE4, 0x22}}})}}, {"prog"});
    EXPECT_EQ(r.exit_code, 0) << r.console;
    EXPECT_EQ(r.listing, header +
                             "\n;\n\torg\t0\n;"
                             "\n\tclr\ta\n;\n\tdb\t0a5h\n;"
                             "\n\tret\t\n;"
                             "\n\tdb\t0a5h\n;"
                             "\n\tclr\ta\n\tret\t\n;" +
                             tail);
}

// A byte line closed at eight values leaves the bytes written as 'c'+80h out of its
// -d comment, as the last line of a block does.
TEST(Listing, FullByteLineCommentLeavesOutText) {
    const RunResult r =
        run_vak({{"prog.hex", ":0900000022C1C1C1C1C1C1C1C18A\n:00000001FF\n"}, {"prog.ctl", "T 1-8\n"}}, {"prog", "d"});
    EXPECT_EQ(r.exit_code, 0) << r.console;
    EXPECT_EQ(r.listing, header +
                             "\n;\n\torg\t0\n;\n\tret\t\t\t; 0000   22         \"\n;"
                             "\n\tdb\t'A'+80h,'A'+80h,'A'+80h,'A'+80h,'A'+80h,'A'+80h,'A'+80h,'A'+80h\t; 0001 \n;" +
                             tail);
}

TEST(Listing, RegisterBankNameGetsItsEquate) {
    const RunResult r = run_vak({{"prog.hex", intel_hex({{0x0000, {0xE5, 0x05, 0x22}}})}}, {"prog"});
    EXPECT_EQ(r.exit_code, 0) << r.console;
    EXPECT_EQ(r.listing, header +
                             "\n;\n\torg\t0\n;\n\tmov\ta,rb0r5\n\tret\t\n;"
                             "\n;\tRegister/Memory Equates\n;\nrb0r5:\tequ\t5\n;" +
                             tail);
}

TEST(Listing, ControlNamedSfrsAndBits) {
    const RunResult r =
        run_vak({{"prog.hex", intel_hex({{0x0000, {0xE5, 0x99, 0xC2, 0x98, 0xD2, 0x00, 0xE5, 0x30, 0x22}}})},
                 {"prog.ctl", "F 99 serbuf\nK 98 rxflag\nM 00 busy\nR 30 count\nR 31 spare\n"
                              "F 70 bad\n"}},
                {"prog"});
    EXPECT_EQ(r.exit_code, 0) << r.console;
    EXPECT_NE(r.console.find("\rInvalid SFR address: 0x70 in '70 bad'\n"), std::string::npos) << r.console;
    EXPECT_EQ(r.listing, header +
                             "\n;\n\torg\t0\n;"
                             "\n\tmov\ta,serbuf\n\tclr\trxflag\n\tsetb\tbusy\n\tmov\ta,count"
                             "\n\tret\t\n;"
                             "\n;\tRegister/Memory Equates\n;\ncount:\tequ\t30h"
                             "\n;\n;\tSFR Equates\n;\nserbuf:\tequ\t99h"
                             "\n;\n;\tSFR bit Equates\n;\nrxflag:\tequ\t98h"
                             "\n;\n;\tMemory bit Equates\n;\nbusy:\tequ\t0\n;" +
                             tail);
}

TEST(Listing, CallAcrossTheTwoKilobyteBoundary) {
    // acall at 0x07FE reaches the page that starts at 0x0800; its target lies
    // beyond the loaded range and gets an equate.
    const RunResult r = run_vak({{"prog.hex", intel_hex({{0x07FE, {0x11, 0x10, 0x80, 0xFE}}})}}, {"prog"});
    EXPECT_EQ(r.exit_code, 0) << r.console;
    EXPECT_EQ(r.listing, header +
                             "\n;\n\torg\t7feh\n;\n\tacall\tX0810\nX0800:\tsjmp\tX0800\n;"
                             "\n;\tMiscellaneous Equates\n;"
                             "\n;  These are addresses referenced in the code but"
                             "\n;  which are in the middle of a multibyte instruction"
                             "\n;  or are addresses outside the initialized space.\n;"
                             "\nX0810:\tequ\t810h\n;" +
                             tail);
}

TEST(Listing, DataPointerAndThreeByteBranches) {
    const RunResult r = run_vak({{"prog.hex", intel_hex({{0x0000,
                                                          {0x90, 0x00, 0x0A,       // mov dptr,#X000a
                                                           0xB4, 0x05, 0x02,       // cjne a,#5,X0008
                                                           0xD5, 0x30, 0xFD,       // djnz 30h,X0006
                                                           0x22, 0x00, 0x22}}})}}, // ret; nop; ret
                                {"prog"});
    EXPECT_EQ(r.exit_code, 0) << r.console;
    EXPECT_EQ(r.listing, header +
                             "\n;\n\torg\t0\n;"
                             "\n\tmov\tdptr,#X000a\n\tcjne\ta,#5,X0008\nX0006:\tdjnz\t30h,X0006"
                             "\n\tret\t\n;\nX000a:\tnop\t\n\tret\t\n;"
                             "\n;\tMiscellaneous Equates\n;"
                             "\n;  These are addresses referenced in the code but"
                             "\n;  which are in the middle of a multibyte instruction"
                             "\n;  or are addresses outside the initialized space.\n;"
                             "\nX0008:\tequ\t8\n;" +
                             tail);
}

// Bytes loaded up to 0xFFFF are listed although the image runs on past it; what
// wraps to 0 lies below the offset and stays out.
TEST(Listing, ImageThatRunsPastTheTop) {
    const RunResult bin = run_vak({{"prog.bin", std::string("\xE4\x22\xE4", 3)}}, {"prog", "b", "xfffe"});
    EXPECT_EQ(bin.exit_code, 0) << bin.console;
    EXPECT_NE(bin.console.find("\rHighest location = ffff\n"), std::string::npos) << bin.console;
    EXPECT_EQ(bin.listing, ";\n;  VAK V2.6 8051 Disassembly of prog.bin\n;  4/7/2001 9:05"
                           "\n;\n\torg\t0fffeh\n;\n\tclr\ta\n\tret\t\n;" +
                               tail);
    // Without an offset the wrapped byte at 0 is in the range too.
    const RunResult hex = run_vak({{"prog.hex", intel_hex({{0xFFFE, {0xE4, 0x22, 0xE4}}})}}, {"prog"});
    EXPECT_EQ(hex.exit_code, 0) << hex.console;
    EXPECT_NE(hex.console.find("\rHighest location = ffff\n"), std::string::npos) << hex.console;
    EXPECT_EQ(hex.listing, header +
                               "\n;\n\torg\t0\n;\n\tclr\ta\n;"
                               "\n\torg\t0fffeh\n;\n\tclr\ta\n\tret\t\n;" +
                               tail);
}

TEST(Driver, BannerAndUsage) {
    const RunResult r = run_vak({}, {});
    EXPECT_EQ(r.exit_code, 0);
    const std::string& banner = i8051::vak_description().banner;
    EXPECT_EQ(r.console.substr(0, banner.size()), banner);
    EXPECT_EQ(banner.rfind("\nVAK 8051/8052 Disassembler V2.6\n", 0), 0u);
    EXPECT_NE(r.console.find("\nUsage: vak <filename> [options]\n"), std::string::npos);
    EXPECT_NE(r.console.find("\tvak /h filename d -x100"), std::string::npos);
}

TEST(Driver, ProgressOfAWholeRun) {
    const RunResult r = run_vak({{"prog.hex", intel_hex({{0x0000, {0x22}}})}}, {"prog"});
    EXPECT_EQ(r.exit_code, 0);
    EXPECT_NE(r.console.find("Pass 1 0000\rPass 1 - Reference search complete"), std::string::npos) << r.console;
    EXPECT_EQ(r.console.substr(r.console.size() - 5), "\nDone");
}

// A name the control file gives to two registers, SFRs or bits, or also to a label
// or symbol, is the user's choice: the run goes on and each entry writes its name
// where it would write any other.
struct TwiceCase {
    const char* ctl;
    std::vector<std::string> lines; // whole lines of the listing, in this order
};

void PrintTo(const TwiceCase& c, std::ostream* os) { *os << c.ctl; }

class NameGivenTwice : public testing::TestWithParam<TwiceCase> {};

TEST_P(NameGivenTwice, IsAccepted) {
    const TwiceCase& c = GetParam();
    // mov a,30h; mov a,31h; mov a,#7; ret
    const RunResult r =
        run_vak({{"prog.hex", intel_hex({{0x0000, {0xE5, 0x30, 0xE5, 0x31, 0x74, 0x07, 0x22}}})}, {"prog.ctl", c.ctl}},
                {"prog"});
    ASSERT_EQ(r.exit_code, 0) << r.console;
    EXPECT_EQ(r.console.find("redefinition"), std::string::npos) << r.console;
    EXPECT_EQ(r.console.substr(r.console.size() - 5), "\nDone");
    size_t at = 0;
    for (const std::string& line : c.lines) {
        const size_t found = r.listing.find("\n" + line + "\n", at);
        ASSERT_NE(found, std::string::npos) << line << "\n--- listing ---\n" << r.listing;
        at = found + 1;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, NameGivenTwice,
    testing::Values(
        TwiceCase{"F 99 foo\nK 98 FOO\n", {";\tSFR Equates", "foo:\tequ\t99h", ";\tSFR bit Equates", "FOO:\tequ\t98h"}},
        TwiceCase{"R 30 cnt\nR 31 cnt\n",
                  {"\tmov\ta,cnt", "\tmov\ta,cnt", ";\tRegister/Memory Equates", "cnt:\tequ\t30h", "cnt:\tequ\t31h"}},
        TwiceCase{"M 01 flag\nF 0C0 flag\n",
                  {";\tSFR Equates", "flag:\tequ\t0c0h", ";\tMemory bit Equates", "flag:\tequ\t1"}},
        TwiceCase{"L 0006 count\nR 30 count\n",
                  {"\tmov\ta,count", "count:\tret\t", ";\tRegister/Memory Equates", "count:\tequ\t30h"}},
        TwiceCase{
            "S 0007 seven\nK D0 seven\n",
            {"\tmov\ta,#seven", ";\tSFR bit Equates", "seven:\tequ\t0d0h", ";\tSymbol Equates", "seven:\tequ\t7"}},
        // The same line twice names one register once; a replaced name is gone.
        TwiceCase{"F 99 foo\nF 99 foo\n", {";\tSFR Equates\n;\nfoo:\tequ\t99h\n;\n\tend"}},
        TwiceCase{"F 99 foo\nF 99 bar\nK 98 foo\n",
                  {";\tSFR Equates", "bar:\tequ\t99h", ";\tSFR bit Equates", "foo:\tequ\t98h"}}),
    [](const testing::TestParamInfo<TwiceCase>& info) { return "case" + std::to_string(info.index); });

// A name the listing would read as a number or as a generated name is passed over:
// the register keeps its own notation and no equate section appears.
TEST(ControlNames, NumbersAndGeneratedNamesArePassedOver) {
    // mov a,30h; mov a,31h; mov a,99h (sbuf); ret
    const RunResult r = run_vak({{"prog.hex", intel_hex({{0x0000, {0xE5, 0x30, 0xE5, 0x31, 0xE5, 0x99, 0x22}}})},
                                 {"prog.ctl", "R 30 0ffh\nR 31 X0100\nF 99 x0abc\n"}},
                                {"prog"});
    ASSERT_EQ(r.exit_code, 0) << r.console;
    EXPECT_NE(r.listing.find("\tmov\ta,30h\n\tmov\ta,31h\n\tmov\ta,sbuf\n"), std::string::npos) << r.listing;
    EXPECT_EQ(r.listing.find("Equates"), std::string::npos) << r.listing;
}

// Folder cases: the bundled example with -d, console included.
TEST(Golden, Cases) {
    support::check_golden_cases(VAK_GOLDEN_DIR, [] { return std::make_unique<i8051::Vak>(); });
}
