/*
 * Runs the disassembler inside the test process and supplies both its input and the values its
 * output is compared with. A test writes an image into a temporary folder, as raw bytes or as HEX
 * text built here, and run_rix then gathers the exit code, the console text and the listing from
 * that folder. The opcode table is worked out from the bit fields of each opcode, so it shares no
 * data with the program under test. comment_addresses turns a finished listing back into numbers.
 * The folder has to outlive the run, since its destructor deletes the files.
 */
#include "support.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include "i8080/rix.h"

namespace rix_test {

TempDir::TempDir() {
    std::string tmpl = (std::filesystem::temp_directory_path() / "rix-test-XXXXXX").string();
    // mkdtemp replaces the six X's in place, which is why it needs the string's own writable
    // buffer. path_ is set only after it succeeds; when the constructor throws, the destructor
    // does not run.
    if (!mkdtemp(tmpl.data())) throw std::runtime_error("mkdtemp failed");
    path_ = tmpl;
}

TempDir::~TempDir() {
    std::error_code ec;
    // The overload with an error code is used because an exception leaving a destructor would end
    // the program. A failed removal is ignored.
    std::filesystem::remove_all(path_, ec);
}

void TempDir::write(const std::string& name, const std::string& content) const {
    // Binary mode keeps line ends as given, which the CR LF records depend on. An existing file of
    // that name is replaced.
    std::ofstream out(path_ / name, std::ios::binary);
    out << content;
}

// A missing file gives nullopt and an empty one gives "", so a test can tell a run that wrote no
// listing from one that wrote an empty listing.
std::optional<std::string> TempDir::read(const std::string& name) const {
    std::error_code ec;
    if (!std::filesystem::is_regular_file(path_ / name, ec)) return std::nullopt;
    return read_file(path_ / name);
}

std::string read_file(const std::filesystem::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::ostringstream s;
    // Inserting an empty file sets the fail bit of s, but str() still returns the empty string
    // that is wanted.
    s << in.rdbuf();
    return s.str();
}

RunResult run_rix(const TempDir& dir, const std::vector<std::string>& args) {
    std::ostringstream console;
    i8080::Rix rix(console, dir.path());
    RunResult r;
    r.code = rix.run(args);
    r.console = console.str();
    // Without arguments there is no name to look for and listing stays nullopt. rix still exists
    // at this point, so run() itself has to have finished writing the file.
    if (!args.empty()) r.listing = dir.read(args[0] + ".rix");
    return r;
}

// Expects at most 255 data bytes and an address up to FFFF, because the fields are two and four
// digits wide. Address 0 with 3E 07 gives ":020000003E07B9": the bytes add up to 47, and 100 - 47
// is B9.
std::string hex_record(unsigned address, const std::vector<std::uint8_t>& data) {
    char buf[16];
    unsigned sum = static_cast<unsigned>(data.size()) + (address >> 8) + (address & 0xFF);
    std::snprintf(buf, sizeof buf, ":%02X%04X00", static_cast<unsigned>(data.size()), address);
    std::string line = buf;
    for (std::uint8_t b : data) {
        std::snprintf(buf, sizeof buf, "%02X", b);
        line += buf;
        sum += b;
    }
    // The outer mask matters when the low byte of the sum is zero: 0x100 - 0 would print as three
    // digits, and the mask turns it into 00.
    std::snprintf(buf, sizeof buf, "%02X\n", (0x100 - (sum & 0xFF)) & 0xFF);
    return line + buf;
}

// The map hands out its records in ascending order. A test that needs a higher address first has
// to join hex_record texts itself.
std::string hex_file(const std::map<unsigned, std::vector<std::uint8_t>>& records, bool end_record) {
    std::string text;
    for (const auto& [address, data] : records) text += hex_record(address, data);
    if (end_record) text += ":00000001FF\n";
    return text;
}

std::string bytes(const std::vector<std::uint8_t>& data) { return std::string(data.begin(), data.end()); }

namespace {

std::vector<Opcode> build_table() {
    const char* reg[8] = {"b", "c", "d", "e", "h", "l", "m", "a"};
    const char* pair[4] = {"b", "d", "h", "sp"};
    // The fourth pair is psw for push and pop but sp elsewhere: 0xF5 is push psw, while 0x39 is
    // dad sp.
    const char* stack_pair[4] = {"b", "d", "h", "psw"};
    const char* cond[8] = {"nz", "z", "nc", "c", "po", "pe", "p", "m"};
    const char* alu[8] = {"add", "adc", "sub", "sbb", "ana", "xra", "ora", "cmp"};
    const char* alu_imm[8] = {"adi", "aci", "sui", "sbi", "ani", "xri", "ori", "cpi"};
    const char* rotate[8] = {"rlc", "rrc", "ral", "rar", "daa", "cma", "stc", "cmc"};

    const Opcode undef{"defb\t", Operand::undef, false, 1};
    auto none = [](std::string t, bool nofall = false) { return Opcode{std::move(t), Operand::none, nofall, 1}; };
    auto imm = [](std::string t) { return Opcode{std::move(t), Operand::imm8, false, 2}; };
    auto name = [](std::string t, bool nofall = false) { return Opcode{std::move(t), Operand::name, nofall, 3}; };

    std::vector<Opcode> t(256);
    for (int op = 0; op < 256; ++op) {
        // y and z are the middle and low three bits, and p and q split y into a pair number and a
        // selector. For 0x3A, y is 7 and z is 2, so p is 3 and q is 1, which picks lda below.
        const int y = (op >> 3) & 7, z = op & 7, p = y >> 1, q = y & 1;
        const std::string r = reg[y];
        Opcode& e = t[op];
        switch (op >> 6) {
        case 0:
            switch (z) {
            // rim and sim, 0x20 and 0x30, exist on the 8085 only; the other five codes of this
            // column besides nop are undefined.
            case 0: e = y == 0 ? none("nop") : y == 4 ? none("rim") : y == 6 ? none("sim") : undef; break;
            case 1:
                e = q == 0 ? name(std::string("lxi\t") + pair[p] + ",") : none(std::string("dad\t") + pair[p]);
                break;
            case 2: {
                const char* plain[2][2] = {{"stax\tb", "stax\td"}, {"ldax\tb", "ldax\td"}};
                const char* direct[2][2] = {{"shld\t", "sta\t"}, {"lhld\t", "lda\t"}};
                e = p < 2 ? none(plain[q][p]) : name(direct[q][p - 2]);
                break;
            }
            case 3: e = none(std::string(q == 0 ? "inx\t" : "dcx\t") + pair[p]); break;
            case 4: e = none("inr\t" + r); break;
            case 5: e = none("dcr\t" + r); break;
            case 6: e = imm("mvi\t" + r + ","); break;
            case 7: e = none(rotate[y]); break;
            }
            break;
        // 0x76 stands where mov m,m would be, so it has to be taken out before the general rule.
        case 1: e = op == 0x76 ? none("hlt", true) : none("mov\t" + r + "," + reg[z]); break;
        case 2: e = none(std::string(alu[y]) + "\t" + reg[z]); break;
        case 3:
            switch (z) {
            case 0: e = none(std::string("r") + cond[y]); break;
            case 1: {
                if (q == 0) e = none(std::string("pop\t") + stack_pair[p]);
                else e = p == 0 ? none("ret", true) : p == 1 ? undef : p == 2 ? none("pchl", true) : none("sphl");
                break;
            }
            case 2: e = name(std::string("j") + cond[y] + "\t"); break;
            case 3: {
                switch (y) {
                // The only jump with nofall set. Conditional jumps, and calls of either kind, can
                // continue at the next instruction.
                case 0: e = name("jmp\t", true); break;
                case 1: e = undef; break;
                case 2: e = imm("out\t"); break;
                case 3: e = imm("in\t"); break;
                case 4: e = none("xthl"); break;
                case 5: e = none("xchg"); break;
                case 6: e = none("di"); break;
                case 7: e = none("ei"); break;
                }
                break;
            }
            case 4: e = name(std::string("c") + cond[y] + "\t"); break;
            case 5: e = q == 0 ? none(std::string("push\t") + stack_pair[p]) : p == 0 ? name("call\t") : undef; break;
            case 6: e = imm(std::string(alu_imm[y]) + "\t"); break;
            case 7: e = none("rst\t" + std::to_string(y)); break;
            }
            break;
        }
    }
    return t;
}

} // namespace

// Built on the first call and kept until the program ends, so the returned reference stays valid
// between tests.
const std::vector<Opcode>& opcode_table() {
    static const std::vector<Opcode> table = build_table();
    return table;
}

std::vector<unsigned> comment_addresses(const std::string& listing) {
    std::vector<unsigned> out;
    std::istringstream in(listing);
    std::string line;
    while (std::getline(in, line)) {
        const auto at = line.find("; ");
        // Skips lines without the mark, lines too short to hold four digits after it, and lines
        // that are comments as a whole, such as the heading.
        if (at == std::string::npos || at + 6 > line.size() || line.compare(0, 1, ";") == 0) continue;
        const std::string digits = line.substr(at + 2, 4);
        // The digits are checked before stoul, which would throw on text that is not a number. ";
        // 0100 c3" passes and gives 0x100, while a comment starting with a word is skipped.
        if (digits.find_first_not_of("0123456789abcdef") != std::string::npos) continue;
        out.push_back(static_cast<unsigned>(std::stoul(digits, nullptr, 16)));
    }
    return out;
}

} // namespace rix_test
