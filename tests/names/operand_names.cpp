/*
 * Splits each line of a listing into label field, mnemonic and operands, tallies the names defined
 * and the names used in one pass, and compares the two tallies after the last line, so a name may
 * be used above its definition. The scanner holds references to the caller's dialect and report
 * and writes its findings straight into that report. Each dialect is a table of names plus two
 * suffix switches, built on the first call and shared by reference afterwards; the 8051 table is
 * put together from the SFR and bit name sets.
 */
#include "operand_names.h"

#include <cctype>
#include <cstring>

#include "i8051/as31_support.h"

namespace names_test {

namespace {

// The cast is needed because the ctype functions are undefined for negative values, which a plain
// char can hold for bytes above 7fh.
bool ident_start(char c) { return std::isalpha(static_cast<unsigned char>(c)) || c == '_' || c == '?'; }
bool ident_char(char c) { return ident_start(c) || std::isdigit(static_cast<unsigned char>(c)); }
bool digit(char c) { return c >= '0' && c <= '9'; }

bool is_identifier(const std::string& s) {
    if (s.empty() || !ident_start(s[0])) return false;
    for (char c : s)
        if (!ident_char(c)) return false;
    return true;
}

// The listing's numbers: one decimal digit, or lower-case hex digits with "h" that
// start with a decimal digit (5, 0ah, 3fh, 1234h).
bool is_number(const std::string& t) {
    // A single character must be a decimal digit, and anything longer needs the h: 9 and 0ah pass,
    // 10 and ah fail.
    if (t.size() == 1) return digit(t[0]);
    if (t.size() < 2 || t.back() != 'h' || !digit(t[0])) return false;
    for (size_t k = 0; k + 1 < t.size(); ++k)
        if (!digit(t[k]) && !(t[k] >= 'a' && t[k] <= 'f')) return false;
    return true;
}

struct Scan {
    const Dialect& dialect;
    NameReport& report;
    std::map<std::string, std::string> first_use; // name -> listing line

    void fault(const std::string& what, const std::string& line) { report.faults.push_back(what + ": " + line); }

    void use(const std::string& name, const std::string& line) {
        ++report.used[name];
        first_use.emplace(name, line);
    }

    // After the digits of a bit address or a bit-addressable byte: ".0" to ".7".
    bool bit_after(const std::string& s, size_t& k) {
        // Moves k past the suffix only when the dot and the digit are both there. On a refusal k
        // stays where it was, which lets the callers report a leftover dot.
        if (!dialect.bit_suffix || k + 1 >= s.size() || s[k] != '.' || s[k + 1] < '0' || s[k + 1] > '7') return false;
        k += 2;
        return true;
    }

    void operands(const std::string& s, const std::string& line) {
        for (size_t k = 0; k < s.size();) {
            const char c = s[k];
            // A semicolon inside quotes is stepped over by the quote branch below and does not end
            // the scan.
            if (c == ';') return; // the comment field
            if (c == ' ' || c == '\t' || std::strchr(",()+-#@/", c)) {
                ++k;
                continue;
            }
            if (c == '\'') {
                const size_t close = s.find('\'', k + 1);
                // Gives up on the rest of the line, so names after the open quote are not counted.
                if (close == std::string::npos) return fault("unterminated text", line);
                k = close + 1;
                continue;
            }
            if (digit(c)) {
                const size_t from = k;
                while (k < s.size() && ident_char(s[k])) ++k;
                const std::string token = s.substr(from, k - from);
                if (!is_number(token)) fault("not a number: " + token, line);
                bit_after(s, k);
                // For 20h.0 the suffix is taken and nothing is left over. For 20h.8 the dot
                // remains, and for 20h.01 the final 1 remains; both are faults.
                if (k < s.size() && (ident_char(s[k]) || s[k] == '.')) fault("bad bit address after " + token, line);
                continue;
            }
            if (ident_start(c)) {
                const size_t from = k;
                while (k < s.size() && ident_char(s[k])) ++k;
                std::string token = s.substr(from, k - from);
                // Has to come before the quote branch sees the character, or af' would open a
                // quoted text.
                if (dialect.prime_suffix && k < s.size() && s[k] == '\'') {
                    token += '\'';
                    ++k;
                }
                bit_after(s, k); // the byte's name counts: "acc" of "acc.7"
                if (k < s.size() && s[k] == '.') fault("bad bit address after " + token, line);
                use(token, line);
                continue;
            }
            fault(std::string("unexpected character '") + c + "' in the operands", line);
            ++k;
        }
    }

    void listing(const std::string& text) {
        bool in_macro = false;
        size_t at = 0;
        while (at < text.size()) {
            size_t nl = text.find('\n', at);
            if (nl == std::string::npos) nl = text.size();
            std::string line = text.substr(at, nl - at);
            at = nl + 1;
            if (!line.empty() && line.back() == '\r') line.pop_back();
            if (line.empty() || line[0] == ';') continue;

            const size_t tab = line.find('\t');
            // Without a tab the whole line is the field. A line of loop:, a tab, mov, a tab and
            // a,b gives the field loop:, the mnemonic mov and the operands a,b.
            const std::string field = line.substr(0, tab);
            const std::string rest = tab == std::string::npos ? std::string() : line.substr(tab);
            const size_t m = rest.find_first_not_of(" \t");
            if (m != std::string::npos && rest[m] == ';' && field.empty()) continue; // a comment alone
            size_t e = m == std::string::npos ? rest.size() : rest.find_first_of(" \t", m);
            if (e == std::string::npos) e = rest.size();
            const std::string mnemonic = m == std::string::npos ? std::string() : rest.substr(m, e - m);
            if (in_macro) { // its parameter is not a name of the listing
                in_macro = mnemonic != "endm";
                continue;
            }
            // This line and everything through endm are skipped, so the macro's own name is not
            // recorded as a definition.
            if (mnemonic == "macro") {
                in_macro = true;
                continue;
            }
            if (!field.empty()) {
                const bool colon = field.back() == ':';
                const std::string name = colon ? field.substr(0, field.size() - 1) : field;
                if (!colon && mnemonic != "equ") fault("label without a colon", line);
                if (!is_identifier(name)) fault("defines a name that is no identifier", line);
                // Counted even after a fault above, so uses of the name are not reported as
                // undefined as well.
                ++report.defined[name];
            }
            if (mnemonic.empty()) continue;
            operands(rest.substr(e), line);
        }
        if (in_macro) fault("macro without endm", "");

        for (const auto& [name, count] : report.defined) {
            if (count != 1) fault(name + " defined " + std::to_string(count) + " times", name);
            if (dialect.builtin.count(name)) fault("defines the assembler's own name " + name, name);
        }
        // Has to wait until the whole listing is read. An undefined name is reported once, with
        // the first line that used it, and a definition or a builtin wins over an entry in the
        // gap.
        for (const auto& [name, line] : first_use) {
            if (report.defined.count(name) || dialect.builtin.count(name)) continue;
            if (dialect.gap.count(name)) report.gap.emplace(name, line);
            else fault(name + " used but not defined", line);
        }
    }
};

// Takes its first set by value and returns it extended, so calls can be nested and the arguments
// stay as they were.
std::set<std::string> with(std::set<std::string> a, const std::set<std::string>& b) {
    a.insert(b.begin(), b.end());
    return a;
}

} // namespace

NameReport check_operand_names(const std::string& listing, const Dialect& dialect) {
    NameReport report;
    Scan{dialect, report, {}}.listing(listing);
    return report;
}

const std::set<std::string>& as31_sfr_names() {
    static const std::set<std::string> names = {
        "p0",   "sp", "dpl", "dph", "pcon", "tcon",  "tmod",   "tl0",    "tl1", "th0", "th1", "p1",  "scon",
        "sbuf", "p2", "ie",  "p3",  "ip",   "t2con", "rcap2l", "rcap2h", "tl2", "th2", "psw", "acc", "b",
    };
    return names;
}

const std::set<std::string>& as31_bit_names() {
    static const std::set<std::string> names = {
        "it0",   "ie0",  "it1",  "ie1",  "tr0", "tf0", "tr1", "tf1", "ri",  "ti",  "rb8", "tb8",
        "ren",   "sm2",  "sm1",  "sm0",  "ex0", "et0", "ex1", "et1", "es",  "ea",  "rxd", "txd",
        "int0",  "int1", "t0",   "t1",   "wr",  "rd",  "px0", "pt0", "px1", "pt1", "ps",  "tr2",
        "exen2", "tclk", "rclk", "exf2", "tf2", "p",   "ov",  "rs0", "rs1", "f0",  "ac",  "cy",
    };
    return names;
}

const Dialect& dialect_8051() {
    static const Dialect d = [] {
        Dialect d;
        d.processor = "8051";
        d.builtin =
            with(with({"a", "ab", "c", "dptr", "pc", "r0", "r1", "r2", "r3", "r4", "r5", "r6", "r7"}, as31_sfr_names()),
                 as31_bit_names());
        for (const auto& [name, address] : as31rt::names_as31_lacks()) {
            (void)address;
            d.gap.insert(name);
        }
        d.bit_suffix = true;
        return d;
    }();
    return d;
}

const Dialect& dialect_z80() {
    static const Dialect d = [] {
        Dialect d;
        d.processor = "Z80";
        // The one entry c serves both the register and the carry condition, and af' is stored with
        // its prime because the scanner keeps it in the token.
        d.builtin = {"a",  "b",  "c",  "d",  "e",  "h",  "l", "i",  "r",  "af", "af'", "bc",
                     "de", "hl", "sp", "ix", "iy", "nz", "z", "nc", "po", "pe", "p",   "m"};
        d.prime_suffix = true;
        return d;
    }();
    return d;
}

const Dialect& dialect_8048() {
    static const Dialect d = [] {
        Dialect d;
        d.processor = "8048";
        // With neither suffix switch set, a dot after a name is a fault and a quote opens a text.
        d.builtin = {"a",   "r0",  "r1",  "r2",  "r3",  "r4",  "r5",   "r6",    "r7",    "bus", "p1", "p2",
                     "p4",  "p5",  "p6",  "p7",  "psw", "t",   "tcnt", "tcnti", "i",     "c",   "f0", "f1",
                     "rb0", "rb1", "mb0", "mb1", "clk", "cnt", "dbb",  "sts",   "flags", "dma"};
        return d;
    }();
    return d;
}

const Dialect& dialect_8080() {
    static const Dialect d = [] {
        Dialect d;
        d.processor = "8080";
        d.builtin = {"a", "b", "c", "d", "e", "h", "l", "m", "sp", "psw"};
        return d;
    }();
    return d;
}

} // namespace names_test
