// Over random images and random control files, every name in an operand of a listing
// of vak, pelk, mub or rix is defined exactly once in it or is one the assembler knows.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <random>
#include <sstream>

#include "i8048/mub.h"
#include "i8051/as31_support.h"
#include "i8051/names.h"
#include "i8051/vak.h"
#include "i8080/rix.h"
#include "operand_names.h"
#include "support/peer_tools.h"
#include "support/random_case.h"
#include "support/run.h"
#include "z80/pelk.h"

namespace {

using names_test::check_operand_names;
using names_test::Dialect;

// ---------------------------------------------------------------------------
// The checker itself, on small listings.

struct CheckerCase {
    // Also becomes part of the test's name, so it may hold only letters, digits and underscores.
    const char* what;
    // A function and not a Dialect, so that the dialect is asked for when the test runs and not
    // while the table of cases is built.
    const Dialect& (*dialect)();
    const char* listing;
    const char* fault; // a text the first fault holds; "" for none
    const char* gap;   // the gap name reported; "" for none
};

// GoogleTest finds this by argument type and uses it to show the parameter; otherwise it would
// print the struct's raw bytes.
void PrintTo(const CheckerCase& c, std::ostream* os) { *os << c.what; }

class Checker : public testing::TestWithParam<CheckerCase> {};

// Faults and gap names are reported apart: a name the dialect has but as31 lacks goes into the gap
// and is no fault. Each case therefore checks both, and an empty text means that the list has to
// be empty.
TEST_P(Checker, FindsWhatTheListingLacks) {
    const CheckerCase& c = GetParam();
    const names_test::NameReport r = check_operand_names(c.listing, c.dialect());
    if (*c.fault) {
        ASSERT_FALSE(r.faults.empty());
        EXPECT_NE(r.faults.front().find(c.fault), std::string::npos) << r.faults.front();
    } else {
        // The text after << is evaluated only when the check fails, so front() is not called on an
        // empty list. The same holds for begin() below.
        EXPECT_TRUE(r.faults.empty()) << r.faults.front();
    }
    if (*c.gap) {
        EXPECT_EQ(r.gap.size(), 1u);
        EXPECT_EQ(r.gap.count(c.gap), 1u);
    } else {
        EXPECT_TRUE(r.gap.empty()) << r.gap.begin()->first;
    }
}

// Most cases come in pairs around one rule: adat without a definition is a gap and with an equate
// is not, and the prime is part of the name in af' but makes hl' an unknown one.
INSTANTIATE_TEST_SUITE_P(
    Listings, Checker,
    testing::Values(
        CheckerCase{"used_undefined", names_test::dialect_8080, "\tjmp\tX0100\n", "X0100 used but not defined", ""},
        CheckerCase{"defined_twice", names_test::dialect_z80, "X0100:\tnop\n;\nX0100:\tnop\n\tjp\tX0100\n",
                    "X0100 defined 2 times", ""},
        CheckerCase{"label_line_and_equate", names_test::dialect_z80, "X0100:\tnop\nX0100\tequ\t100h\n",
                    "X0100 defined 2 times", ""},
        CheckerCase{"equate_after_use", names_test::dialect_8048, "\tjmp\tX0010\t; 0000 04 10\n;\nX0010\tequ\t10h\n",
                    "", ""},
        CheckerCase{"long_label_alone", names_test::dialect_8051, "verylonglabel:\n\tsjmp\tverylonglabel\n", "", ""},
        CheckerCase{"register_and_sfr_names", names_test::dialect_8051,
                    "\tmov\ta,@r0\n\tmovc\ta,@a+dptr\n\tanl\tc,/p1.1\n\tmov\tc,20h.0\n\tsetb\tacc.7\n"
                    "\tmov\tsbuf,#0dh\n",
                    "", ""},
        CheckerCase{"unknown_sfr", names_test::dialect_8051, "\tmov\ta,uart\n", "uart used but not defined", ""},
        CheckerCase{"unknown_byte_of_a_bit", names_test::dialect_8051, "\tsetb\tuart.3\n", "uart used but not defined",
                    ""},
        CheckerCase{"derivative_sfr", names_test::dialect_8051, "\tmov\ta,adat\n", "", "adat"},
        CheckerCase{"derivative_bit_byte", names_test::dialect_8051, "\tclr\ti2cfg.2\n", "", "i2cfg"},
        CheckerCase{"derivative_defined", names_test::dialect_8051, "\tmov\ta,adat\nadat:\tequ\t84h\n", "", ""},
        CheckerCase{"text_is_no_name", names_test::dialect_8051, "\tdb\t'go; stop',0dh,'A'+80h\t; 0100 67\n", "", ""},
        CheckerCase{"comment_is_no_name", names_test::dialect_8080, "\tnop\t\t\t; 0000 00 nowhere\n", "", ""},
        CheckerCase{"prime_of_af", names_test::dialect_z80, "\tex\taf,af'\t\t; 0000 08\n\tld\ta,(ix+5)\n", "", ""},
        CheckerCase{"prime_elsewhere", names_test::dialect_z80, "\tex\tde,hl'\n", "hl' used but not defined", ""},
        CheckerCase{"hex_without_digit", names_test::dialect_8080, "\tmvi\ta,0ffh\n\tmvi\tb,ffh\n",
                    "ffh used but not defined", ""},
        CheckerCase{"decimal_number", names_test::dialect_8080, "\tmvi\ta,10\n", "not a number: 10", ""},
        CheckerCase{"label_without_colon", names_test::dialect_8048, "start\tnop\n", "label without a colon", ""},
        CheckerCase{"defines_a_register", names_test::dialect_8080, "c:\tnop\n", "the assembler's own name c", ""},
        CheckerCase{"stray_character", names_test::dialect_8048, "\tmov\ta,$\n", "unexpected character '$'", ""},
        CheckerCase{"open_text", names_test::dialect_8051, "\tdb\t'abc\n", "unterminated text", ""},
        CheckerCase{"ascii_macro", names_test::dialect_8051, "ascii\tmacro\tx\n\tdb\t'#x#'\n\tendm\n\tascii\t'Hi'\n",
                    "", ""},
        CheckerCase{"macro_not_closed", names_test::dialect_8051, "ascii\tmacro\tx\n\tdb\t'#x#'\n", "without endm",
                    ""}),
    [](const testing::TestParamInfo<CheckerCase>& info) { return std::string(info.param.what); });

// ---------------------------------------------------------------------------
// What as31 knows: the built-in names of the 8051 dialect assemble, the gap names
// do not (so the gap holds nothing the assembler would take).

bool as31_takes(const std::string& body) {
    // The result covers the whole text, so one refused line makes all of it fail. A caller that
    // wants to know about a single name has to pass that name alone.
    const as31rt::Assembly a = as31rt::assemble("\t.org\t0\n" + body + "\t.end\n");
    return a.ok;
}

// All names go into one program, since each of them has to be accepted; the program is printed
// when it fails. Byte names are tried as the source of a mov and bit names as the operand of setb.
TEST(As31Names, BuiltinNamesAssemble) {
    REQUIRE_AS31();
    std::string body;
    for (const std::string& n : names_test::as31_sfr_names()) body += "\tmov\ta," + n + "\n";
    for (const std::string& n : names_test::as31_bit_names()) body += "\tsetb\t" + n + "\n";
    // The bytes whose single bits can be addressed on an 8051 with timer 2. Bit 7 is the highest
    // number, so the dotted form is tried at its upper end.
    for (const char* n : {"p0", "tcon", "p1", "scon", "p2", "ie", "p3", "ip", "t2con", "psw", "acc", "b"})
        body += std::string("\tclr\t") + n + ".7\n";
    // Operand words that are neither byte nor bit names: the register pair ab, the pointers pc and
    // dptr, the carry and a bank register.
    body += "\tmov\tc,20h.0\n\tmul\tab\n\tmovc\ta,@a+pc\n\tmovx\ta,@dptr\n\tmov\tr7,a\n";
    EXPECT_TRUE(as31_takes(body)) << body;
}

TEST(As31Names, GapNamesAreUnknownToIt) {
    REQUIRE_AS31();
    const i8051::NameTables tables;
    std::string defined;
    for (const auto& [name, address] : as31rt::names_as31_lacks()) {
        // These names stand for addresses from 80h up, and the table is indexed without the top
        // bit: 84h is looked up at index 4. A name found there is a bit and needs setb, because
        // mov a would be the wrong form for it.
        const bool bit = tables.sfr_bit_names[address & 0x7F] == name;
        const std::string line = bit ? "\tsetb\t" + name + "\n" : "\tmov\ta," + name + "\n";
        // Each name is assembled on its own, as a joint program would be refused as soon as one of
        // them was unknown.
        EXPECT_FALSE(as31_takes(line)) << line;
        char equ[64];
        std::snprintf(equ, sizeof equ, "\t.equ\t%s, %u\n", name.c_str(), address);
        // Collects every definition together with its use. Assembling them at the end shows that
        // the refusals above came from the missing name and not from the form of the line.
        defined += equ + line;
    }
    // The same lines assemble once the names are defined.
    EXPECT_TRUE(as31_takes(defined)) << defined;
}

// The gap seen from the other side: an 8051 byte pair gives an operand the listing
// never defines.
TEST(VakListing, DerivativeSfrNameStaysUndefined) {
    i8051::Vak vak;
    // E5 84 is mov a with the direct address 84h, which the listing names adat, and 22 is ret.
    const support::RunResult r =
        support::run_program(vak, {{"prog.bin", std::string("\xE5\x84\x22", 3)}}, {"prog", "b"});
    ASSERT_EQ(r.exit_code, 0) << r.console;
    const std::string listing = r.file("prog.vak");
    EXPECT_NE(listing.find("\tmov\ta,adat\n"), std::string::npos) << listing;
    const names_test::NameReport report = check_operand_names(listing, names_test::dialect_8051());
    // The missing definition has to show up in the gap and not among the faults; the random test
    // relies on this when it demands an empty fault list.
    EXPECT_TRUE(report.faults.empty()) << report.faults.front();
    EXPECT_EQ(report.gap.count("adat"), 1u) << listing;
}

// ---------------------------------------------------------------------------
// The property, for each disassembler.

struct Listed {
    // Starts at -1, so a result that was never filled in cannot pass for a successful run.
    int exit_code = -1;
    std::string console;
    std::string listing;
};

// What the shared tests need to know about one disassembler. They go through these members only,
// so another one is added as a row of targets().
struct Target {
    const char* name;
    const Dialect& (*dialect)();
    support::RandomOptions options;
    // Control lines of the processor's own codes, appended to the random control file;
    // adds the names it gives.
    std::function<std::string(std::mt19937&, std::set<std::string>&)> own_lines;
    std::function<Listed(const support::RandomCase&)> run;
};

// Adds up to ten lines in vak's own codes. A name is the lower-case code letter, then nm and the
// line's number, so names do not repeat: code K with address 92 on the fourth line gives "K 92
// knm3".
std::string vak_name_lines(std::mt19937& rng, std::set<std::string>& names) {
    std::string ctl;
    std::uniform_int_distribution<int> count(0, 10), addr(0, 0xFF), pct(0, 99);
    const int n = count(rng);
    for (int k = 0; k < n; ++k) {
        const char code = "FKMR"[pct(rng) % 4];
        int a = addr(rng);
        // Nine times in ten the address is moved into the half its code uses: 12 becomes 92 for F
        // and K, and 92 becomes 12 for M and R. The rest stay as drawn, so lines outside the range
        // are met too.
        if (pct(rng) >= 10) a = code == 'F' || code == 'K' ? (a | 0x80) : (a & 0x7F); // mostly in range
        if (code == 'R' && pct(rng) < 40) a &= 0x1F;                                  // a register of a bank
        const std::string name = std::string(1, static_cast<char>(code + 32)) + "nm" + std::to_string(k);
        names.insert(name);
        char line[32];
        std::snprintf(line, sizeof line, "%c %02x %s\n", code, a, name.c_str());
        ctl += line;
    }
    return ctl;
}

// Up to two lines, with a decimal number from 0 to 19. The names are not added to the set, so
// their uses do not count towards control_uses.
std::string mub_register_lines(std::mt19937& rng, std::set<std::string>&) {
    std::string ctl;
    for (unsigned k = rng() % 3; k > 0; --k)
        ctl += "R " + std::to_string(rng() % 20) + " reg" + std::to_string(k) + "\n";
    return ctl;
}

// Stands in for a processor without codes of its own. The test calls own_lines without asking, and
// an empty std::function would throw.
std::string no_lines(std::mt19937&, std::set<std::string>&) { return {}; }

// Labels and symbols with long names (a label of more than six characters stands on
// a line of its own), at values the control file has not named yet.
std::string long_names(std::mt19937& rng, const support::RandomCase& c, uint32_t space, std::set<std::string>& names) {
    // Without a control file there is nothing to extend, and the case stays a run without one.
    const auto ctl = c.files.find("prog.ctl");
    if (ctl == c.files.end()) return {};
    // Kept apart because a label and a symbol may have the same value; only two of the same kind
    // would collide.
    std::set<unsigned> labels, symbols;
    std::istringstream in(ctl->second);
    for (std::string line; std::getline(in, line);) {
        unsigned v = 0;
        // Reads the hex value after the code letter and ignores lines that have none: "L 0100
        // start" puts 0x100 into labels.
        if (line.size() > 2 && std::sscanf(line.c_str() + 1, " %x", &v) == 1) {
            if (line[0] == 'L' || line[0] == 'l') labels.insert(v);
            if (line[0] == 'S') symbols.insert(v);
        }
    }
    size_t size = 0;
    for (const auto& [name, bytes] : c.files)
        if (name != "prog.ctl") size = bytes.size() / (name.ends_with(".hex") ? 2 : 1);
    std::string out;
    for (unsigned k = rng() % 4; k > 0; --k) {
        // The 32 extra values let some names fall just past the image. The mask wraps at the end
        // of the address space and needs space to be a power of two: with 0x1000, the value 0x1010
        // becomes 0x010.
        const unsigned v = (c.load_offset + rng() % (size + 32)) & (space - 1);
        const bool symbol = rng() % 3 == 0;
        // insert reports false for a value already present, whether it came from the control file
        // or from an earlier turn of this loop. Such a value is passed over, so no second name is
        // given to it.
        if (!(symbol ? symbols : labels).insert(v).second) continue;
        const std::string name = (symbol ? "symbol_long" : "label_long") + std::to_string(k);
        names.insert(name);
        char line[48];
        std::snprintf(line, sizeof line, "%c %04x %s\n", symbol ? 'S' : 'L', v, name.c_str());
        out += line;
    }
    return out;
}

// The lambda keeps the extension as a pointer and outlives this call, so the argument has to be a
// string literal or something that lives as long. Each run gets a new P from the factory, so no
// state passes from one case to the next.
template <class P> std::function<Listed(const support::RandomCase&)> frame_run(const char* extension) {
    return [extension](const support::RandomCase& c) {
        const support::RunResult r = support::run_program([] { return std::make_unique<P>(); }, c.files, c.args);
        return Listed{r.exit_code, r.console, r.file(c.args.front() + extension)};
    };
}

// Rix takes its console and folder in the constructor and has no use for support::run_program, so
// the folder is set up here. The listing is read before dir goes out of scope and removes the
// files.
Listed rix_run(const support::RandomCase& c) {
    support::TempDir dir;
    for (const auto& [name, bytes] : c.files) dir.write(name, bytes);
    std::ostringstream console;
    i8080::Rix rix(console, dir.path());
    Listed r;
    r.exit_code = rix.run(c.args);
    r.console = console.str();
    // The return value is not looked at; the random test checks instead that the listing is not
    // empty.
    support::read_file(dir.path() + "/" + c.args.front() + ".rix", r.listing);
    return r;
}

support::RandomOptions options(uint32_t space, const char* codes, const char* letters,
                               std::vector<uint8_t> favourites) {
    support::RandomOptions o;
    o.space = space;
    // A space smaller than 64 KB may be filled completely, which for 0x1000 means 4096 bytes. For
    // the full 64 KB the image is kept to 1536 bytes.
    o.max_image = space < 0x10000 ? space : 1536;
    o.codes = codes;
    o.option_letters = letters;
    o.favourite_bytes = std::move(favourites);
    return o;
}

// The order of the rows matters: RefusedNameCase and PropertyParam refer to them by index, 0 for
// vak, 1 for pelk, 2 for mub and 3 for rix. The table is built on the first call, so it is ready
// even when the parameter lists ask for it before the tests start.
const std::vector<Target>& targets() {
    static const std::vector<Target> t = {
        {"vak", names_test::dialect_8051,
         options(0x10000, "ABCILSTW", "dbxsa",
                 {0x02, 0x12, 0x80, 0x90, 0x75, 0x85, 0xE5, 0xF5, 0xD2, 0xC2, 0xB2, 0x72,
                  0xA0, 0x20, 0x30, 0x10, 0xB4, 0x01, 0x11, 0x73, 0xA5, 0x00, 0xFF, 0x22}),
         vak_name_lines,
         [](const support::RandomCase& c) {
             i8051::Vak vak;
             const support::RunResult r = support::run_program(vak, c.files, c.args);
             return Listed{r.exit_code, r.console, r.file("prog.vak")};
         }},
        {"pelk", names_test::dialect_z80,
         options(0x10000, "ABCILSTW", "dbxsa",
                 {0xCB, 0xDD, 0xED, 0xFD, 0xC3, 0xCD, 0xC2, 0x18, 0x20, 0x10, 0x01, 0x21, 0x31,
                  0x22, 0x2A, 0x32, 0x3A, 0xC9, 0xE9, 0x08, 0xDB, 0xD3, 0x36, 0x7E, 0x00, 0xFF}),
         no_lines, frame_run<z80::Pelk>(".z80")},
        {"mub", names_test::dialect_8048,
         options(0x1000, "ABCILSTWR", "dbs1",
                 {0x04, 0x14, 0x24, 0x34, 0x84, 0x94, 0xC6, 0xE8, 0x12, 0xE5, 0xF5, 0x83, 0x23, 0xB3, 0xA3, 0x86, 0x00,
                  0xFF}),
         mub_register_lines, frame_run<i8048::Mub>(".mub")},
        {"rix", names_test::dialect_8080,
         options(0x10000, "", "dbx", {0xC3, 0xCD, 0xC2, 0xCA, 0xDA, 0xE9, 0x21, 0x31, 0x22, 0x2A,
                                      0x32, 0x3A, 0x01, 0x11, 0xC9, 0x76, 0xDB, 0xD3, 0x00, 0xFF}),
         no_lines, rix_run},
    };
    return t;
}

// ---------------------------------------------------------------------------
// Control-file names that the tables refuse, in whole runs: the listing defines
// every name once.

struct RefusedNameCase {
    const char* what;
    size_t target; // index into targets()
    std::string bin;
    const char* ctl;
    std::vector<std::string> lines; // whole lines of the listing
};

void PrintTo(const RefusedNameCase& c, std::ostream* os) { *os << c.what; }

class RefusedNames : public testing::TestWithParam<RefusedNameCase> {};

// In the first case the jump to 0100 already needs the name X0100. Were the control file's X0100
// accepted at 0003, the listing would define it twice, so the instruction there is labelled X0003
// instead.
TEST_P(RefusedNames, LeaveEachNameDefinedOnce) {
    const RefusedNameCase& c = GetParam();
    const Target& t = targets()[c.target];
    support::RandomCase job;
    job.files = {{"prog.bin", c.bin}, {"prog.ctl", c.ctl}};
    // b loads the bytes as a binary with no offset, so the control file's 0003 is the fourth byte
    // of the image.
    job.args = {"prog", "b"};
    const Listed r = t.run(job);
    ASSERT_EQ(r.exit_code, 0) << r.console;
    const names_test::NameReport report = check_operand_names(r.listing, t.dialect());
    EXPECT_TRUE(report.faults.empty()) << report.faults.front() << "\n--- listing ---\n" << r.listing;
    // The newline on both sides makes this a match of a whole line, so a longer line that merely
    // contains the text does not count.
    for (const std::string& line : c.lines)
        EXPECT_NE(r.listing.find("\n" + line + "\n"), std::string::npos) << line << "\n--- listing ---\n" << r.listing;
}

// vak: ljmp 100h; mov a,#5; ret. pelk: jp 100h; ld a,5; ret. mub: jmp 100h; mov a,#5; ret.
const std::string kVakBytes("\x02\x01\x00\x74\x05\x22", 6);
// The length is given because the constructor would otherwise stop at the zero byte. The Z80
// stores the low byte of an address first, so 00 01 is 0100; the 8051 bytes above have the high
// byte first.
const std::string kPelkBytes("\xC3\x00\x01\x3E\x05\xC9", 6);
// The 8048 keeps the upper address bits of a jmp in the opcode: the top three bits of 24 are 001,
// which with the byte 00 gives 100. The jump takes two bytes, so the mov stands at 002.
const std::string kMubBytes("\x24\x00\x23\x05\x83", 5);

// A name of the generated form is kept only at the address it spells, and case makes no
// difference: x0100 is accepted at 0100 but refused at 0003. The mub target has no equate, because
// its listing defines X0100 on a db line.
INSTANTIATE_TEST_SUITE_P(
    Listings, RefusedNames,
    testing::Values(
        RefusedNameCase{"pelk_label_like_xname",
                        1,
                        kPelkBytes,
                        "L 0003 X0100\n",
                        {"\tjp\tX0100", "X0003:\tld\ta,5", "X0100\tequ\t100h"}},
        RefusedNameCase{
            "pelk_label_at_its_address", 1, kPelkBytes, "L 0100 x0100\n", {"\tjp\tx0100", "x0100\tequ\t100h"}},
        RefusedNameCase{"vak_symbol_and_label_like_xname",
                        0,
                        kVakBytes,
                        "S 0100 X0100\nL 0003 x0100\n",
                        {"\tljmp\tX0100", "X0003:\tmov\ta,#5", "X0100:\tequ\t100h"}},
        RefusedNameCase{"mub_label_like_xname",
                        2,
                        kMubBytes,
                        "L 002 X0100\n",
                        {"\tjmp\tX0100", "X0002:\tmov\ta,#5", "X0100:\tdb\t0ffh"}},
        // A name that begins with a digit would read as a number.
        RefusedNameCase{"pelk_label_like_a_number",
                        1,
                        std::string("\xC3\x03\x00\x3E\x05\xC9", 6),
                        "L 0003 0ffh\n",
                        {"\tjp\tX0003", "X0003:\tld\ta,5"}},
        RefusedNameCase{"vak_symbol_like_a_number",
                        0,
                        kVakBytes,
                        "S 0005 5five\nL 0003 3rd\n",
                        {"\tljmp\tX0100", "X0003:\tmov\ta,#5"}},
        RefusedNameCase{"mub_label_like_a_number", 2, kMubBytes, "L 002 2nd\nS 0005 0ah\n", {"X0002:\tmov\ta,#5"}}),
    [](const testing::TestParamInfo<RefusedNameCase>& info) { return std::string(info.param.what); });

struct PropertyParam {
    size_t target;
    // Feeds the one generator that all rounds of a test draw from.
    unsigned seed;
};

// Shows the processor and the seed, which are what is needed to repeat a failing run.
void PrintTo(const PropertyParam& p, std::ostream* os) { *os << targets()[p.target].name << "/" << p.seed; }

class OperandNames : public testing::TestWithParam<PropertyParam> {};

TEST_P(OperandNames, DefinedOnceOrKnownToTheAssembler) {
    const Target& t = targets()[GetParam().target];
    // The generator runs on through all 50 rounds, so a round can be repeated only by starting
    // from the seed and going through the rounds before it.
    std::mt19937 rng(GetParam().seed);
    std::map<std::string, std::string> gap;
    int defined_uses = 0, builtin_uses = 0, control_uses = 0;
    for (int round = 0; round < 50; ++round) {
        support::RandomCase c = support::random_case(rng, t.options);
        // mub's 8041 letter rides on an argument of its own.
        if (t.options.option_letters.find('1') != std::string::npos && rng() % 3 == 0) c.args.push_back("1");
        // A copy, extended by the two calls below. It ends up holding the names the control file
        // gives, whether or not the disassembler accepts them.
        std::set<std::string> names = c.names;
        const std::string own = t.own_lines(rng, names) + long_names(rng, c, t.options.space, names);
        // Indexing creates the control file when the random case had none, so lines from own_lines
        // also reach such a run.
        if (!own.empty()) c.files["prog.ctl"] += own;
        std::string args;
        for (const std::string& a : c.args) args += " " + a;
        SCOPED_TRACE(testing::Message() << t.name << args << ", round " << round << "\n--- control ---\n"
                                        << (c.files.count("prog.ctl") ? c.files.at("prog.ctl") : ""));
        // The trace above holds the arguments and the control file as they are passed here, so it
        // has to be set after own was added.
        const Listed r = t.run(c);
        ASSERT_EQ(r.exit_code, 0) << r.console;
        ASSERT_FALSE(r.listing.empty());
        const names_test::NameReport report = check_operand_names(r.listing, t.dialect());
        // Stops at the first listing with a fault, since the message prints that listing in full.
        ASSERT_TRUE(report.faults.empty()) << report.faults.front() << "\n--- listing ---\n" << r.listing;
        // Each used name is counted either as defined in the listing or as built in. The
        // control-file count overlaps with these two and does not replace them.
        for (const auto& [name, count] : report.used) {
            (report.defined.count(name) ? defined_uses : builtin_uses) += count;
            if (names.count(name)) control_uses += count;
        }
        // insert keeps the entry already present, so a name met in several rounds is recorded
        // once.
        gap.insert(report.gap.begin(), report.gap.end());
    }
    // The rounds met every kind of name.
    EXPECT_GT(defined_uses, 0);
    EXPECT_GT(builtin_uses, 0);
    // rix is given no control codes, so no name can come from a control file and the count would
    // stay zero.
    if (!t.options.codes.empty()) {
        EXPECT_GT(control_uses, 0);
    }
    std::string seen;
    for (const auto& [name, line] : gap) seen += (seen.empty() ? "" : " ") + name;
    // Gap names do not fail the test. They are written to the test report as a property, separated
    // by blanks.
    if (!seen.empty()) RecordProperty("undefined_builtin_names", seen);
}

std::vector<PropertyParam> all_params() {
    std::vector<PropertyParam> p;
    // Three seeds for each target. Adding the index gives every target its own sequence: seed 3 of
    // target 2 is 3 * 7919 + 2 = 23759.
    for (size_t t = 0; t < targets().size(); ++t)
        for (unsigned seed : {1u, 2u, 3u}) p.push_back({t, seed * 7919u + static_cast<unsigned>(t)});
    return p;
}

INSTANTIATE_TEST_SUITE_P(Random, OperandNames, testing::ValuesIn(all_params()),
                         [](const testing::TestParamInfo<PropertyParam>& info) {
                             // Test names have to be unique within the suite, which the
                             // processor's name together with the seed ensures, as in mub_23759.
                             return std::string(targets()[info.param.target].name) + "_" +
                                    std::to_string(info.param.seed);
                         });

} // namespace
