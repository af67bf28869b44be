// Pass 3: the three equate sections, their headings and the closing lines; every name
// the listing uses is defined exactly once.
#include <gtest/gtest.h>

#include "support/names.h"
#include "support/run.h"
#include "toy.h"

namespace {

using toy::Flavour;

// The length is passed explicitly because the images contain zero bytes: built from the pointer
// alone, "\x10\xc0\x00" would stop after two bytes. n has to match the number of bytes in the
// literal; a larger n would read past its end.
std::string bin(const char* bytes, size_t n) { return std::string(bytes, n); }

// Counts the places where a line starts with a semicolon directly followed by a tab, which is how
// the headings below begin. Bare ";" separators and the prose lines, which have two spaces after
// the semicolon, do not count. The search restarts one character after the last hit, so it always
// moves on and ends.
size_t headings(const std::string& text) {
    size_t n = 0;
    for (size_t p = text.find("\n;\t"); p != std::string::npos; p = text.find("\n;\t", p + 1)) ++n;
    return n;
}

// The listing ends with the tail, and every section heading is in the tail.
void expect_tail(const std::string& listing, const std::string& tail) {
    // This has to stop the helper before the subtraction below: with a listing shorter than the
    // tail, the unsigned difference would wrap and substr would throw instead of reporting a
    // mismatch. A failed ASSERT here leaves only this helper, not the test that called it.
    ASSERT_GE(listing.size(), tail.size()) << listing;
    EXPECT_EQ(listing.substr(listing.size() - tail.size()), tail) << listing;
    // The comparison of the endings alone would miss a section written too early. If an unwanted
    // section stood before the expected symbol section, the ending would still match, but the
    // listing would have two headings against one in the tail.
    EXPECT_EQ(headings(listing), headings(tail)) << listing;
}

// Each heading text begins with the newline that finishes the line before it and ends in a bare
// semicolon without a newline. The pieces can therefore be joined directly: every equate line
// brings its own leading "\n", and a further section is joined with "\n;" in front of its heading.
const char kMisc[] =
    "\n;\tMiscellaneous Equates\n;\n;  These are addresses referenced in the code but\n"
    ";  which are in the middle of a multibyte instruction\n;  or are addresses outside the initialized space.\n;";
const char kLabels[] =
    "\n;\tLabel Equates\n;\n;  These are labels in the control file that reference\n"
    ";  the middle of a multibyte instruction or reference\n;  an address outside the initialized space.\n;";
const char kSymbols[] =
    "\n;\tSymbol Equates\n;\n;  These are symbols from the control\n;  file that are referenced in the code.\n;";
// The lower-case headings differ in more than case: the last prose line has no full stop. They
// cannot be derived from the texts above by lowering the letters, so they are spelled out.
const char kLowerLabels[] =
    "\n;\tlabel equates\n;\n;  these are labels in the control file that reference\n"
    ";  the middle of a multibyte instruction or reference\n;  an address outside the initialized space\n;";
const char kLowerMisc[] =
    "\n;\tmiscellaneous equates\n;\n;  these are addresses referenced in the code but\n"
    ";  which are in the middle of a multibyte instruction\n;  or are addresses outside the initialized space\n;";

// One run of the program and the end of the listing it must give. The files map names to contents,
// with the image as prog.bin and the optional control file as prog.ctl. The tail has to reach back
// over the first section heading, because the headings in it are counted against the whole
// listing.
struct EquateCase {
    const char* name;
    support::Files files;
    std::vector<std::string> args;
    Flavour flavour;
    std::string tail;
};

class Equates : public ::testing::TestWithParam<EquateCase> {};

// The exit code is asserted first, so that a failed run shows its console output and not a
// confusing mismatch against a listing that may be incomplete.
TEST_P(Equates, Tail) {
    const EquateCase& c = GetParam();
    auto r = support::run_program(toy::factory(c.flavour), c.files, c.args);
    ASSERT_EQ(r.exit_code, 0) << r.console;
    std::string listing = r.file("prog.toy");
    expect_tail(listing, c.tail);
}

// The leading newline closes the last equate or code line, so this can follow any text that does
// not end in a newline itself. After code that already wrote its separator, the cases below expect
// one semicolon line before the end, not two, except where the flavour writes ";;".
const std::string kEnd = "\n;\n\tend\n;\n\n";

// In jump_into_an_instruction the jmp at 0 goes to 4, but the call at 3 occupies 3 to 5, so no
// line starts at 4 and X0004 needs an equate. In jump_outside_the_image the image is 3 + 0xFFD =
// 0x1000 bytes long, which leaves 2000h outside. Names that nothing uses, such as UNUSED and TAB,
// must not appear. The case all_three fixes the order: labels, symbols, then miscellaneous. The
// last two cases share their input and show that the word at 3 with a label at 4 gets an equate in
// Vak but none in Mub.
INSTANTIATE_TEST_SUITE_P(
    Sections, Equates,
    ::testing::Values(EquateCase{"none_after_an_open_line",
                                 {{"prog.bin", bin("\x02\x02", 2)}},
                                 {"prog", "b"},
                                 Flavour::Vak,
                                 "\n;\n\tend\n;\n\n"},
                      EquateCase{"none_after_a_separator",
                                 {{"prog.bin", bin("\x30", 1)}},
                                 {"prog", "b"},
                                 Flavour::Vak,
                                 "\tret\n;\n\tend\n;\n\n"},
                      EquateCase{"none_after_a_block",
                                 {{"prog.bin", "ab"}, {"prog.ctl", "T 0-1\n"}},
                                 {"prog", "b"},
                                 Flavour::Vak,
                                 "'ab'\n;\n\tend\n;\n\n"},
                      EquateCase{"double_semicolon_after_a_separator",
                                 {{"prog.bin", bin("\x30", 1)}},
                                 {"prog", "b"},
                                 Flavour::Pelk,
                                 "\tret\n;;\n\tend\n;\n\n"},
                      EquateCase{"pelk_after_an_open_line",
                                 {{"prog.bin", bin("\x02\x02", 2)}},
                                 {"prog", "b"},
                                 Flavour::Pelk,
                                 "\n;\n\tend\n;\n\n"},
                      EquateCase{"jump_outside_the_image",
                                 {{"prog.bin", std::string("\x10\x20\x00", 3) + std::string(0xFFD, '\x30')}},
                                 {"prog", "b"},
                                 Flavour::Vak,
                                 std::string(kMisc) + "\nX2000:\tequ\t2000h" + kEnd},
                      EquateCase{"jump_into_an_instruction",
                                 {{"prog.bin", bin("\x10\x00\x04\x20\x00\x06\x30", 7)}},
                                 {"prog", "b"},
                                 Flavour::Vak,
                                 std::string(kMisc) + "\nX0004:\tequ\t4" + kEnd},
                      EquateCase{"used_label_outside",
                                 {{"prog.bin", bin("\x10\xc0\x00", 3)}, {"prog.ctl", "L C000 TIMER\nL D000 UNUSED\n"}},
                                 {"prog", "b"},
                                 Flavour::Vak,
                                 std::string(kLabels) + "\nTIMER:\tequ\t0c000h" + kEnd},
                      EquateCase{"label_at_an_instruction",
                                 {{"prog.bin", bin("\x10\x00\x03\x30", 4)}, {"prog.ctl", "L 3 HERE\n"}},
                                 {"prog", "b"},
                                 Flavour::Vak,
                                 "\tret\n;\n\tend\n;\n\n"},
                      EquateCase{"used_symbol",
                                 {{"prog.bin", bin("\x0d\x0a", 2)}, {"prog.ctl", "B 0-1\nS D CR\nS 9 TAB\n"}},
                                 {"prog", "b"},
                                 Flavour::Vak,
                                 std::string(kSymbols) + "\nCR:\tequ\t0dh" + kEnd},
                      EquateCase{"all_three",
                                 {{"prog.bin", bin("\x10\x00\x04\x01\x05\x10\x80\x00\x30", 9)},
                                  {"prog.ctl", "L 4 INSIDE\nS 5 FIVE\n"}},
                                 {"prog", "b"},
                                 Flavour::Vak,
                                 std::string(kLabels) + "\nINSIDE:\tequ\t4\n;" + kSymbols + "\nFIVE:\tequ\t5\n;" +
                                     kMisc + "\nX8000:\tequ\t8000h" + kEnd},
                      EquateCase{
                          "lower_case_without_colons",
                          {{"prog.bin", bin("\x10\x04\x00\x01\x05\x30\x10\x00\x80", 9)}, {"prog.ctl", "L 4 START\n"}},
                          {"prog", "b"},
                          Flavour::Pelk,
                          std::string(kLowerLabels) + "\nSTART\tequ\t4\n;" + kLowerMisc + "\nX8000\tequ\t8000h" + kEnd},
                      EquateCase{"mub_misc_needs_mid",
                                 {{"prog.bin", bin("\x10\x00\x03\x12\x34\x30", 6)}, {"prog.ctl", "W 3\nL 4\n"}},
                                 {"prog", "b"},
                                 Flavour::Mub,
                                 "\tret\n;;\n\tend\n;\n\n"},
                      EquateCase{"vak_defines_an_address_inside_a_word",
                                 {{"prog.bin", bin("\x10\x00\x03\x12\x34\x30", 6)}, {"prog.ctl", "W 3\nL 4\n"}},
                                 {"prog", "b"},
                                 Flavour::Vak,
                                 std::string(kMisc) + "\nX0004:\tequ\t4" + kEnd}),
    [](const auto& info) { return std::string(info.param.name); });

// The processor is built here and not by the factory, because its own section has to be switched
// on before the run. The only instruction jumps to 8000h, outside the three-byte image, so a
// miscellaneous section must follow the processor's one.
TEST(Equates, ProcessorSectionsComeFirstAndEachHeadingGetsASeparator) {
    toy::ToyProcessor proc;
    proc.processor_section = true;
    auto r = support::run_program(proc, {{"prog.bin", bin("\x10\x80\x00", 3)}}, {"prog", "b"});
    // Both headings are in the expected tail, so the heading count also proves that neither
    // section is written a second time.
    expect_tail(r.file("prog.toy"),
                "\n;\tToy Equates\n;\ntoyreg:\tequ\t5\n;" + std::string(kMisc) + "\nX8000:\tequ\t8000h" + kEnd);
}

// The text block covers 0 and 1, and the bytes 02 0d behind it form the ld whose operand 0dh is
// replaced by the symbol CR.
TEST(Equates, OpenBlockGivesEveryHeadingAndTheEndASeparator) {
    auto r = support::run_program(
        toy::factory(), {{"prog.bin", std::string("ab\x02\x0d", 4)}, {"prog.ctl", "S D CR\nT 0-1\n"}}, {"prog", "b"});
    // The ld uses CR; the listing ends with a byte block that writes nothing owed.
    std::string l = r.file("prog.toy");
    // The searched text starts at the ld line and runs through the section to the end, so it pins
    // exactly one semicolon line between the last instruction and the heading. Anything extra in
    // between makes the search fail.
    EXPECT_NE(l.find("\tld\ta,#CR\n;" + std::string(kSymbols) + "\nCR:\tequ\t0dh" + kEnd), std::string::npos) << l;
}

// Names defined once where the passes would otherwise disagree.
struct OnceCase {
    const char* name;
    support::Files files;
    std::vector<std::string> args;
    Flavour flavour;
    // Fragments that must each occur somewhere in the listing; their order and number are not
    // checked.
    std::vector<std::string> must_contain;
    // Mostly the second definition that must be absent: with "X0500:\tret" required above,
    // "X0500:\tequ" here would mean that the name is defined by a label line and again by an
    // equate.
    std::vector<std::string> must_not_contain;
};

class DefinedOnce : public ::testing::TestWithParam<OnceCase> {};

TEST_P(DefinedOnce, Listing) {
    const OnceCase& c = GetParam();
    auto r = support::run_program(toy::factory(c.flavour), c.files, c.args);
    ASSERT_EQ(r.exit_code, 0) << r.console;
    std::string l = r.file("prog.toy");
    // A failure prints the fragment before the listing, since one case may look for several of
    // them.
    for (const std::string& s : c.must_contain) EXPECT_NE(l.find(s), std::string::npos) << s << "\n" << l;
    for (const std::string& s : c.must_not_contain) EXPECT_EQ(l.find(s), std::string::npos) << s << "\n" << l;
    std::set<std::string> known;
    auto problems = support::name_problems(support::scan_listing(l, {"START", "DATA", "HOLE", "sym"}));
    // The streamed text is evaluated only when the check fails, so front() is not called on an
    // empty list.
    EXPECT_TRUE(problems.empty()) << problems.front() << "\n" << l;
}

// In pass1_walks_again the jump at 300h refers to 100h, which is not loaded, while 101h holds 20h;
// the word is then written as 0ff20h. Only when 101h belongs to that word does decoding meet the
// jmp at 102h and mark 500h. Decoded as code, the 20h at 101h would be a three-byte call that
// swallows the jmp. In table_pairs_out_of_step the B line takes the byte at 0 out of the table, so
// the pairs start at 1 and the bytes 41 42 give X4142.
INSTANTIATE_TEST_SUITE_P(
    Mends, DefinedOnce,
    ::testing::Values(
        // Pass 1 steps over the word at 0x100 by two bytes, as Pass 2 does: the call
        // that a one-byte step would decode at 0x101 marks nothing, the jmp at 0x102
        // gets its target marked, so 0x0200 receives a label line.
        OnceCase{"pass1_steps_words_by_two",
                 {{"prog.hex", support::to_hex(0x100, bin("\x12\x20\x10\x02\x00\x30", 6), false) +
                                   support::to_hex(0x200, bin("\x30", 1))},
                  {"prog.ctl", "W 100\n"}},
                 {"prog", "x0"},
                 Flavour::Vak,
                 {"X0200:\tret"},
                 {"X1002", "X0200:\tequ"}},
        // A word over an unloaded byte becomes a word item only through a reference
        // that Pass 1 meets after it: Pass 1 walks again.
        OnceCase{"pass1_walks_again",
                 {{"prog.hex", support::to_hex(0, bin("\x30", 1), false) +
                                   support::to_hex(0x101, bin("\x20\x10\x05\x00\x30", 5), false) +
                                   support::to_hex(0x300, bin("\x10\x01\x00", 3), false) +
                                   support::to_hex(0x500, bin("\x30", 1))},
                  {"prog.ctl", "W 100\n"}},
                 {"prog"},
                 Flavour::Vak,
                 {"X0100:\tdw\t0ff20h", "\tjmp\tX0500", "X0500:\tret"},
                 {"X0500:\tequ"}},
        // A target inside a word item gets its equate.
        OnceCase{"target_inside_a_word",
                 {{"prog.bin", bin("\x10\x00\x04\x12\x34\x30", 6)}, {"prog.ctl", "W 3\n"}},
                 {"prog", "b"},
                 Flavour::Mub,
                 {"\tjmp\tX0004", "X0004\tequ\t4"},
                 {}},
        // A table entry voided by a later I line is still written, and defined.
        OnceCase{"voided_table_target",
                 {{"prog.bin", bin("\x00\x05\x30\x30\x30\x30", 6)}, {"prog.ctl", "A 0\nI 5\n"}},
                 {"prog", "b"},
                 Flavour::Vak,
                 {"\tdw\tX0005", "X0005:\tequ\t5"},
                 {}},
        // A label of the control file on a referenced unloaded address: its label line
        // defines it; no equate as well.
        OnceCase{"label_on_an_unloaded_target",
                 {{"prog.bin", bin("\x10\x08\x50\x30", 4)}, {"prog.ctl", "L 850 HOLE\n"}},
                 {"prog", "b"},
                 Flavour::Mub,
                 {"\tjmp\tHOLE", "HOLE:\tdb\t0"},
                 {"HOLE\tequ"}},
        // The same in a hole of the loaded range.
        OnceCase{"label_in_a_hole",
                 {{"prog.hex", support::to_hex(0, bin("\x10\x00\x05", 3), false) + support::to_hex(8, bin("\x30", 1))},
                  {"prog.ctl", "L 5 HOLE\n"}},
                 {"prog"},
                 Flavour::Vak,
                 {"\tjmp\tHOLE", "HOLE:\tdb\t0ffh"},
                 {"HOLE:\tequ"}},
        // A label inside an instruction of a C range is defined by an equate.
        OnceCase{"label_inside_forced_code",
                 {{"prog.bin", bin("\x10\x00\x04\x20\x01\x00\x30", 7)}, {"prog.ctl", "C 0-6\nL 4 START\n"}},
                 {"prog", "b"},
                 Flavour::Mub,
                 {"\tjmp\tSTART", "START\tequ\t4"},
                 {}},
        // A table entry paired out of step with its A line names a value beyond the
        // 8048 space: defined after the addresses of the space.
        OnceCase{"table_pairs_out_of_step",
                 {{"prog.bin", bin("\x00\x41\x42\x00\x30", 5)}, {"prog.ctl", "A 0-3\nB 0\n"}},
                 {"prog", "b"},
                 Flavour::Mub,
                 {"X4142\tequ\t4142h"},
                 {}}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
