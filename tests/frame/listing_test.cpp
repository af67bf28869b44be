// Pass 2: number notation, data formats, line splits, separators, org lines,
// filler and cut, the -d comment columns.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstring>
#include <random>

#include "frame/context.h"
#include "frame/listing.h"
#include "support/run.h"
#include "toy.h"

namespace {

using toy::Flavour;

// A value with the exact text expected for it, including any leading zero and the h suffix.
struct HexCase {
    uint32_t value;
    const char* text;
};

class WriteHex : public ::testing::TestWithParam<HexCase> {};

// The column starts at 8 and not at 0, so the test also shows that write_hex adds the length of
// its text to the column instead of setting it.
TEST_P(WriteHex, Notation) {
    frame::Listing out;
    out.out_column = 8;
    out.write_hex(GetParam().value);
    EXPECT_EQ(out.pending(), GetParam().text);
    EXPECT_EQ(out.out_column, 8 + std::string(GetParam().text).size());
}

// The values sit on both sides of each change in notation. Up to 9 a number is a plain digit, from
// 10 on it carries an h. A number whose first hex digit is a letter gets a zero in front, so that
// an assembler does not read it as a name: 9fh stays as it is, but a0 becomes 0a0h. The same step
// is tried at two, three and four digits.
INSTANTIATE_TEST_SUITE_P(Values, WriteHex,
                         ::testing::Values(HexCase{0, "0"}, HexCase{5, "5"}, HexCase{9, "9"}, HexCase{10, "0ah"},
                                           HexCase{0xF, "0fh"}, HexCase{0x10, "10h"}, HexCase{0x3F, "3fh"},
                                           HexCase{0x9F, "9fh"}, HexCase{0xA0, "0a0h"}, HexCase{0xFF, "0ffh"},
                                           HexCase{0x100, "100h"}, HexCase{0x9FF, "9ffh"}, HexCase{0xA00, "0a00h"},
                                           HexCase{0xFFF, "0fffh"}, HexCase{0x1000, "1000h"}, HexCase{0x1234, "1234h"},
                                           HexCase{0x9FFF, "9fffh"}, HexCase{0xA000, "0a000h"},
                                           HexCase{0xC000, "0c000h"}, HexCase{0xFFFF, "0ffffh"}));

TEST(ListingWriter, TabsAndMnemonics) {
    frame::Listing out;
    // The space becomes a tab, which takes the column from 3 to 8; the three characters of the
    // operand then bring it to 11.
    out.write_mnemonic("mov a,b");
    EXPECT_EQ(out.pending(), "mov\ta,b");
    EXPECT_EQ(out.out_column, 11u);
    // From 11 one tab reaches 16. The same call at 16 writes nothing, while passing true forces at
    // least one tab even at the target and so moves on to 24.
    out.tab_to(16, false);
    EXPECT_EQ(out.out_column, 16u);
    out.tab_to(16, false);
    EXPECT_EQ(out.out_column, 16u);
    out.tab_to(16, true);
    EXPECT_EQ(out.out_column, 24u);
    out.out_column = 200; // long lines count on, a tab still goes to the next multiple of 8
    // 200 is already a multiple of 8, so the tab must advance by a full eight columns and not stay
    // where it is.
    out.tab();
    EXPECT_EQ(out.out_column, 208u);
    // The high bit is dropped before the character is judged: C1h becomes 41h, an A. 7Fh and 1Fh
    // are control characters and turn into dots.
    EXPECT_EQ(frame::printable_char(0xC1), 'A');
    EXPECT_EQ(frame::printable_char(0x7F), '.');
    EXPECT_EQ(frame::printable_char(0x1F), '.');
    EXPECT_TRUE(frame::is_text_char(' '));
    // The apostrophe is printable but delimits the strings of the listing, so it cannot stand
    // inside a text item. The case apostrophe_splits_text shows the result: it is written as 27h
    // on a line of its own.
    EXPECT_FALSE(frame::is_text_char('\''));
    EXPECT_FALSE(frame::is_text_char(0x7F));
}

// Every way of writing against a model that counts one character at a time,
// across the writer's buffer (64 KB) and with pieces longer than it.
TEST(ListingWriter, ColumnsAndTextMatchACharacterModel) {
    // A fixed seed makes the sequence of calls the same in every run, so a failing step number can
    // be reproduced.
    std::mt19937 rng(7);
    frame::Listing out;
    std::string text;
    unsigned col = 0;
    // The reference that the writer is compared with: it appends one character at a time and keeps
    // the column beside the text. It must be given the text as it should come out, with spaces in
    // mnemonics already turned into tabs.
    auto model = [&](const std::string& piece) {
        for (char c : piece) {
            text += c;
            // Adding 8 and clearing the low three bits gives the next tab stop, strictly beyond
            // the current column: 11 gives 19 and then 16, and 16 gives 24.
            col = c == '\t' ? (col + 8) & ~7u : c == '\n' ? 0 : col + 1;
        }
    };
    // For a max over 1000 the length is exactly max, so the two long pieces are sure to exceed the
    // buffer. Otherwise the length is random from 0 to max, which also tries empty pieces. The
    // alphabet must not be empty, since its length is the divisor.
    auto random_text = [&](size_t max, const char* alphabet) {
        std::string t(max > 1000 ? max : rng() % (max + 1), ' ');
        for (char& c : t) c = alphabet[rng() % std::strlen(alphabet)];
        return t;
    };
    // Steps 5000 and 12000 are forced to the branches that write 70000 characters, one through
    // write and one through write_mnemonic. Those two branches test the step number themselves, so
    // the numbers in the switch and in the branches have to be changed together.
    for (int step = 0; step < 20000; ++step) {
        // Now and then a piece longer than the buffer.
        switch (step == 5000 ? 0 : step == 12000 ? 2 : rng() % 8) {
        case 0: {
            std::string t = random_text(step == 5000 ? 70000 : 12, "ab \t\n");
            out.write(t);
            model(t);
            break;
        }
        // This alphabet has neither tabs nor newlines, so the column can only grow by the length
        // of the piece.
        case 1: {
            std::string t = random_text(6, "xyz");
            out.write_plain(t);
            model(t);
            break;
        }
        // The original text goes to the writer first; only then are the spaces in it replaced for
        // the model. Every space counts as a tab, not just the first one behind the mnemonic.
        case 2: {
            std::string t = random_text(step == 12000 ? 70000 : 10, "mov a,@r0\t");
            out.write_mnemonic(t);
            for (char& c : t) c = c == ' ' ? '\t' : c;
            model(t);
            break;
        }
        // The target is chosen without regard to the current column and may lie to its left, in
        // which case only the forced tab is written, if any.
        case 3: {
            unsigned to = rng() % 60;
            bool one = rng() % 2;
            out.tab_to(to, one);
            std::string t;
            unsigned c = col;
            // The forced tab counts towards the target: from column 5 to 8 it is the only one
            // written. Without it, going from 11 to 20 takes two tabs, which end at 24, since tabs
            // stop only at multiples of eight.
            if (one) t += '\t', c = (c + 8) & ~7u;
            while (c < to) t += '\t', c = (c + 8) & ~7u;
            model(t);
            break;
        }
        case 4: {
            // The index runs from 0 to 2 and so picks one of the three characters, never the
            // terminating zero.
            char c = "q\t\n"[rng() % 3];
            out.write_char(c);
            model(std::string(1, c));
            break;
        }
        // This shows only that write_hex and hex_notation agree and that the column is right; the
        // notation itself is pinned by the fixed table of the WriteHex test.
        case 5: {
            uint32_t v = rng() & 0xFFFF;
            out.write_hex(v);
            model(frame::hex_notation(v));
            break;
        }
        // Odd steps use text with spaces but no newline, even steps mix in tabs and newlines. The
        // width of such a text depends on the column where it starts, so a width fixed during
        // preparation would go wrong here.
        case 6: {
            // Prepared once, written from any column.
            std::string t = random_text(10, step % 2 ? "ld a,(hl)" : "x y\t\n");
            out.write_mnemonic(frame::MnemonicText(t));
            for (char& c : t) c = c == ' ' ? '\t' : c;
            model(t);
            break;
        }
        // Digits are padded with zeros to four places and get no h and no extra leading zero: 5 is
        // written as 0005 and a000h as a000.
        default: {
            uint32_t v = rng() & 0xFFFF;
            out.write_digits(v, 4);
            char buf[8];
            std::snprintf(buf, sizeof buf, "%04x", v);
            model(buf);
            break;
        }
        }
        // Checking the column after every step stops the test at the first call that goes wrong,
        // before later newlines reset the column and hide the error.
        ASSERT_EQ(out.out_column, col) << "step " << step;
    }
    // The text is compared once at the end. With two pieces of 70000 characters it is longer than
    // the buffer in any case, so this also shows that pending returns everything written and not
    // just the last part.
    EXPECT_EQ(out.pending(), text);
}

struct ListingCase {
    const char* name;
    support::Files files;
    std::vector<std::string> args;
    Flavour flavour;
    std::string body; // the listing after its date line
};

// Cuts off the header up to and including the time of the fixed test clock, so the cases need not
// repeat it. If the time is not found, the whole listing is returned and the comparison fails with
// the full text in view.
std::string body_of(const std::string& listing) {
    size_t p = listing.find("9:05");
    return p == std::string::npos ? listing : listing.substr(p + 4);
}

class Listings : public ::testing::TestWithParam<ListingCase> {};

// The whole body is compared for equality, so each case also pins the separators, the tabs before
// the comments and the ending, not just the line it is named after.
TEST_P(Listings, Body) {
    const ListingCase& c = GetParam();
    auto r = support::run_program(toy::factory(c.flavour), c.files, c.args);
    ASSERT_EQ(r.exit_code, 0) << r.console;
    EXPECT_EQ(body_of(r.file("prog.toy")), c.body);
}

std::string bin(const char* bytes, size_t n) { return std::string(bytes, n); }
// The alphabet starts again after Z, which makes a wrong split visible: of 40 letters, the first
// 32 end in F and the second line must go on with G.
std::string letters(size_t n) {
    std::string s;
    for (size_t k = 0; k < n; ++k) s += static_cast<char>('A' + k % 26);
    return s;
}

// The ending when no equates are needed, with one separator. Cases of other flavours write out
// their own ending, since a double semicolon can stand there.
const char kEnd[] = "\n;\n\tend\n;\n\n";

// Control file ranges are hexadecimal and inclusive: "T 0-27" covers 40 bytes, split into 32 and
// 8. In high_text_counts_four an item like 'A'+80h takes four of the eight places on a line, so
// two of them fill one, and the third leaves room for just four numbers. A label starts a new
// line: with one at 4, twenty bytes are split 4, 8, 8. SIXSIX: takes seven columns and leaves room
// for a tab to column 8; SEVEN77: takes all eight, so its instruction moves to the next line.
// Missing operand bytes at the image end read as ff, giving Xffff.
INSTANTIATE_TEST_SUITE_P(
    Formats, Listings,
    ::testing::Values(
        ListingCase{"apostrophe_splits_text",
                    {{"prog.bin", "Hi'there"}, {"prog.ctl", "T 0-7\n"}},
                    {"prog", "b"},
                    Flavour::Vak,
                    "\n;\n\torg\t0\n;\n\tdb\t'Hi'\n\tdb\t27h\n\tdb\t'there'" + std::string(kEnd)},
        ListingCase{
            "text_of_40_with_comments",
            {{"prog.bin", letters(40)}, {"prog.ctl", "T 0-27\n"}},
            {"prog", "bd"},
            Flavour::Vak,
            "\n;\n\torg\t0\n;\n\tdb\t'ABCDEFGHIJKLMNOPQRSTUVWXYZABCDEF'\t; 0000\n\tdb\t'GHIJKLMN'\t\t\t\t; 0020" +
                std::string(kEnd)},
        ListingCase{"text_of_32",
                    {{"prog.bin", letters(32)}, {"prog.ctl", "T 0-1f\n"}},
                    {"prog", "b"},
                    Flavour::Vak,
                    "\n;\n\torg\t0\n;\n\tdb\t'ABCDEFGHIJKLMNOPQRSTUVWXYZABCDEF'" + std::string(kEnd)},
        // 0xC1 keeps FLAG_TEXT and is left out of the comment; 0x0D and 0xA7 are numbers.
        ListingCase{"high_bits_in_text",
                    {{"prog.bin", "ab\xc1\x0d\xa7"
                                  "cd"},
                     {"prog.ctl", "T 0-6\n"}},
                    {"prog", "bd"},
                    Flavour::Vak,
                    "\n;\n\torg\t0\n;\n\tdb\t'ab'\t\t\t\t\t; 0000\n\tdb\t'A'+80h,0dh,0a7h\t\t\t; 0002 .'\n"
                    "\tdb\t'cd'\t\t\t\t\t; 0005" +
                        std::string(kEnd)},
        // A full line leaves out what keeps FLAG_TEXT, as the end of a block does;
        // in the pelk flavour a full line shows every byte (high_text_counts_four).
        ListingCase{"full_byte_line_leaves_out_text",
                    {{"prog.bin", "\x30\xc1\x0d\xc2\x0e\xc3\x0f\xc4\x10"}, {"prog.ctl", "T 1-8\n"}},
                    {"prog", "bd"},
                    Flavour::Vak,
                    "\n;\n\torg\t0\n;\n\tret\t\t\t; 0000   30         0\n;\n"
                    "\tdb\t'A'+80h,0dh,'B'+80h,0eh,'C'+80h,0fh,'D'+80h,10h\t; 0001 ...." +
                        std::string(kEnd)},
        ListingCase{
            "high_text_counts_four",
            {{"prog.bin", "\xc1\xc2\xc3\x01\x02\x03\x04\x05"}, {"prog.ctl", "T 0-7\n"}},
            {"prog", "bd"},
            Flavour::Pelk,
            "\n;\n\torg\t0\n;\n\tdb\t'A'+80h,'B'+80h\t\t\t\t; 0000 AB\n\tdb\t'C'+80h,1,2,3,4\t\t\t\t; 0002 C....\n"
            "\tdb\t5\t\t\t\t\t; 0007 .\n;\n\tend\n;\n\n"},
        ListingCase{
            "byte_lines_and_a_label",
            {{"prog.bin", std::string(20, '\x05')}, {"prog.ctl", "B 0-13\nL 4\n"}},
            {"prog", "bd"},
            Flavour::Vak,
            "\n;\n\torg\t0\n;\n\tdb\t5,5,5,5\t\t\t\t\t; 0000 ....\nX0004:\tdb\t5,5,5,5,5,5,5,5\t\t\t\t; 0004 ........\n"
            "\tdb\t5,5,5,5,5,5,5,5\t\t\t\t; 000c ........" +
                std::string(kEnd)},
        ListingCase{"byte_lines_of_eight",
                    {{"prog.bin", std::string(20, '\x05')}, {"prog.ctl", "B 0-13\n"}},
                    {"prog", "b"},
                    Flavour::Vak,
                    "\n;\n\torg\t0\n;\n\tdb\t5,5,5,5,5,5,5,5\n\tdb\t5,5,5,5,5,5,5,5\n\tdb\t5,5,5,5" +
                        std::string(kEnd)},
        ListingCase{
            "words_join_and_symbols",
            {{"prog.bin", bin("\x12\x34\x56\x78\x9a\xbc\x30", 7)}, {"prog.ctl", "W 0-3\nW 4\nS 5678 sym\n"}},
            {"prog", "b"},
            Flavour::Vak,
            "\n;\n\torg\t0\n;\n\tdw\t1234h\n\tdw\tsym\n;\n\tdw\t9abch\n;\n\tret\n;\n;\tSymbol Equates\n;\n"
            ";  These are symbols from the control\n;  file that are referenced in the code.\n;\nsym:\tequ\t5678h" +
                std::string(kEnd)},
        ListingCase{"word_comments_mub",
                    {{"prog.bin", bin("\x12\x34\x41\x42\x30", 5)}, {"prog.ctl", "W 0\nA 2\n"}},
                    {"prog", "bd"},
                    Flavour::Mub,
                    "\n;\n\torg\t0\n;\n\tdw\t1234h\t\t; 0000 - 12 34  .4\n\tdw\t4142h\t\t; 0002 - 41 42  AB\n;\n"
                    "\tret\t\t\t; 0004   30         0\n;;\n\tend\n;\n\n"},
        ListingCase{
            "word_comments_vak",
            {{"prog.bin", bin("\x12\x34\x00\x04\x30", 5)}, {"prog.ctl", "W 0\nA 2\n"}},
            {"prog", "bd"},
            Flavour::Vak,
            "\n;\n\torg\t0\n;\n\tdw\t1234h\t\t; 0000   12 34      .4\n\tdw\tX0004\t\t; 0002   00 04      ..\n;\n"
            "X0004:\tret\t\t\t; 0004   30         0" +
                std::string(kEnd)},
        ListingCase{"address_table",
                    {{"prog.bin", bin("\x00\x04\x00\x05\x30\x30\x30", 7)}, {"prog.ctl", "A 0-3\nL 5 five\n"}},
                    {"prog", "b"},
                    Flavour::Vak,
                    "\n;\n\torg\t0\n;\n\tdw\tX0004\n\tdw\tfive\n;\nX0004:\tret\n;\nfive:\tret\n;\n\tret" +
                        std::string(kEnd)},
        ListingCase{"address_table_low_byte_first",
                    {{"prog.bin", bin("\x04\x00\x30\x30\x30", 5)}, {"prog.ctl", "A 0\n"}},
                    {"prog", "b"},
                    Flavour::Pelk,
                    "\n;\n\torg\t0\n;\n\tdw\tX0004\n;\n\tret\n;\n\tret\n;\nX0004:\tret\n;;\n\tend\n;\n\n"},
        ListingCase{"filler_after_return",
                    {{"prog.bin", bin("\x30\xff\xff\xff\x30", 5)}, {"prog.ctl", "L 4\n"}},
                    {"prog", "b"},
                    Flavour::Vak,
                    "\n;\n\torg\t0\n;\n\tret\n;\n\torg\t4\n;\nX0004:\tret" + std::string(kEnd)},
        ListingCase{"cut_after_nop",
                    {{"prog.bin", bin("\x30\x02\x00\x00\x00\x00\x30", 7)}},
                    {"prog", "bd"},
                    Flavour::Vak,
                    "\n;\n\torg\t0\n;\n\tret\t\t\t; 0000   30         0\n;\n\tld\ta,#0\t\t; 0001   02 00      ..\n"
                    "\tnop\t\t\t; 0003   00         .\t; data truncated\n;\n\torg\t6\n;\n"
                    "\tret\t\t\t; 0006   30         0" +
                        std::string(kEnd)},
        ListingCase{"forced_code_is_not_cut",
                    {{"prog.bin", bin("\x30\x02\x00\x00\x00\x00\x30", 7)}, {"prog.ctl", "C 3-5\n"}},
                    {"prog", "b"},
                    Flavour::Vak,
                    "\n;\n\torg\t0\n;\n\tret\n;\n\tld\ta,#0\n\tnop\n\tnop\n\tnop\n\tret" + std::string(kEnd)},
        ListingCase{"forced_code_is_still_filler",
                    {{"prog.bin", bin("\x10\x00\x05\x00\xff\x30", 6)}, {"prog.ctl", "C 3-4\n"}},
                    {"prog", "b"},
                    Flavour::Vak,
                    "\n;\n\torg\t0\n;\n\tjmp\tX0005\n;\n\torg\t5\n;\nX0005:\tret" + std::string(kEnd)},
        ListingCase{"filler_at_the_start",
                    {{"prog.bin", bin("\x00\xff\x02\x02", 4)}},
                    {"prog", "b"},
                    Flavour::Vak,
                    "\n;\n\torg\t2\n;\n\tld\ta,#2" + std::string(kEnd)},
        ListingCase{"label_of_six_and_of_seven",
                    {{"prog.bin", bin("\x02\x02\x02\x02", 4)}, {"prog.ctl", "L 0 SIXSIX\nL 2 SEVEN77\n"}},
                    {"prog", "b"},
                    Flavour::Vak,
                    "\n;\n\torg\t0\n;\nSIXSIX:\tld\ta,#2\nSEVEN77:\n\tld\ta,#2" + std::string(kEnd)},
        ListingCase{
            "comment_after_a_long_operand",
            {{"prog.bin", bin("\x10\x00\x00\x02\x02", 5)}, {"prog.ctl", "L 0 AVERYLONGLABELNAMEOFTWENTYSIX\n"}},
            {"prog", "bd"},
            Flavour::Vak,
            "\n;\n\torg\t0\n;\nAVERYLONGLABELNAMEOFTWENTYSIX:\n\tjmp\tAVERYLONGLABELNAMEOFTWENTYSIX; 0000   10 00 00   ...\n"
            ";\n\tld\ta,#2\t\t; 0003   02 02      .." +
                std::string(kEnd)},
        ListingCase{
            "instruction_at_the_last_byte",
            {{"prog.bin", bin("\x02\x02\x10", 3)}},
            {"prog", "b"},
            Flavour::Vak,
            "\n;\n\torg\t0\n;\n\tld\ta,#2\n\tjmp\tXffff\n;\n;\tMiscellaneous Equates\n;\n"
            ";  These are addresses referenced in the code but\n;  which are in the middle of a multibyte instruction\n"
            ";  or are addresses outside the initialized space.\n;\nXffff:\tequ\t0ffffh" +
                std::string(kEnd)},
        ListingCase{"code_runs_into_data",
                    {{"prog.bin", bin("\x02\x05\x06\x30", 4)}, {"prog.ctl", "B 2\n"}},
                    {"prog", "b"},
                    Flavour::Vak,
                    "\n;\n\torg\t0\n;\n\tld\ta,#5\n;\n\tdb\t6\n;\n\tret" + std::string(kEnd)},
        ListingCase{"ascii_macro",
                    {{"prog.bin", "ab"}, {"prog.ctl", "T 0-1\n"}},
                    {"prog", "ba"},
                    Flavour::Vak,
                    "\n;\nascii\tmacro\tx\n\tdb\t'#x#'\n\tendm\n;\n\torg\t0\n;\n\tascii\t'ab'" + std::string(kEnd)},
        ListingCase{"ascii_macro_uses_the_byte_directive",
                    {{"prog.bin", "ab"}, {"prog.ctl", "T 0-1\n"}},
                    {"prog", "bas"},
                    Flavour::Vak,
                    "\n;\nascii\tmacro\tx\n\tdefb\t'#x#'\n\tendm\n;\n\torg\t0\n;\n\tdefb\t'ab'" + std::string(kEnd)},
        ListingCase{"no_macro_in_pelk",
                    {{"prog.bin", "ab"}, {"prog.ctl", "T 0-1\n"}},
                    {"prog", "ba"},
                    Flavour::Pelk,
                    "\n;\n\torg\t0\n;\n\tascii\t'ab'\n;\n\tend\n;\n\n"},
        ListingCase{"mub_text_with_the_byte_directive",
                    {{"prog.bin", "ab"}, {"prog.ctl", "T 0-1\n"}},
                    {"prog", "bs"},
                    Flavour::Mub,
                    "\n;\n\torg\t0\n;\n\tdefb\t'ab'\n;;\n\tend\n;\n\n"},
        ListingCase{
            "referenced_hole_is_a_byte",
            {{"prog.hex", support::to_hex(0, bin("\x10\x00\x05", 3), false) + support::to_hex(6, bin("\x30", 1))}},
            {"prog"},
            Flavour::Vak,
            "\n;\n\torg\t0\n;\n\tjmp\tX0005\n;\n\torg\t5\n;\nX0005:\tdb\t0ffh\n;\n\tret" + std::string(kEnd)},
        ListingCase{"walk_ends_at_ffff",
                    {{"prog.bin", bin("\x02\x02\x20", 3)}},
                    {"prog", "b", "xfffd"},
                    Flavour::Vak,
                    "\n;\n\torg\t0fffdh\n;\n\tld\ta,#2\nXffff:\tcall\tXffff" + std::string(kEnd)},
        ListingCase{
            "gap_after_a_block",
            {{"prog.hex", support::to_hex(0, "ab", false) + support::to_hex(4, "\x30")}, {"prog.ctl", "T 0-1\n"}},
            {"prog"},
            Flavour::Vak,
            "\n;\n\torg\t0\n;\n\tdb\t'ab'\n;\n\torg\t4\n;\n\tret" + std::string(kEnd)},
        ListingCase{"printf_characters_in_names",
                    {{"prog.bin", bin("\x10\x00\x03\x05\x05", 5)}, {"prog.ctl", "L 3 %s%n\nS 5 %d\n"}},
                    {"prog", "b"},
                    Flavour::Vak,
                    "\n;\n\torg\t0\n;\n\tjmp\t%s%n\n;\n%s%n:\tld\ta,#%d\n;\n;\tSymbol Equates\n;\n"
                    ";  These are symbols from the control\n;  file that are referenced in the code.\n;\n%d:\tequ\t5" +
                        std::string(kEnd)}),
    [](const auto& info) { return std::string(info.param.name); });

// Unlike the cases above, this has no file list or flavour: the test always builds prog.bin from
// the bytes and prog.ctl from the control text. The args member is a single option word that
// follows the program name.
struct CutCase {
    const char* name;
    std::string bytes;
    const char* ctl;
    const char* args;
    std::string body;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of CutCase.
// Without it, the parameter would be shown in test output as a dump of the object's raw bytes.
void PrintTo(const CutCase& c, std::ostream* os) { *os << c.name; }

class CutBehindData : public ::testing::TestWithParam<CutCase> {};

// With filler only behind bit 0x10, a 00 or ff behind "60 00" and a short data range
// is cut, not dropped. The pending block is written before the cut's comment, which
// ends its last line; the data after the cut starts a block of its own at its own
// address.
TEST_P(CutBehindData, BlockIsWrittenFirst) {
    const CutCase& c = GetParam();
    // The second factory argument moves the filler condition to bit 0x10. With it, the 00 or ff
    // behind the data ends in a "data truncated" comment instead of vanishing without a trace.
    auto r = support::run_program(toy::factory(Flavour::Pelk, 0x10), {{"prog.bin", c.bytes}, {"prog.ctl", c.ctl}},
                                  {"prog", c.args});
    ASSERT_EQ(r.exit_code, 0) << r.console;
    EXPECT_EQ(body_of(r.file("prog.toy")), c.body);
}

// In the first case 60 00 fills 0 and 1, the B range writes 41h at 2, and the 00 at 3 is cut, so
// the listing resumes with org 4. In the third the range is two bytes long and the ff at 4 is cut,
// which moves the org to 5. The org follows the commented line directly, without a semicolon line
// in between. That comment must come after the data line's own address comment, which the last
// case shows with the d option.
INSTANTIATE_TEST_SUITE_P(
    Cases, CutBehindData,
    ::testing::Values(
        CutCase{
            "bytes", bin("\x60\x00\x41\x00\x0d", 5), "B 2\nB 4\n", "b",
            "\n;\n\torg\t0\n;\n\tdb\t60h,0\n;\n\tdb\t41h\t; data truncated\n\torg\t4\n;\n\tdb\t0dh\n;\n\tend\n;\n\n"},
        CutCase{
            "text", bin("\x60\x00\x41\x00\x0d", 5), "T 2\nT 4\n", "b",
            "\n;\n\torg\t0\n;\n\tdb\t60h,0\n;\n\tdb\t'A'\t; data truncated\n\torg\t4\n;\n\tdb\t0dh\n;\n\tend\n;\n\n"},
        CutCase{"ranges_with_comments", bin("\x60\xff\x41\x42\xff\x0d\x0e", 7), "B 2-3\nB 5-6\n", "bd",
                "\n;\n\torg\t0\n;\n\tdb\t60h,0ffh\t; 0000   60 ff      `.\n;\n"
                "\tdb\t41h,42h\t\t\t\t\t; 0002 AB\t; data truncated\n\torg\t5\n;\n"
                "\tdb\t0dh,0eh\t\t\t\t\t; 0005 ..\n;\n\tend\n;\n\n"}),
    [](const auto& info) { return std::string(info.param.name); });

// The range 0-207 covers 520 bytes. The label ends the first line after three bytes; from 3 on, 63
// lines of eight reach 1fbh, where five bytes are left before the limit of 512. Without the label
// the lines would end exactly at 200h and the break would not be visible.
TEST(Listing, BlocksEndAt512AndLinesStartAgain) {
    // A label at 3 shifts the lines of eight; the block ends after 512 bytes.
    auto r = support::run_program(
        toy::factory(), {{"prog.bin", std::string(520, '\x01')}, {"prog.ctl", "B 0-207\nL 3\n"}}, {"prog", "b"});
    std::string l = r.file("prog.toy");
    // Bytes 0x1fb..0x1ff end the first block (5 values), 0x200 starts a new line.
    EXPECT_NE(l.find("\n\tdb\t1,1,1,1,1\n\tdb\t1,1,1,1,1,1,1,1\n;\n\tend"), std::string::npos) << l;
}

TEST(Listing, HeaderAndDate) {
    std::tm t{};
    // The fields of std::tm count years from 1900 and months from 0, so these values stand for
    // December 2023. Month, day and hour have two digits here, while the minute 7 shows that it is
    // padded to 07.
    t.tm_year = 2023 - 1900;
    t.tm_mon = 11;
    t.tm_mday = 31;
    t.tm_hour = 23;
    t.tm_min = 7;
    auto r = support::run_program(toy::factory(), {{"prog.bin", "\x30"}}, {"prog", "b"}, t);
    const std::string head = ";\n;  TOY V1.0 Disassembly of prog.bin\n;  12/31/2023 23:07\n;\n\torg";
    // Only the beginning is compared; the text stops at the org directive, so this test does not
    // depend on the code that follows.
    EXPECT_EQ(r.file("prog.toy").substr(0, head.size()), head);
}

// Two failures with the same exit code 2: first a run whose input is missing, then one whose input
// is found but whose listing cannot be opened. Only the second checks the messages.
TEST(Listing, OutputCannotBeCreated) {
    auto r = support::run_program(toy::factory(), {{"prog.bin", "\x30"}}, {"nodir/prog", "b"});
    // The input is not there either: make one that is.
    EXPECT_EQ(r.exit_code, 2);
    support::TempDir dir;
    dir.write("prog.bin", "\x30");
    std::string out = dir.path() + "/prog.toy";
    // Opening a folder for writing fails for every user, including root, whereas a file without
    // write permission would not stop root. If mkdir itself fails, the rest would prove nothing,
    // hence the ASSERT.
    ASSERT_EQ(mkdir(out.c_str(), 0700), 0); // a folder where the listing should go
    toy::ToyProcessor proc;
    frame::Console console;
    frame::RunOptions options;
    std::tm clock = support::fixed_clock();
    // The options keep only a pointer, so the clock has to live until the run below has returned.
    options.clock = &clock;
    options.directory = dir.path();
    // The run is started directly and not through run_program, because it has to work in the
    // directory that was just prepared with the blocking folder.
    EXPECT_EQ(frame::run(proc, {"prog", "b"}, console, options), 2);
    const std::string& c = console.captured();
    // The expected text shows when the failure comes: Pass 1 has completed and Pass 2 has printed
    // its first address before the message appears. The file name is given without the directory.
    const std::string tail = "\rPass 1 - Reference search complete\nPass 2 0000\n* Can't open file prog.toy *\n";
    // As the tail is cut out by subtracting sizes, a console text shorter than it must stop the
    // test here, before the unsigned difference wraps.
    ASSERT_GE(c.size(), tail.size());
    EXPECT_EQ(c.substr(c.size() - tail.size()), tail);
}

} // namespace
