/*
 * Checks a disassembly listing by assembling it again and comparing the bytes with the loaded
 * image. round_trip_faults drives the path: translate rewrites the listing line by line, assemble
 * runs as31 on the result in a temporary folder, and parse_hex turns the hex output into an
 * address-to-byte map. That map is then compared with the image in both directions. Problems come
 * back as text, with the source or listing attached, so that a failing test shows what was
 * assembled.
 */
#include "as31_support.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <vector>

#include <stdlib.h>

namespace fs = std::filesystem;

namespace as31rt {

// SFR and bit names share one map although their numbers overlap, as cmh0 and ct2 do at C9: each
// entry only becomes an .equ, which gives a name a number.
const std::map<std::string, unsigned>& names_as31_lacks() {
    // clang-format off
    static const std::map<std::string, unsigned> names = {
        // SFRs
        {"adat", 0x84}, {"pwcm", 0x8E}, {"pwmp", 0x8F}, {"cml0", 0xA9}, {"cml1", 0xAA},
        {"cml2", 0xAB}, {"ctl0", 0xAC}, {"ctl1", 0xAD}, {"ctl2", 0xAE}, {"ctl3", 0xAF},
        {"p4", 0xC0}, {"p5", 0xC4}, {"adcon", 0xC5}, {"adch", 0xC6}, {"cmh0", 0xC9},
        {"cth2", 0xCE}, {"cth3", 0xCF}, {"i2cfg", 0xD8}, {"s1sta", 0xD9}, {"s1dat", 0xDA},
        {"s1adr", 0xDB}, {"csr", 0xE8}, {"tm2con", 0xEA}, {"ctcon", 0xEB}, {"tml2", 0xEC},
        {"tmh2", 0xED}, {"ste", 0xEE}, {"rte", 0xEF}, {"i2sta", 0xF8}, {"pwm0", 0xFC},
        {"pwm1", 0xFD}, {"pwena", 0xFE}, {"t3", 0xFF},
        // SFR bits
        {"cprl2", 0xC8}, {"ct2", 0xC9}, {"ct0", 0xD8}, {"ct1", 0xD9}, {"tirun", 0xDC},
        {"clrti", 0xDD}, {"mastrq", 0xDE}, {"slaven", 0xDF}, {"ibf", 0xE8}, {"obf", 0xE9},
        {"idsm", 0xEA}, {"obfc", 0xEB}, {"ma0", 0xEC}, {"ma1", 0xED}, {"mb0", 0xEE},
        {"mb1", 0xEF}, {"xstp", 0xF8}, {"xstr", 0xF9}, {"makstp", 0xFA}, {"makstr", 0xFB},
        {"xactv", 0xFC}, {"xdata", 0xFD}, {"idle", 0xFE},
    };
    // clang-format on
    return names;
}

namespace {

std::vector<std::string> split_lines(const std::string& text) {
    std::vector<std::string> lines;
    std::string line;
    std::istringstream in(text);
    while (std::getline(in, line)) {
        // Removes the carriage return that getline leaves on CR LF lines, so that comparisons with
        // whole lines, such as the endm test, still match.
        if (!line.empty() && line.back() == '\r') line.pop_back();
        lines.push_back(line);
    }
    return lines;
}

// Operand field without its comment; quotes are honoured.
std::string strip_comment(const std::string& s) {
    // Tells a semicolon inside quotes from one that starts a comment: "';',0 ; x" is cut to "';',0
    // ".
    bool quoted = false;
    for (size_t i = 0; i < s.size(); ++i) {
        if (s[i] == '\'') quoted = !quoted;
        else if (s[i] == ';' && !quoted) return s.substr(0, i);
    }
    return s;
}

std::string trim(const std::string& s) {
    // When the text is empty or all blanks, both searches return npos, so b is tested before the
    // substr arithmetic.
    size_t b = s.find_first_not_of(" \t"), e = s.find_last_not_of(" \t");
    return b == std::string::npos ? "" : s.substr(b, e - b + 1);
}

// db operands: quoted characters become their values.
std::string data_operands(const std::string& s) {
    // Text outside quotes is copied as it stands, so 'ok',0 becomes 111,107,0.
    std::string out;
    for (size_t i = 0; i < s.size();) {
        if (s[i] == '\'') {
            size_t close = s.find('\'', i + 1);
            // Without a closing quote the string runs to the end of the text; i then lands past
            // the end and the loop stops.
            if (close == std::string::npos) close = s.size();
            for (size_t k = i + 1; k < close; ++k) {
                if (k > i + 1) out += ",";
                // The cast keeps characters above 7F from being written as negative numbers.
                out += std::to_string(static_cast<unsigned char>(s[k]));
            }
            i = close + 1;
        } else {
            out += s[i++];
        }
    }
    return out;
}

} // namespace

std::string translate(const std::string& listing) {
    std::ostringstream out;
    // Only the keys matter: they are the names the listing defines with a colon, which must not be
    // defined again at the end.
    std::map<std::string, bool> defined;
    bool in_macro = false;
    for (const std::string& line : split_lines(listing)) {
        // The ascii macro definition goes; its uses become .db lines below.
        if (line.rfind("ascii\tmacro", 0) == 0) {
            in_macro = true;
            continue;
        }
        if (in_macro) {
            // The endm line itself is dropped too; copying resumes with the line after it.
            in_macro = line != "\tendm";
            continue;
        }
        if (line.empty() || line[0] == ';') {
            out << line << "\n";
            continue;
        }
        const size_t tab = line.find('\t');
        // With no tab in the line, substr takes the whole line as the label, so a label alone on
        // its line is still recorded below.
        const std::string label = line.substr(0, tab);
        if (!label.empty() && label.back() == ':') defined[label.substr(0, label.size() - 1)] = true;
        if (tab == std::string::npos) { // a long label alone on its line
            out << line << "\n";
            continue;
        }
        const std::string body = line.substr(tab + 1);
        const size_t tab2 = body.find('\t');
        const std::string op = body.substr(0, tab2);
        const std::string operands = tab2 == std::string::npos ? "" : trim(strip_comment(body.substr(tab2 + 1)));
        // The name moves behind the directive and loses its colon: "X0010:", "equ", "10h" becomes
        // ".equ X0010, 10h".
        if (op == "equ") {
            std::string name = label;
            if (!name.empty() && name.back() == ':') name.pop_back();
            out << "\t.equ\t" << name << ", " << operands << "\n";
        } else if (op == "org" || op == "end") {
            out << label << "\t." << op << "\t" << operands << "\n";
        } else if (op == "db" || op == "defb" || op == "ascii") {
            out << label << "\t.db\t" << data_operands(operands) << "\n";
        } else if (op == "dw" || op == "defw") {
            out << label << "\t.dw\t" << operands << "\n";
        } else {
            out << line << "\n";
        }
    }
    // Done after the loop because only then are all the listing's own names known.
    for (const auto& [name, value] : names_as31_lacks()) {
        if (!defined.count(name)) out << "\t.equ\t" << name << ", " << value << "\n";
    }
    return out.str();
}

bool have_as31() { return std::system("command -v as31 >/dev/null 2>&1") == 0; }

std::map<uint16_t, uint8_t> parse_hex(const std::string& text) {
    std::map<uint16_t, uint8_t> bytes;
    for (const std::string& line : split_lines(text)) {
        // Eleven characters make the shortest record: the colon, then two digits of count, four of
        // address, two of type and two of checksum.
        if (line.size() < 11 || line[0] != ':') continue;
        auto hex = [&](size_t pos, size_t n) {
            return static_cast<unsigned>(std::stoul(line.substr(pos, n), nullptr, 16));
        };
        const unsigned count = hex(1, 2), addr = hex(3, 4), type = hex(7, 2);
        if (type != 0) continue;
        // Data starts at column 9 with two digits a byte: :0100000037C8 stores 37 at address 0.
        // The cast wraps addresses past FFFF to 0.
        for (unsigned i = 0; i < count; ++i)
            bytes[static_cast<uint16_t>(addr + i)] = static_cast<uint8_t>(hex(9 + 2 * i, 2));
    }
    return bytes;
}

Assembly assemble(const std::string& source) {
    Assembly result;
    std::string tmpl = (fs::temp_directory_path() / "vak-as31-XXXXXX").string();
    // mkdtemp overwrites the XXXXXX in place, so tmpl holds the real folder name only after this
    // call.
    if (!::mkdtemp(tmpl.data())) {
        result.messages = "cannot create a temporary folder";
        return result;
    }
    const fs::path dir = tmpl;
    { std::ofstream(dir / "t.asm") << source; }
    // The block above closes t.asm, so its text is flushed before as31 reads it. Both output
    // streams go to out.txt, which becomes the messages.
    const std::string cmd = "cd '" + dir.string() + "' && as31 -Fhex t.asm >out.txt 2>&1";
    const int rc = std::system(cmd.c_str());
    std::ifstream msg(dir / "out.txt");
    result.messages.assign(std::istreambuf_iterator<char>(msg), {});
    result.messages += "\n(exit status " + std::to_string(rc) + ")";
    std::ifstream hex(dir / "t.hex");
    std::string text((std::istreambuf_iterator<char>(hex)), {});
    // An exit status of 0 is not enough; without hex output there would be nothing to compare.
    result.ok = rc == 0 && !text.empty();
    result.bytes = parse_hex(text);
    // With an error code argument, a failed cleanup does not throw and the result is still
    // returned.
    std::error_code ec;
    fs::remove_all(dir, ec);
    return result;
}

std::string round_trip_faults(const std::string& listing, const std::map<uint16_t, uint8_t>& image,
                              const std::set<uint16_t>& ignored) {
    if (listing.empty()) return "no listing";
    const std::string source = translate(listing);
    const Assembly as = assemble(source);
    if (!as.ok) return "as31 failed:\n" + as.messages + "\n--- source ---\n" + source;
    std::ostringstream bad;
    int faults = 0;
    // First direction: each byte as31 produced must match the image, and an address that was never
    // loaded counts as FF.
    for (const auto& [addr, byte] : as.bytes) {
        auto it = image.find(addr);
        const uint8_t want = it == image.end() ? 0xFF : it->second;
        // The counter moves only on a mismatch and runs on past 20, so the text is limited to 20
        // lines over both loops while any fault still fails the check.
        if (byte != want && faults++ < 20)
            bad << std::hex << "at " << addr << ": as31 " << unsigned(byte) << ", image " << unsigned(want) << "\n";
    }
    // Second direction: finds loaded bytes for which the listing produced nothing, passing over
    // filler and the ignored addresses.
    for (const auto& [addr, byte] : image) {
        if (as.bytes.count(addr) || ignored.count(addr) || byte == 0x00 || byte == 0xFF) continue;
        if (faults++ < 20)
            bad << std::hex << "at " << addr << ": byte " << unsigned(byte) << " missing from the listing\n";
    }
    if (faults == 0) return "";
    return bad.str() + "--- listing ---\n" + listing;
}

} // namespace as31rt
