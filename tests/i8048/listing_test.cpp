// Whole runs of mub: the listing of small images, byte for byte.
#include <gtest/gtest.h>

#include "mub_run.h"

namespace {

using i8048_test::MubRun;
using i8048_test::RunResult;

// The date line has no newline of its own, so what a test appends to the header must begin with
// one.
std::string header(const char* input = "prog.bin", const char* cpu = "8048") {
    return std::string(";\n;  ") + cpu + " Disassembly of " + input + "\n" + i8048_test::fixed_date_line;
}

// Expected texts leave their last line open. After an instruction, end_lines first closes that
// line; after a separator, the ";" of end_after_sep joins the one already written.
const std::string end_lines = "\n;\n\tend\n;\n\n";   // after an instruction line
const std::string end_after_sep = ";\n\tend\n;\n\n"; // after a separator line: ";;"

// The opcode 04h jumps within page 0, so the operand 02h gives 0002. The zero at 2 could pass for
// filler, but the jump refers to it, so it stays as a labelled nop. The separator after jmp marks
// that control does not run on.
TEST(MubListing, JumpThenNopGolden) {
    MubRun r;
    RunResult res = r.run_bin({0x04, 0x02, 0x00});
    ASSERT_EQ(res.exit_code, 0) << res.console;
    EXPECT_EQ(res.listing, header() +
                               "\n;"
                               "\n\torg\t0"
                               "\n;"
                               "\n\tjmp\tX0002"
                               "\n;"
                               "\nX0002:\tnop" +
                               end_lines);
}

// Only the beginning and the end of the console text are compared. The sixteen dots come from the
// whole 4096-byte space, one for each 256 bytes, even though three bytes are loaded.
TEST(MubListing, ConsoleOfARun) {
    MubRun r;
    RunResult res = r.run_bin({0x04, 0x02, 0x00});
    const std::string dots(16, '.');
    const std::string banner = "\nMUB 8048/8041 Disassembler V 2.0\n";
    ASSERT_EQ(res.console.compare(0, banner.size(), banner), 0) << res.console;
    const std::string tail = "\nreading prog.bin\n"
                             "\r" +
                             std::string(24, ' ') + "\rPass 1" + dots +
                             "\rPass 1 - Reference search complete"
                             "\nPass 2" +
                             dots +
                             "\rPass 2 - Source generation complete"
                             "\nPass 3\rPass 3 - Equate generation complete"
                             "\nDone";
    // Without this check a shorter console text would make the subtraction below wrap around, and
    // substr would throw instead of giving a readable failure.
    ASSERT_GE(res.console.size(), tail.size());
    EXPECT_EQ(res.console.substr(res.console.size() - tail.size()), tail) << res.console;
}

// A dot belongs to an address that starts a 256-byte block and is reached by the walk. The
// two-byte instruction at 0xff takes 0x100 as its operand, so the walk goes on at 0x101 and one of
// the sixteen dots is missing in both passes.
TEST(MubListing, NoDotForAStepOverABlockEnd) {
    std::vector<uint8_t> image(0x200, 0x27);
    image[0xFF] = 0x23; // mov a,# from 0xff to 0x101
    MubRun r;
    RunResult res = r.run_bin(image);
    const std::string dots(15, '.');
    EXPECT_NE(res.console.find("\rPass 1" + dots + "\rPass 1 - "), std::string::npos) << res.console;
    EXPECT_NE(res.console.find("\nPass 2" + dots + "\rPass 2 - "), std::string::npos) << res.console;
}

// The control line makes byte 3 data, and the jump to it still gets its label, placed on the db
// line. The value AAh is written 0aah, with a leading zero because it would otherwise begin with a
// letter.
TEST(MubListing, ReferenceIntoDataLabelsTheByte) {
    MubRun r;
    RunResult res = r.run_bin({0x04, 0x03, 0x83, 0xAA}, "B 3\n");
    EXPECT_EQ(res.listing, header() +
                               "\n;\n\torg\t0\n;"
                               "\n\tjmp\tX0003"
                               "\n;"
                               "\n\tret"
                               "\n;"
                               "\nX0003:\tdb\t0aah"
                               "\n;" +
                               end_after_sep);
}

// Nothing refers to address 0, so its zero is dropped and org moves to 1. Compare the first test,
// where a jump keeps such a byte.
TEST(MubListing, FillerAtStartIsDropped) {
    MubRun r;
    RunResult res = r.run_bin({0x00, 0x27});
    EXPECT_EQ(res.listing, header() + "\n;\n\torg\t1\n;\n\tclr\ta" + end_lines);
}

// The bytes 3 to 5 behind ret are 00, 00 and FF: both values count as filler, even mixed. They
// leave no line, and a new org resumes at 6, the address that the call names.
TEST(MubListing, FillerAfterReturnVanishes) {
    MubRun r;
    RunResult res = r.run_bin({0x14, 0x06, 0x83, 0x00, 0x00, 0xFF, 0x27});
    EXPECT_EQ(res.listing, header() +
                               "\n;\n\torg\t0\n;"
                               "\n\tcall\tX0006"
                               "\n\tret"
                               "\n;"
                               "\n\torg\t6\n;"
                               "\nX0006:\tclr\ta" +
                               end_lines);
}

// Here the zeros follow an instruction that falls through, so the first one is still written, with
// a remark, while those at 2 and 3 are left out. The org 4 is needed to put the next instruction
// back at its own address.
TEST(MubListing, RunOfNopsIsCut) {
    MubRun r;
    RunResult res = r.run_bin({0x27, 0x00, 0x00, 0x00, 0x27});
    EXPECT_EQ(res.listing, header() +
                               "\n;\n\torg\t0\n;"
                               "\n\tclr\ta"
                               "\n\tnop\t; data truncated"
                               "\n;\n\torg\t4\n;"
                               "\n\tclr\ta" +
                               end_lines);
}

// 06h has no meaning on the 8048, so it is written as a byte and taken as not falling through.
// That gives the separator behind it, and the walk still goes on with the next byte as code.
TEST(MubListing, UndefinedOpcodeStandsBetweenSeparators) {
    MubRun r;
    RunResult res = r.run_bin({0x27, 0x06, 0x27});
    EXPECT_EQ(res.listing, header() +
                               "\n;\n\torg\t0\n;"
                               "\n\tclr\ta"
                               "\n;"
                               "\n\tdb\t6"
                               "\n;"
                               "\n\tclr\ta" +
                               end_lines);
}

// Option s replaces db with defb. The undefined byte is the last line, so the listing closes after
// a separator and not after an instruction.
TEST(MubListing, UndefinedOpcodeUsesByteDirectiveOfS) {
    MubRun r;
    RunResult res = r.run_bin({0x06}, "", {"s"});
    EXPECT_EQ(res.listing, header() + "\n;\n\torg\t0\n;\n\tdefb\t6\n;" + end_after_sep);
}

// The last field shows the bytes as characters: 23h is "#" and 41h is "A". Counted from the
// mnemonic, the operand ends at column 14, so one tab reaches 16 and the second leads to the
// comment.
TEST(MubListing, CommentFieldOfImmediate) {
    MubRun r;
    r.write_hex_record("prog.hex", 0x100, {0x23, 0x41});
    RunResult res = r.run({}, {"d"});
    EXPECT_EQ(res.listing, header("prog.hex") +
                               "\n;\n\torg\t100h\n;"
                               "\n\tmov\ta,#41h\t\t; 0100 - 23 41\t#A" +
                               end_lines);
}

TEST(MubListing, CommentFieldAfterLongLabelAndOneByteInstruction) {
    MubRun r;
    // The label's line break leaves the mnemonic at column 8 of the next line; the
    // comment still counts from the mnemonic: "nop" reaches 3, two tabs to 16.
    RunResult res = r.run_bin({0x00, 0x04, 0x00}, "L 0 longname\n", {"d"});
    // The name and its colon take nine columns, too many for the label field of eight, hence the
    // line break. "jmp" with its operand already ends at 16, so a single tab is left before its
    // comment. The label also keeps the zero at 0 from being dropped as filler.
    EXPECT_EQ(res.listing, header() +
                               "\n;\n\torg\t0\n;"
                               "\nlongname:\n\tnop\t\t\t; 0000 - 00\t."
                               "\n\tjmp\tlongname\t; 0001 - 04 00\t.."
                               "\n;" +
                               end_after_sep);
}

TEST(MubListing, WordRegionWithAndWithoutSymbol) {
    {
        // The first byte is the high one: 01 23 gives 123h, written without a leading zero because
        // it begins with a digit.
        MubRun r;
        RunResult res = r.run_bin({0x01, 0x23}, "W 0-1\n");
        EXPECT_EQ(res.listing, header() + "\n;\n\torg\t0\n;\n\tdw\t123h\n;" + end_after_sep);
    }
    {
        MubRun r;
        // Once S names the value 123h, the dw shows the name, and an equate at the end defines it.
        // That equate is now the last line, so end_lines closes the listing instead of
        // end_after_sep.
        RunResult res = r.run_bin({0x01, 0x23}, "W 0-1\nS 123 value\n", {"d"});
        EXPECT_EQ(res.listing, header() +
                                   "\n;\n\torg\t0\n;"
                                   "\n\tdw\tvalue\t\t; 0000 - 01 23  .#"
                                   "\n;"
                                   "\n;\tsymbol equates\n;\n;  these are symbols from the control\n"
                                   ";  file that are referenced in the code\n;"
                                   "\nvalue\tequ\t123h" +
                                   end_lines);
    }
}

// Unlike a word region, an address region makes its value a reference: 00 02 becomes X0002 and
// labels the ret there. Its comment also has spaces where that of a word region has a dash, so the
// two layouts must be kept apart.
TEST(MubListing, AddressTableCommentLayout) {
    MubRun r;
    RunResult res = r.run_bin({0x00, 0x02, 0x83}, "A 0-1\n", {"d"});
    EXPECT_EQ(res.listing, header() +
                               "\n;\n\torg\t0\n;"
                               "\n\tdw\tX0002\t\t; 0000   00 02  .."
                               "\n;"
                               "\nX0002:\tret\t\t\t; 0002 - 83\t."
                               "\n;" +
                               end_after_sep);
}

// A byte with bit 7 set is written as its character plus 80h: C1h less 80h is 41h, "A". Each such
// byte counts as four values, so two of them make the eight that close a line, and the third
// starts a new one.
TEST(MubListing, HighTextBytesCountFourValues) {
    MubRun r;
    RunResult plain = r.run_bin({0xC1, 0xC2, 0xC3}, "T 0-2\n");
    EXPECT_EQ(plain.listing, header() +
                                 "\n;\n\torg\t0\n;"
                                 "\n\tdb\t'A'+80h,'B'+80h"
                                 "\n\tdb\t'C'+80h"
                                 "\n;" +
                                 end_after_sep);
    // The line closed at eight values shows the characters of both its bytes.
    RunResult commented = r.run_bin({0xC1, 0xC2, 0xC3}, "T 0-2\n", {"d"});
    // Only the text up to the second db is compared. The comment shows the characters with bit 7
    // taken off, AB for C1h and C2h.
    EXPECT_NE(commented.listing.find("\n\tdb\t'A'+80h,'B'+80h\t\t\t\t; 0000 AB\n\tdb\t'C'+80h"), std::string::npos)
        << commented.listing;
}

// Printable bytes are gathered in one quoted string. 0Dh has no printable form, so it ends the
// string and gets a line of its own, and option s applies to both lines.
TEST(MubListing, TextWithByteDirectiveOfS) {
    MubRun r;
    RunResult res = r.run_bin({'H', 'i', 0x0D}, "T 0-2\n", {"s"});
    EXPECT_EQ(res.listing, header() +
                               "\n;\n\torg\t0\n;"
                               "\n\tdefb\t'Hi'"
                               "\n\tdefb\t0dh"
                               "\n;" +
                               end_after_sep);
}

// Option 1 must show in three places: the processor name in the header, the message on the
// console, and 01h written as a byte because the 8041 does not define it.
TEST(MubListing, Mode8041UndefinedByte) {
    MubRun r;
    RunResult res = r.run_bin({0x01}, "", {"1"});
    EXPECT_EQ(res.listing, header("prog.bin", "8041") + "\n;\n\torg\t0\n;\n\tdb\t1\n;" + end_after_sep);
    EXPECT_NE(res.console.find("8041 disassembly\n"), std::string::npos);
}

// The operand gives 050h in page 0, and the selected bank adds 800h, which makes 850h. The image
// ends at 7FFh, so that address is not loaded; it still gets an org, a label and a byte read as
// 0ffh, so the name in the call is defined.
TEST(MubListing, BankOneCallToUnloadedAddress) {
    std::vector<uint8_t> image(0x800, 0x00);
    image[0] = 0xF5; // sel mb1
    image[1] = 0x14; // call 050 in bank 1
    image[2] = 0x50;
    image[3] = 0x83; // ret; the zeros behind it are filler
    MubRun r;
    RunResult res = r.run_bin(image);
    EXPECT_EQ(res.listing, header() +
                               "\n;\n\torg\t0\n;"
                               "\n\tsel\tmb1"
                               "\n\tcall\tX0850"
                               "\n\tret"
                               "\n;"
                               "\n\torg\t850h\n;"
                               "\nX0850:\tdb\t0ffh"
                               "\n;" +
                               end_after_sep);
}

// The page comes from the address of the operand byte, not from that of the opcode. At 1FFh the
// operand lies at 200h, so 10h means 210h; at 1FEh it lies at 1FFh, still in page 1, and the
// target is 110h.
TEST(MubListing, PageOfSecondByte) {
    for (auto [addr, target] : {std::pair{0x1FF, "X0210"}, std::pair{0x1FE, "X0110"}}) {
        MubRun r;
        r.write_hex_record("prog.hex", uint16_t(addr), {0xC6, 0x10});
        RunResult res = r.run({});
        EXPECT_NE(res.listing.find(std::string("\n\tjz\t") + target + "\n"), std::string::npos) << res.listing;
        EXPECT_NE(res.listing.find(std::string("\n") + target + ":\tdb\t0ffh"), std::string::npos) << res.listing;
    }
}

TEST(MubListing, LabelEquateWithoutColon) {
    MubRun r;
    // jmp into the second byte of mov a,#; START names that byte.
    RunResult res = r.run_bin({0x04, 0x03, 0x23, 0x00, 0x83}, "L 3 START\n");
    // No line begins at address 3, so there is no place for a label, and the name must be defined
    // by an equate. An equate takes no colon, unlike a label in the code.
    EXPECT_EQ(res.listing, header() +
                               "\n;\n\torg\t0\n;"
                               "\n\tjmp\tSTART"
                               "\n;"
                               "\n\tmov\ta,#0"
                               "\n\tret"
                               "\n;"
                               "\n;\tlabel equates\n;\n;  these are labels in the control file that reference\n"
                               ";  the middle of a multibyte instruction or reference\n"
                               ";  an address outside the initialized space\n;"
                               "\nSTART\tequ\t3" +
                               end_lines);
}

// The same image without a control file: the name is now made from the address, so its equate goes
// under the miscellaneous heading and not under the label one.
TEST(MubListing, MiscEquateInsideInstruction) {
    MubRun r;
    RunResult res = r.run_bin({0x04, 0x03, 0x23, 0x00, 0x83});
    EXPECT_EQ(res.listing, header() +
                               "\n;\n\torg\t0\n;"
                               "\n\tjmp\tX0003"
                               "\n;"
                               "\n\tmov\ta,#0"
                               "\n\tret"
                               "\n;"
                               "\n;\tmiscellaneous equates\n;\n;  these are addresses referenced in the code but\n"
                               ";  which are in the middle of a multibyte instruction\n"
                               ";  or are addresses outside the initialized space\n;"
                               "\nX0003\tequ\t3" +
                               end_lines);
}

// Address 50h is both named in the control file and called, yet not loaded. The name is defined by
// the label on its 0ffh byte; comparing the whole listing proves that no label equate defines it a
// second time.
TEST(MubListing, LabelOnUnloadedReferencedAddressDefinedOnce) {
    MubRun r;
    RunResult res = r.run_bin({0x14, 0x50, 0x83}, "L 50 far\n");
    EXPECT_EQ(res.listing, header() +
                               "\n;\n\torg\t0\n;"
                               "\n\tcall\tfar"
                               "\n\tret"
                               "\n;"
                               "\n\torg\t50h\n;"
                               "\nfar:\tdb\t0ffh"
                               "\n;" +
                               end_after_sep);
}

// The operand would lie at 1000h, beyond the space. It reads as 0, the instruction is still
// written whole, and the walk ends there without wrapping to address 0.
TEST(MubListing, TwoByteInstructionAtLastAddress) {
    MubRun r;
    r.write_hex_record("prog.hex", 0xFFF, {0x23});
    RunResult res = r.run({});
    EXPECT_EQ(res.listing, header("prog.hex") + "\n;\n\torg\t0fffh\n;\n\tmov\ta,#0" + end_lines);
}

TEST(MubListing, WordAndTableItemsAtLastAddress) {
    // The byte after 0xfff reads 0, its flag FLAG_EMPTY.
    {
        MubRun r;
        r.write_hex_record("prog.hex", 0xFFF, {0x12});
        // A region of one address still yields a whole word: 12h is the high byte and the missing
        // low byte is 0, which gives 1200h.
        r.write_file("prog.ctl", "W FFF\n");
        RunResult res = r.run({}, {"d"});
        EXPECT_EQ(res.listing, header("prog.hex") +
                                   "\n;\n\torg\t0fffh\n;"
                                   "\n\tdw\t1200h\t\t; 0fff - 12 00  .."
                                   "\n;" +
                                   end_after_sep);
    }
    {
        MubRun r;
        r.write_hex_record("prog.hex", 0xFFF, {0x05});
        // 05h and the missing byte make the address 500h. It is not loaded, so it gets its own org
        // and byte, placed before the table because the listing runs in address order.
        r.write_file("prog.ctl", "A FFF\n");
        RunResult res = r.run({});
        EXPECT_EQ(res.listing, header("prog.hex") +
                                   "\n;\n\torg\t500h\n;"
                                   "\nX0500:\tdb\t0ffh"
                                   "\n;"
                                   "\n\torg\t0fffh\n;"
                                   "\n\tdw\tX0500"
                                   "\n;" +
                                   end_after_sep);
    }
}

} // namespace
