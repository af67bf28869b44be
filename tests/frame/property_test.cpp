// Random images and control files: the run never fails, every name that the
// listing uses is defined exactly once, and the listing puts every byte back at
// its own address.
#include <gtest/gtest.h>

#include <random>

#include "frame/text.h"
#include "support/names.h"
#include "support/random_case.h"
#include "support/run.h"
#include "toy.h"

namespace {

using toy::Flavour;

// The line without its comment: from the first ';' outside quotes on.
std::string code_part(const std::string& line) {
    bool quoted = false;
    for (size_t k = 0; k < line.size(); ++k) {
        if (line[k] == '\'') quoted = !quoted;
        else if (line[k] == ';' && !quoted) return line.substr(0, k);
    }
    return line;
}

// Operands split at commas outside quotes.
std::vector<std::string> operands(const std::string& text) {
    std::vector<std::string> out(1);
    bool quoted = false;
    for (char ch : text) {
        if (ch == '\'') quoted = !quoted;
        if (ch == ',' && !quoted) out.emplace_back();
        else out.back() += ch;
    }
    return out;
}

// A number in the listing's notation (5, 0ah, 1234h); false for a name.
bool number(const std::string& text, uint32_t& value) {
    if (text.empty() || text[0] < '0' || text[0] > '9') return false;
    const bool hex = text.back() == 'h';
    size_t used = 0;
    value = static_cast<uint32_t>(std::stoul(text, &used, hex ? 16 : 10));
    return used == text.size() - (hex ? 1 : 0);
}

// Opcodes the toy writes with each mnemonic (toy.h).
bool opcode_fits(const std::string& mnemonic, uint8_t op) {
    const unsigned kind = op >> 4;
    if (mnemonic == "nop") return op == 0x00;
    if (mnemonic == "mov") return op == 0xFF;
    if (mnemonic == "ld") return kind == 0 && op != 0x00;
    if (mnemonic == "jmp") return kind == 1;
    if (mnemonic == "call") return kind == 2;
    if (mnemonic == "ret") return kind == 3;
    if (mnemonic == "br") return kind == 4;
    if (mnemonic == "lxi") return kind == 5;
    if (mnemonic == "inc") return kind >= 6 && op != 0x60 && op != 0xFF;
    return false;
}

// Reads a toy listing as an assembler would place it: org lines and the length of
// each line. Every value it can read (numbers, text, 'c'+80h, the opcode of each
// mnemonic and its number operands) must be the image's byte at that address, no
// address may be written twice, and every loaded byte from the load offset on that
// the listing leaves out must be 00 or ff (filler) or lie in an I range.
std::string placement_faults(const std::string& listing, const support::RandomCase& c, uint32_t space, bool low_first) {
    std::string faults;
    auto fault = [&](const std::string& what, uint32_t a) {
        if (faults.size() < 400) faults += frame::strprintf("%04x: ", a) + what + "\n";
    };
    auto image = [&](uint32_t a) {
        auto in = c.loaded.find(a);
        return in == c.loaded.end() ? uint8_t{0xFF} : in->second;
    };
    std::set<uint32_t> defined;
    uint32_t at = 0;
    bool in_segment = false;
    auto place = [&](uint32_t a, int value, const std::string& line) { // value -1: not known
        if (a >= space) return;
        if (!defined.insert(a).second) fault("written twice: " + line, a);
        if (value >= 0 && image(a) != value) fault(frame::strprintf("%02x for %02x: ", value, image(a)) + line, a);
    };
    for (const std::string& whole : support::split_lines(listing)) {
        std::string line = code_part(whole);
        if (line.find("\tequ\t") != std::string::npos) continue;
        size_t tab = line.find('\t');
        if (tab == std::string::npos) continue; // empty, a comment or a label alone
        std::string rest = line.substr(tab + 1);
        while (!rest.empty() && rest.back() == '\t') rest.pop_back();
        const size_t gap = rest.find('\t');
        const std::string mnemonic = rest.substr(0, gap);
        const std::string operand = gap == std::string::npos ? "" : rest.substr(gap + 1);
        uint32_t v = 0;
        if (mnemonic == "org") {
            if (!number(operand, at)) fault("org without a number: " + whole, at);
            in_segment = true;
            continue;
        }
        if (mnemonic == "end") break;
        if (!in_segment) continue; // the ascii macro definition
        if (mnemonic == "db" || mnemonic == "defb" || mnemonic == "ascii") {
            for (const std::string& item : operands(operand)) {
                if (item.size() == 7 && item[0] == '\'' && item.substr(2) == "'+80h") {
                    place(at++, static_cast<uint8_t>(item[1]) | 0x80, whole);
                } else if (item.size() >= 2 && item[0] == '\'' && item.back() == '\'') {
                    for (size_t k = 1; k + 1 < item.size(); ++k) place(at++, static_cast<uint8_t>(item[k]), whole);
                } else {
                    place(at++, number(item, v) ? static_cast<int>(v) : -1, whole);
                }
            }
        } else if (mnemonic == "dw" || mnemonic == "defw") {
            const bool known = number(operand, v);
            place(at, known ? static_cast<int>(low_first ? v & 0xFF : v >> 8) : -1, whole);
            place(at + 1, known ? static_cast<int>(low_first ? v >> 8 : v & 0xFF) : -1, whole);
            at += 2;
        } else {
            if (at < space && !opcode_fits(mnemonic, image(at))) fault("opcode of " + whole, at);
            unsigned length = 1;
            if (mnemonic == "ld" || mnemonic == "br") length = 2;
            if (mnemonic == "jmp" || mnemonic == "call" || mnemonic == "lxi") length = 3;
            place(at, -1, whole);
            int second = -1, third = -1;
            if (mnemonic == "ld" && operand.size() > 3 && number(operand.substr(3), v)) second = static_cast<int>(v);
            if (mnemonic == "lxi" && number(operand, v)) {
                second = static_cast<int>(low_first ? v & 0xFF : v >> 8);
                third = static_cast<int>(low_first ? v >> 8 : v & 0xFF);
            }
            if (length >= 2) place(at + 1, second, whole);
            if (length == 3) place(at + 2, third, whole);
            at += length;
        }
    }
    for (const auto& [a, b] : c.loaded) {
        if (a < c.load_offset || a >= space || defined.count(a) || c.ignored.count(a)) continue;
        if (b != 0x00 && b != 0xFF) fault(frame::strprintf("byte %02x left out", b), a);
    }
    return faults;
}

struct PropertyCase {
    const char* name;
    Flavour flavour;
    uint32_t space;
    const char* letters;
    unsigned seed;
    uint8_t filler_bit; // of the toy: 0x10 cuts 00 and ff behind "60 00" and "60 ff"
};

void PrintTo(const PropertyCase& c, std::ostream* os) { *os << c.name; }

class Property : public ::testing::TestWithParam<PropertyCase> {};

TEST_P(Property, NamesAndPlaces) {
    const PropertyCase& pc = GetParam();
    std::mt19937 rng(pc.seed);
    support::RandomOptions options;
    options.space = pc.space;
    options.option_letters = pc.letters;
    // The toy's opcodes with operands and jumps, its prefix pair, and filler.
    options.favourite_bytes = {0x00, 0xFF, 0x01, 0x10, 0x12, 0x20, 0x21, 0x30, 0x40, 0x41, 0x50, 0x60};
    options.undefined = {{0x60, 0x00}, {0x60, 0xFF}, {0x60, 0x41}};
    const bool low_first = toy::description(pc.flavour).words_low_first;
    for (int n = 0; n < 80; ++n) {
        support::RandomCase c = support::random_case(rng, options);
        support::RunResult r = support::run_program(toy::factory(pc.flavour, pc.filler_bit), c.files, c.args);
        std::string args;
        for (auto& a : c.args) args += a + " ";
        SCOPED_TRACE(testing::Message() << "case " << n << " (" << args << ")\n--- control ---\n"
                                        << c.files["prog.ctl"]);
        ASSERT_EQ(r.exit_code, 0) << r.console;
        std::string listing = r.file("prog.toy");
        ASSERT_FALSE(listing.empty());
        support::ListingNames names = support::scan_listing(listing, c.names);
        std::vector<std::string> problems = support::name_problems(names);
        ASSERT_TRUE(problems.empty()) << problems.front() << "\n" << listing;
        ASSERT_EQ(placement_faults(listing, c, pc.space, low_first), "") << listing;
    }
}

INSTANTIATE_TEST_SUITE_P(Flavours, Property,
                         ::testing::Values(PropertyCase{"vak_1", Flavour::Vak, 0x10000, "dbxsa", 1, 0x80},
                                           PropertyCase{"vak_2", Flavour::Vak, 0x10000, "dbxsa", 2, 0x80},
                                           PropertyCase{"pelk_1", Flavour::Pelk, 0x10000, "dbxsa", 3, 0x80},
                                           PropertyCase{"pelk_2", Flavour::Pelk, 0x10000, "dbxsa", 4, 0x80},
                                           PropertyCase{"pelk_cut_1", Flavour::Pelk, 0x10000, "dbxsa", 7, 0x10},
                                           PropertyCase{"pelk_cut_2", Flavour::Pelk, 0x10000, "dbxsa", 8, 0x10},
                                           PropertyCase{"mub_1", Flavour::Mub, 0x1000, "dbs", 5, 0x80},
                                           PropertyCase{"mub_2", Flavour::Mub, 0x1000, "dbs", 6, 0x80}),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
