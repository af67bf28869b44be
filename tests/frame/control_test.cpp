// The control file: fields of a line, effects on flag space and tables, messages.
#include <gtest/gtest.h>

#include <cctype>

#include "frame/passes.h"
#include "frame/text.h"
#include "support/run.h"
#include "toy.h"

namespace {

using frame::ControlLine;
using frame::RunContext;
using toy::Flavour;

// The parts expected from one line: its code in upper case, two addresses, and the word after the
// first address. An end of 0 means that none was given.
struct FieldCase {
    std::string line;
    char code;
    unsigned start, end;
    std::string name;
};

class ControlFields : public ::testing::TestWithParam<FieldCase> {};

TEST_P(ControlFields, Parse) {
    const FieldCase& c = GetParam();
    ControlLine l;
    ASSERT_TRUE(frame::parse_control_line(c.line, l));
    EXPECT_EQ(l.code, c.code);
    EXPECT_EQ(l.start, c.start);
    EXPECT_EQ(l.end, c.end);
    EXPECT_EQ(l.name, c.name);
}

// A minus gives the end itself, a plus a count: 1000+100 ends at 0x1000 + 0x100 - 1 = 0x10FF, and
// 0+0 wraps to 0xFFFF. A minus with no number makes the end equal the start. Numbers keep their
// low 16 bits, so 123456 reads as 0x3456. The name begins at the first non-blank character after
// the start address, so it includes the mark, and for 0x1F the number stops at x and leaves "x1F".
INSTANTIATE_TEST_SUITE_P(
    Lines, ControlFields,
    ::testing::Values(
        FieldCase{"B 1000-10FF", 'B', 0x1000, 0x10FF, "-10FF"}, FieldCase{"B 1000+100", 'B', 0x1000, 0x10FF, "+100"},
        FieldCase{"B 1000", 'B', 0x1000, 0, ""}, FieldCase{"B 1000-", 'B', 0x1000, 0x1000, "-"},
        FieldCase{"B 1000 2000", 'B', 0x1000, 0, "2000"}, FieldCase{"b\t1000\t-\t2000", 'B', 0x1000, 0x2000, "-"},
        FieldCase{"L 0200 START", 'L', 0x200, 0, "START"}, FieldCase{"l 200 START", 'L', 0x200, 0, "START"},
        FieldCase{"L 0200;note", 'L', 0x200, 0, ""}, FieldCase{"L 0200 ;note", 'L', 0x200, 0, ""},
        FieldCase{"L0200 A;B,C rest", 'L', 0x200, 0, "A;B,C"}, FieldCase{"S 0x1F NAME", 'S', 0, 0x1F, "x1F"},
        FieldCase{"S 1Fh", 'S', 0x1F, 0, "h"}, FieldCase{"T 123456", 'T', 0x3456, 0, ""},
        FieldCase{"W 0+0", 'W', 0, 0xFFFF, "+0"}, FieldCase{"L 100 start\n", 'L', 0x100, 0, "start"},
        FieldCase{"A 100-105 ", 'A', 0x100, 0x105, "-105"}, FieldCase{"C", 'C', 0, 0, ""}));

// A code must stand in the first column; a line that begins with a blank is skipped even if a
// valid code follows.
TEST(ControlFields, IgnoredLines) {
    ControlLine l;
    for (const char* line : {"", " L 0200 START", "\tB 100", ";comment", "\r", "\n"})
        EXPECT_FALSE(frame::parse_control_line(line, l)) << line;
    // The explicit length keeps the bytes behind the leading NUL; without it this would be the
    // empty line again.
    EXPECT_FALSE(frame::parse_control_line(std::string("\0B 100", 6), l));
}

// Keeps the context together with the processor and console it works on. Members are constructed
// in this order, so ctx must stay last of the three.
struct Harness {
    toy::ToyProcessor proc;
    frame::Console console;
    RunContext ctx;
    // Exit code of a frame::Fatal caught while reading, or -1 if none was thrown.
    int fatal = -1;
    explicit Harness(Flavour f) : proc(f), ctx(proc, console) {}
};

// Images: 0x0000-0x0FFF loaded with the byte value low address byte; then the control text.
std::unique_ptr<Harness> control(const std::string& text, Flavour flavour = Flavour::Vak) {
    auto r = std::make_unique<Harness>(flavour);
    r->ctx.images.clear();
    for (uint32_t a = 0; a < 0x1000; ++a) {
        // With each byte equal to its low address byte, the target of a table entry can be worked
        // out from where the entry stands.
        r->ctx.images.set_byte(a, static_cast<uint8_t>(a));
        // Flag 0 marks the address as loaded with nothing known about it. Addresses from 0x1000 up
        // keep the state that clear() gave them.
        r->ctx.images.set_flag(a, 0);
    }
    r->ctx.highest_address = 0xFFF;
    // A fatal error is recorded instead of ending the test, so the console and flags can still be
    // examined.
    try {
        frame::read_control_text(r->ctx, text);
    } catch (const frame::Fatal& f) {
        r->fatal = f.exit_code;
    }
    return r;
}

struct FlagCase {
    const char* name;
    std::string text;
    std::vector<std::pair<unsigned, unsigned>> flags; // address -> flag
};

class ControlFlags : public ::testing::TestWithParam<FlagCase> {};

TEST_P(ControlFlags, Set) {
    const FlagCase& c = GetParam();
    auto r = control(c.text);
    for (auto [addr, flag] : c.flags) EXPECT_EQ(r->ctx.images.flag(addr), flag) << std::hex << addr;
}

// A range code replaces the kind but keeps the bits 0x09: a label (0x01) followed by W gives 0x21,
// and B on an unloaded address gives 0x10 + 0x09 = 0x19. A label sets 0x01 and clears 0x0A, which
// turns 0xFF into 0xF5. An end below the start marks just the start address, and an A line without
// an end covers one entry of two bytes.
INSTANTIATE_TEST_SUITE_P(
    Codes, ControlFlags,
    ::testing::Values(
        FlagCase{"byte_range", "B 100-1FF\n", {{0xFF, 0}, {0x100, 0x10}, {0x1FF, 0x10}, {0x200, 0}}},
        FlagCase{"byte_count", "B 100+100\n", {{0x100, 0x10}, {0x1FF, 0x10}, {0x200, 0}}},
        FlagCase{"single_byte", "B 100\nB 110-\n", {{0x100, 0x10}, {0x101, 0}, {0x110, 0x10}, {0x111, 0}}},
        FlagCase{"blank_is_a_mark", "B 100 200\n", {{0x100, 0x10}, {0x101, 0}}},
        FlagCase{"end_below_start", "B 200-100\n", {{0x200, 0x10}, {0x1FF, 0}, {0x201, 0}}},
        FlagCase{"stops_at_ffff", "B E000-FFFF\n", {{0xE000, 0x19}, {0xFFFF, 0x19}, {0, 0}}},
        FlagCase{"last_range_decides", "T 100-10F\nB 108-10F\n", {{0x107, 0x04}, {0x108, 0x10}}},
        FlagCase{"kinds", "T 10\nW 20\nC 30\nI 40\n", {{0x10, 0x04}, {0x20, 0x20}, {0x30, 0x80}, {0x40, 0xFF}}},
        FlagCase{"label_survives_ranges", "L 100\nB 100\nW 100\n", {{0x100, 0x21}}},
        FlagCase{
            "unloaded_data_keeps_void", "B 2000\nT 2001\nC 2002\n", {{0x2000, 0x19}, {0x2001, 0x0D}, {0x2002, 0x89}}},
        FlagCase{"label_clears_mid_and_void", "I 300\nL 300\n", {{0x300, 0xF5}}},
        // Entries at 100, 102, 104: targets 0x0001, 0x0203, 0x0405 (high byte first).
        FlagCase{"address_table",
                 "A 100-105\n",
                 {{0x100, 0x40}, {0x105, 0x40}, {0x106, 0}, {0x0001, 0x01}, {0x0203, 0x01}, {0x0405, 0x01}}},
        FlagCase{"address_table_one_entry", "A 100\n", {{0x100, 0x40}, {0x101, 0x40}, {0x102, 0}, {0x0001, 0x01}}},
        FlagCase{"address_table_target_unloaded", "A 2000\n", {{0x2000, 0x49}, {0xFFFF, 0xF5}}}),
    [](const auto& info) { return std::string(info.param.name); });

// Lines without a name add nothing to the tables, so one label and one symbol remain of five
// lines. "L 0300" still marks its address. "L 0400;x" has no name, as the semicolon directly after
// the number starts a comment.
TEST(ControlFile, LabelsAndSymbols) {
    auto r = control("L 0200 START\nL 0300\nL 0400;x\nS 0040\nS 0D CR\n");
    EXPECT_EQ(r->ctx.labels.count(), 1u);
    EXPECT_EQ(r->ctx.symbols.count(), 1u);
    EXPECT_EQ(r->ctx.images.flag(0x300), 0x01);
    ASSERT_NE(r->ctx.lookup_label(0x200), nullptr);
    EXPECT_EQ(*r->ctx.lookup_label(0x200), "START");
    EXPECT_EQ(*r->ctx.lookup_symbol(0x0D), "CR");
    EXPECT_EQ(r->console.captured(), "\nReading control file   \r                        \rSorting labels   "
                                     "\r                        \rSorting symbols   ");
}

// Which names of L and S lines enter their tables, in each program. The address of
// an L line is marked whatever becomes of its name.
struct NameRuleCase {
    const char* name;
    std::string line;
    bool enters_vak;
    bool enters_pelk_mub;
};

void PrintTo(const NameRuleCase& c, std::ostream* os) { *os << c.line; }

class NameRule : public ::testing::TestWithParam<NameRuleCase> {};

// The line is parsed here as well, to learn its code, address and name, and is then read by a new
// harness for each flavour. Addresses in the cases must lie below 0x1000, where flags start at 0,
// because the flag is compared with exactly FLAG_REF.
TEST_P(NameRule, DecidesWhetherTheNameEnters) {
    const NameRuleCase& c = GetParam();
    ControlLine l;
    ASSERT_TRUE(frame::parse_control_line(c.line, l));
    for (Flavour f : {Flavour::Vak, Flavour::Pelk, Flavour::Mub}) {
        SCOPED_TRACE(testing::Message() << "flavour " << static_cast<int>(f));
        auto r = control(c.line + "\n", f);
        ASSERT_EQ(r->fatal, -1);
        const frame::NameTable& table = l.code == 'L' ? r->ctx.labels : r->ctx.symbols;
        const bool enters = f == Flavour::Vak ? c.enters_vak : c.enters_pelk_mub;
        ASSERT_EQ(table.count(), enters ? 1u : 0u);
        if (enters) {
            // With one entry expected, the first in the index has to be it, and its name must be
            // spelt just as in the line.
            EXPECT_EQ(table.index().front()->name, l.name);
        }
        if (l.code == 'L') {
            EXPECT_EQ(r->ctx.images.flag(l.start), frame::FLAG_REF);
        }
    }
}

// A generated name is an x and exactly four hex digits in either case. X0100 is accepted for a
// label at 0x0100 but refused at 0x0003, and refused for symbols at any address tried. X010,
// X01000 and X010g do not have that form and are ordinary names.
INSTANTIATE_TEST_SUITE_P(Names, NameRule,
                         ::testing::Values(
                             // Spelled like a generated name: only a label at the address of its digits.
                             NameRuleCase{"xname_elsewhere", "L 0003 X0100", false, false},
                             NameRuleCase{"xname_lower_case", "L 0003 x01Ab", false, false},
                             NameRuleCase{"xname_at_its_address", "L 0100 X0100", true, true},
                             NameRuleCase{"xname_at_its_address_any_case", "L 01ab x01AB", true, true},
                             NameRuleCase{"xname_symbol", "S 0100 X0100", false, false},
                             NameRuleCase{"xname_symbol_elsewhere", "S 0005 x0100", false, false},
                             NameRuleCase{"five_digits", "L 0003 X01000", true, true},
                             NameRuleCase{"three_digits", "L 0003 X010", true, true},
                             NameRuleCase{"not_hex", "L 0003 X010g", true, true},
                             NameRuleCase{"other_letter", "S 0003 Y0100", true, true},
                             NameRuleCase{"xname_with_more", "L 0003 X0100;x", true, true},
                             // A decimal digit first reads as a number.
                             NameRuleCase{"digit_label", "L 0003 0ffh", false, false},
                             NameRuleCase{"digit_label_word", "L 0220 9lives", false, false},
                             NameRuleCase{"digit_symbol", "S 0005 5five", false, false},
                             NameRuleCase{"hex_letter_first", "L 0003 ffh", true, true},
                             // pelk and mub: a label begins with a letter; symbols are free.
                             NameRuleCase{"letter_label", "L 0210 start", true, true},
                             NameRuleCase{"underscore_label", "L 0200 _start", true, false},
                             NameRuleCase{"question_mark_label", "L 0200 ?loop", true, false},
                             NameRuleCase{"underscore_symbol", "S 0005 _five", true, true}),
                         [](const auto& info) { return std::string(info.param.name); });

// The bytes 34 02 and 78 05 give the targets 0x0234 and 0x0578. Nothing is loaded there, so
// labelling them leaves 0xF5, as for an unloaded target in the flag table above.
TEST(ControlFile, LowByteFirstTables) {
    auto r = std::make_unique<Harness>(Flavour::Pelk);
    r->ctx.images.clear();
    const uint8_t bytes[] = {0x34, 0x02, 0x78, 0x05};
    for (int k = 0; k < 4; ++k) {
        r->ctx.images.set_byte(0x100 + k, bytes[k]);
        r->ctx.images.set_flag(0x100 + k, 0);
    }
    frame::read_control_text(r->ctx, "A 100-103\n");
    EXPECT_EQ(r->ctx.images.flag(0x234), 0xF5);
    EXPECT_EQ(r->ctx.images.flag(0x578), 0xF5);
}

// The entry holds 12 34. In either byte order the target lies above 0xFFF, the last address mub
// accepts, so no label is set and both bytes become word data, 0x20. The label bit already on the
// second byte survives and makes it 0x21.
TEST(ControlFile, MubTableEntryBeyondTheSpaceBecomesWords) {
    auto r = std::make_unique<Harness>(Flavour::Mub);
    r->ctx.images.clear();
    r->ctx.images.set_byte(0x100, 0x12);
    r->ctx.images.set_byte(0x101, 0x34);
    r->ctx.images.set_flag(0x100, 0);
    r->ctx.images.set_flag(0x101, 0x01);
    frame::read_control_text(r->ctx, "A 100-101\n");
    EXPECT_EQ(r->ctx.images.flag(0x100), 0x20);
    EXPECT_EQ(r->ctx.images.flag(0x101), 0x21);
}

// Control text for one flavour and the exact console output it must cause.
struct MessageCase {
    const char* name;
    Flavour flavour;
    std::string text;
    std::string console; // between "\nReading control file   " and the end
};

class ControlMessages : public ::testing::TestWithParam<MessageCase> {};

TEST_P(ControlMessages, Print) {
    const MessageCase& c = GetParam();
    auto r = control(c.text, c.flavour);
    // These messages are warnings: reading goes on with the next line and ends normally.
    EXPECT_EQ(r->fatal, -1);
    EXPECT_EQ(r->console.captured(), "\nReading control file   " + c.console);
}

// Returns to the start of the line and blanks out the message there. The cursor stays behind the
// blanks, so the next message begins with its own carriage return.
const std::string kClear = "\r                        ";

// Flavours differ in the details. Vak quotes the line without its end and prints the byte 0xe9 as
// 0xffe9, a negative char widened to 16 bits; pelk and mub keep the line end inside the quotes,
// and mub prints 0xe9. Mub also checks ranges: FFF+2 ends at 0xFFF + 2 - 1 = 0x1000, one too far,
// while "T FFF" passes and the address of a symbol is not checked.
INSTANTIATE_TEST_SUITE_P(
    Lines, ControlMessages,
    ::testing::Values(
        MessageCase{"unknown", Flavour::Vak, "D 0200\n#comment\n",
                    "\rUnknown control code: 0x44 in 'D 0200'\n\rUnknown control code: 0x23 in '#comment'\n"},
        MessageCase{"unknown_high", Flavour::Vak, "\xe9 100\n", "\rUnknown control code: 0xffe9 in '\xe9 100'\n"},
        MessageCase{"unknown_printf", Flavour::Vak, "%s%n\n", "\rUnknown control code: 0x25 in '%s%n'\n"},
        MessageCase{"processor_code", Flavour::Vak, "F 70 myreg\nF 90 p1\n",
                    "\rInvalid toy address: 0x70 in '70 myreg'\n"},
        MessageCase{"pelk_keeps_line_end", Flavour::Pelk, "F 90 port1\nK 1",
                    "\rUnknown control code: 0x46 in 'F 90 port1\n'\n\rUnknown control code: 0x4b in 'K 1'\n"},
        MessageCase{"mub_unknown", Flavour::Mub, "F 90\n\xe9\n",
                    "\nUnknown control code: 0x46 in 'F 90\n'\n\nUnknown control code: 0xe9 in '\xe9\n'\n" + kClear},
        MessageCase{"mub_range_check", Flavour::Mub, "T 1000\nT FFF+2\nT FFF\nS 2000 big\n",
                    "\rinvalid address specified: 1000, 0\n\rinvalid address specified: fff, 1000\n" + kClear +
                        "\rSorting symbols   " + kClear},
        MessageCase{"mub_register_code_to_processor", Flavour::Mub, "R 3 count\nR 90 x\n",
                    "\rInvalid toy address: 0x3 in '3 count\n'\n" + kClear}),
    [](const auto& info) { return std::string(info.param.name); });

// The range is refused as a whole: even 0xFFF, which is a valid address, gets no text flag.
TEST(ControlFile, MubRangeCheckLeavesTheFlagsAlone) {
    auto r = control("T FFF+2\n", Flavour::Mub);
    EXPECT_EQ(r->ctx.images.flag(0xFFF), 0);
}

// Only the second line is refused, for its own address. The 0 printed after 1000 is the end
// address, which that line lacks.
TEST(ControlFile, MubRangeCheckOfALabelLooksAtItsAddressOnly) {
    // The name "ab1000" would read as the end address 0x1000.
    auto r = control("L 200 ab1000\nL 1000 high\n", Flavour::Mub);
    EXPECT_EQ(r->console.captured(), "\nReading control file   \rinvalid address specified: 1000, 0\n" + kClear +
                                         "\rSorting labels   " + kClear);
    ASSERT_NE(r->ctx.lookup_label(0x200), nullptr);
    EXPECT_EQ(*r->ctx.lookup_label(0x200), "ab1000");
}

// The frame deals with B itself, so it is missing from the list, and the lower-case m arrives as
// M. Pelk hands neither F nor R to its processor.
TEST(ControlFile, ProcessorGetsItsCodesOnly) {
    auto r = control("F 10\nK 20\nm 30\nR 40\nB 50\n");
    EXPECT_EQ(r->proc.control_codes_seen, "FKMR");
    auto p = control("F 10\nR 40\n", Flavour::Pelk);
    EXPECT_EQ(p->proc.control_codes_seen, "");
}

// 1002 lines are twice 501, which gives two steps, each a backspace and the next character.
// Comment lines count as well. Mub shows no spinner and only clears the line at the end.
TEST(ControlFile, SpinnerAdvancesOncePer501Lines) {
    std::string text;
    for (int k = 0; k < 1002; ++k) text += "; line\n";
    EXPECT_EQ(control(text)->console.captured(), "\nReading control file   \b/\b|");
    EXPECT_EQ(control(text, Flavour::Mub)->console.captured(), "\nReading control file   " + kClear);
}

TEST(ControlFile, LongLinesAreReadWhole) {
    // A long comment never turns into control lines, a long name is kept whole.
    std::string comment = ";" + std::string(300, 'x') + "B 100\n";
    std::string name(5000, 'N');
    auto r = control(comment + "L 200 " + name + "\n");
    EXPECT_EQ(r->ctx.images.flag(0x100), 0);
    ASSERT_NE(r->ctx.lookup_label(0x200), nullptr);
    EXPECT_EQ(*r->ctx.lookup_label(0x200), name);
}

// For each byte value c except those of the letters L and S, in either case, the text gets a line
// of c repeated c + 1 times. The last lines reach the edge of the address space: a table entry
// starting at FFFF has its second byte beyond the end, and 0+0 covers 0 to 0xFFFF, where a loop
// with a 16-bit counter would not stop. Finishing without a fatal error is all that is asked.
TEST(ControlFile, AbsurdLinesDoNotHurt) {
    std::string junk;
    for (int c = 1; c < 256; ++c)
        if (std::toupper(c) != 'L' && std::toupper(c) != 'S')
            junk += std::string(1, static_cast<char>(c)) + std::string(c, static_cast<char>(c)) + "\n";
    junk += "A FFFF-FFFF\nA 0+0\nW 0+0\nL FFFF\n";
    auto r = control(junk);
    EXPECT_EQ(r->fatal, -1);
}

// The carriage return must not end up in the name, and must not disturb a line that ends with its
// address.
TEST(ControlFile, CrLfLineEnds) {
    auto r = control("L 0200 START\r\nB 300\r\n");
    ASSERT_NE(r->ctx.lookup_label(0x200), nullptr);
    EXPECT_EQ(*r->ctx.lookup_label(0x200), "START");
    EXPECT_EQ(r->ctx.images.flag(0x300), 0x10);
}

// There is no prog.ctl, which is allowed: vak does not mention a control file at all, and mub only
// clears the line before pass 1. The input is built with a count because the plain literal "\0"
// would give an empty file.
TEST(ControlFile, MissingFileIsNoError) {
    auto r = support::run_program(toy::factory(), {{"prog.bin", std::string(1, '\0')}}, {"prog"});
    EXPECT_EQ(r.exit_code, 0);
    EXPECT_EQ(r.console.find("control"), std::string::npos);
    auto m = support::run_program(toy::factory(Flavour::Mub), {{"prog.bin", std::string(1, '\0')}}, {"prog"});
    EXPECT_NE(m.console.find("\nreading prog.bin\n" + kClear + "\rPass 1"), std::string::npos) << m.console;
}

} // namespace
