// rix listings through a real 8080 assembler, asm80 from the npm registry (the test
// build installs it): the bundled example, a few fixed images and random images, in
// Intel HEX and binary form at varied load addresses, assemble back to the image's
// bytes at every address rix walks, the dropped 00/ff filler aside.
//
// asm80 folds names to capitals and takes a name defined twice without a word, so
// each listing's names are checked here too: every name used is defined, and no
// name (in capitals) is defined twice.
#include <gtest/gtest.h>

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "support.h"
#include "support/names.h"
#include "support/peer_tools.h"

#ifndef RIX_ASM80_JS
#error "RIX_ASM80_JS must name asm80.js in the build tree"
#endif

namespace {

namespace fs = std::filesystem;

bool asm80_present() { return fs::exists(RIX_ASM80_JS) && !peer::find_on_path("node").empty(); }

#define REQUIRE_ASM80() PEER_TOOL_REQUIRE(asm80_present(), "asm80", RIX_ASM80_SOURCE)

std::string hex4(unsigned a) {
    char buf[8];
    std::snprintf(buf, sizeof buf, "%04x", a & 0xFFFF);
    return buf;
}

std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        lines.push_back(line);
    }
    return lines;
}

// An image as rix loads it, and the addresses its passes walk.
struct Image {
    std::vector<int> bytes = std::vector<int>(0x10000, -1); // -1: nothing loaded
    unsigned walk_from = 0;
    unsigned walk_end = 0; // one past the last address walked; 0x10000 through 0xffff
};

// The walk runs from the x offset up to one past the highest address loaded, or
// through 0xffff when that wrapped to 0 or the image holds a byte at 0xffff.
void finish(Image& img, unsigned offset, unsigned load_end, bool top) {
    img.walk_from = offset;
    img.walk_end = load_end == 0 || top ? 0x10000 : load_end;
}

Image load_binary(const std::vector<std::uint8_t>& data, unsigned offset) {
    Image img;
    unsigned a = offset;
    bool top = false;
    for (std::uint8_t b : data) {
        img.bytes[a] = b;
        top |= a == 0xFFFF;
        a = (a + 1) & 0xFFFF;
    }
    finish(img, offset, a, top);
    return img;
}

// Data records at their own addresses, up to an end record; the highest end of a
// record (wrapped to 16 bits, as rix keeps it) bounds the walk.
Image load_hex(const std::string& text, unsigned offset) {
    Image img;
    unsigned load_end = 0;
    bool top = false;
    for (const std::string& rec : lines_of(text)) {
        if (rec.size() < 11 || rec[0] != ':') continue;
        const unsigned count = std::stoul(rec.substr(1, 2), nullptr, 16);
        if (count == 0) break;
        unsigned a = std::stoul(rec.substr(3, 4), nullptr, 16);
        for (unsigned i = 0; i < count; ++i) {
            img.bytes[a] = static_cast<int>(std::stoul(rec.substr(9 + 2 * i, 2), nullptr, 16));
            top |= a == 0xFFFF;
            a = (a + 1) & 0xFFFF;
        }
        if (a > load_end) load_end = a;
    }
    finish(img, offset, load_end, top);
    return img;
}

std::uint8_t image_byte(const Image& img, unsigned a) {
    const int b = img.bytes[a & 0xFFFF];
    return b < 0 ? 0xFF : static_cast<std::uint8_t>(b);
}

// ---------------------------------------------------------------- asm80

struct Assembled {
    std::map<unsigned, std::uint8_t> bytes; // by address, wrapped to 16 bits as the 8080 wraps
    std::string fault;
};

// The listing up to its end line: asm80 reads on past "end", where assemblers stop.
std::string up_to_end(const std::string& listing) {
    std::string out;
    for (const std::string& line : lines_of(listing)) {
        out += line + "\n";
        if (line == "\tend") break;
    }
    return out;
}

unsigned hex_field(const std::string& rec, std::size_t pos, std::size_t n, bool& ok) {
    if (pos + n > rec.size() || rec.find_first_not_of("0123456789ABCDEFabcdef", pos) < pos + n) {
        ok = false;
        return 0;
    }
    return static_cast<unsigned>(std::stoul(rec.substr(pos, n), nullptr, 16));
}

// asm80's Intel HEX output: every record well formed with a right checksum, data
// records and one end record, no address given two values.
std::string read_asm80_hex(const std::string& text, Assembled& out) {
    bool ended = false;
    for (const std::string& rec : lines_of(text)) {
        if (rec.empty()) continue;
        if (ended) return "a record after the end record: " + rec;
        bool ok = rec[0] == ':' && rec.size() >= 11;
        const unsigned count = hex_field(rec, 1, 2, ok);
        if (ok && rec.size() != 11 + 2 * count) ok = false;
        unsigned sum = 0;
        for (std::size_t i = 1; ok && i + 1 < rec.size(); i += 2) sum += hex_field(rec, i, 2, ok);
        if (!ok || (sum & 0xFF) != 0) return "a malformed record: " + rec;
        const unsigned address = hex_field(rec, 3, 4, ok), type = hex_field(rec, 7, 2, ok);
        if (type == 1) {
            ended = true;
            continue;
        }
        if (type != 0) return "a record of type " + std::to_string(type) + ": " + rec;
        for (unsigned i = 0; i < count; ++i) {
            const unsigned a = (address + i) & 0xFFFF;
            const auto b = static_cast<std::uint8_t>(hex_field(rec, 9 + 2 * i, 2, ok));
            const auto [at, fresh] = out.bytes.emplace(a, b);
            if (!fresh && at->second != b) return "address " + hex4(a) + " assembled twice";
        }
    }
    return ended ? "" : "no end record";
}

// Assembles a listing as it stands. asm80 may print an error and still end with
// status 0, so its output is judged along with its status: it says
// "Processing: <file>" and nothing else when all is well.
Assembled assemble(const std::string& listing) {
    Assembled a;
    rix_test::TempDir dir;
    dir.write("in.a80", up_to_end(listing));
    // asm80 writes out.hex (and a listing out.lst) beside its input, whatever -o says.
    const std::string cmd =
        "cd '" + dir.path().string() + "' && node '" RIX_ASM80_JS "' -m I8080 -t hex -o out.hex in.a80 >asm80.log 2>&1";
    const int status = std::system(cmd.c_str());
    const std::string log = dir.read("asm80.log").value_or("");
    bool quiet = true;
    for (const std::string& line : lines_of(log))
        if (!line.empty() && line.rfind("Processing: ", 0) != 0) quiet = false;
    const auto hex = dir.read("out.hex");
    if (status != 0 || !quiet || !hex) {
        a.fault =
            "asm80 ended with status " + std::to_string(status) + (hex ? "" : " and wrote no out.hex") + ":\n" + log;
        return a;
    }
    if (std::string fault = read_asm80_hex(*hex, a); !fault.empty()) a.fault = "asm80's output: " + fault;
    return a;
}

std::string upper(std::string s) {
    for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return s;
}

// Every name used is defined, and defined once, with names in capitals as asm80 sees them.
std::string name_fault(const std::string& listing) {
    const support::ListingNames names = support::scan_listing(listing);
    support::ListingNames folded;
    for (const auto& [name, count] : names.defined) folded.defined[upper(name)] += count;
    for (const auto& [name, count] : names.used) folded.used[upper(name)] += count;
    const auto problems = support::name_problems(folded);
    return problems.empty() ? "" : problems.front();
}

// The listing assembles, and gives back the image: every byte asm80 makes is the
// image's byte there (0xff where nothing was loaded: an operand that runs past the
// loaded bytes), and every loaded byte of the walk that it leaves out is filler.
std::string round_trip_fault(const Image& img, const std::string& listing) {
    if (std::string fault = name_fault(listing); !fault.empty()) return "names: " + fault;
    const Assembled as = assemble(listing);
    if (!as.fault.empty()) return as.fault;
    for (const auto& [a, b] : as.bytes) {
        if (b != image_byte(img, a)) {
            char buf[96];
            std::snprintf(buf, sizeof buf, "at %04x asm80 gives %02x, the image holds %02x", a, b, image_byte(img, a));
            return buf;
        }
    }
    for (unsigned a = img.walk_from; a < img.walk_end; ++a) {
        const int b = img.bytes[a];
        if (b >= 0 && b != 0x00 && b != 0xFF && !as.bytes.count(a)) {
            char buf[64];
            std::snprintf(buf, sizeof buf, "the loaded byte %02x at %04x is not assembled", b, a);
            return buf;
        }
    }
    return "";
}

struct Subject {
    std::string file, content; // the input file rix reads
    std::vector<std::string> args;
    Image image;
};

Subject binary_subject(const std::vector<std::uint8_t>& data, unsigned offset, bool comment) {
    Subject s{"p.bin", rix_test::bytes(data), {"p", "b", "x" + hex4(offset)}, load_binary(data, offset)};
    if (comment) s.args.push_back("d");
    return s;
}

Subject hex_subject(const std::string& text, unsigned offset, bool comment) {
    Subject s{"p.hex", text, {"p"}, load_hex(text, offset)};
    if (offset) s.args.push_back("x" + hex4(offset));
    if (comment) s.args.push_back("d");
    return s;
}

std::string describe(const Subject& s) {
    std::string text = s.file;
    for (const std::string& a : s.args) text += " " + a;
    return text;
}

// Runs rix on the subject and puts its listing through asm80; "" when all is well.
std::string check(const Subject& s) {
    rix_test::TempDir dir;
    dir.write(s.file, s.content);
    const rix_test::RunResult r = rix_test::run_rix(dir, s.args);
    if (r.code != 0 || !r.listing) return "rix ended with " + std::to_string(r.code) + ":\n" + r.console;
    const std::string fault = round_trip_fault(s.image, *r.listing);
    return fault.empty() ? "" : fault + "\n--- listing ---\n" + *r.listing;
}

// ---------------------------------------------------------------- the bundled example

TEST(Asm80RoundTrip, BundledExample) {
    REQUIRE_ASM80();
    const std::string hex = rix_test::read_file(fs::path(RIX_EXAMPLES_DIR) / "monitor.hex");
    ASSERT_FALSE(hex.empty());
    for (bool comment : {false, true}) {
        Subject s = hex_subject(hex, 0, comment);
        s.file = "monitor.hex";
        s.args[0] = "monitor";
        SCOPED_TRACE(describe(s));
        EXPECT_EQ(check(s), "");
    }
}

// ---------------------------------------------------------------- fixed images

// Every opcode once, in order, with operands that are neither filler nor names of
// anything else; the addresses refer into the image.
std::vector<std::uint8_t> every_opcode(unsigned base) {
    const auto& table = rix_test::opcode_table();
    std::vector<std::uint8_t> out;
    for (unsigned op = 0; op < 256; ++op) {
        out.push_back(static_cast<std::uint8_t>(op));
        if (table[op].length == 2) out.push_back(static_cast<std::uint8_t>(0x11 + op % 0xE0));
        if (table[op].length == 3) {
            const unsigned target = base + (op * 7) % 600;
            out.push_back(static_cast<std::uint8_t>(target));
            out.push_back(static_cast<std::uint8_t>(target >> 8));
        }
    }
    return out;
}

struct FixedCase {
    const char* what;
    std::vector<std::uint8_t> data;
    unsigned offset;
};

void PrintTo(const FixedCase& c, std::ostream* os) { *os << c.what; }

class Asm80Fixed : public testing::TestWithParam<FixedCase> {};

TEST_P(Asm80Fixed, AssemblesBack) {
    REQUIRE_ASM80();
    const FixedCase& c = GetParam();
    for (bool comment : {false, true}) {
        const Subject binary = binary_subject(c.data, c.offset, comment);
        SCOPED_TRACE(describe(binary));
        EXPECT_EQ(check(binary), "");
    }
    // The same bytes as Intel HEX records of 16 (records may run past 0xffff).
    std::string text;
    for (std::size_t i = 0; i < c.data.size(); i += 16) {
        const std::vector<std::uint8_t> rec(c.data.begin() + i, c.data.begin() + std::min(c.data.size(), i + 16));
        text += rix_test::hex_record((c.offset + i) & 0xFFFF, rec);
    }
    const Subject hex = hex_subject(text + ":00000001FF\n", c.offset, true);
    SCOPED_TRACE(describe(hex));
    EXPECT_EQ(check(hex), "");
}

INSTANTIATE_TEST_SUITE_P(
    Images, Asm80Fixed,
    testing::Values(FixedCase{"every_opcode", every_opcode(0x4000), 0x4000},
                    FixedCase{"every_opcode_high", every_opcode(0xF000), 0xF000},
                    // lxi h at fffe: the high byte of its operand is the one loaded past the top, at 0000.
                    FixedCase{"operand_past_ffff", {0xC3, 0xFE, 0xFF, 0x21, 0x34, 0x12}, 0xFFFB},
                    // Jumps into the middle of an instruction and to a place never loaded,
                    // 8085 rim and sim, undefined opcodes, filler after a call and after a ret.
                    FixedCase{"equates_and_filler",
                              {0xC3, 0x05, 0x10, 0x3A, 0x34, 0x12, 0x20, 0x30, 0xCB, 0x08, 0xCD, 0x00, 0x10,
                               0x00, 0xFF, 0x3E, 0x01, 0xC9, 0x00, 0xFF, 0xDA, 0x04, 0x10, 0x00, 0x00, 0x00},
                              0x1000}),
    [](const testing::TestParamInfo<FixedCase>& info) { return std::string(info.param.what); });

// ---------------------------------------------------------------- random images

// Code-like bytes: any opcode, instructions that refer into the image (into an
// operand too) or anywhere, runs of 00/ff filler, and ends of flow.
std::vector<std::uint8_t> random_code(std::mt19937& rng, unsigned base, std::size_t n) {
    static const std::uint8_t refs[] = {0xC3, 0xCD, 0xC2, 0xCA, 0xDA, 0xF4, 0x21,
                                        0x31, 0x22, 0x2A, 0x32, 0x3A, 0x01, 0x11};
    std::vector<std::uint8_t> out;
    while (out.size() < n) {
        switch (rng() % 8) {
        case 0:
        case 1: {
            out.push_back(refs[rng() % sizeof refs]);
            const unsigned target = rng() % 4 == 0 ? rng() : base + rng() % (n + 16);
            out.push_back(static_cast<std::uint8_t>(target));
            out.push_back(static_cast<std::uint8_t>(target >> 8));
            break;
        }
        case 2: {
            const std::uint8_t fill = rng() % 2 ? 0x00 : 0xFF;
            for (unsigned k = 1 + rng() % 5; k > 0; --k) out.push_back(fill);
            break;
        }
        case 3: out.push_back(std::vector<std::uint8_t>{0xC9, 0x76, 0xE9}[rng() % 3]); break;
        default: out.push_back(static_cast<std::uint8_t>(rng())); break;
        }
    }
    out.resize(n);
    return out;
}

// A load address: 0, anywhere, or close below 0xffff so that the image runs past it.
unsigned random_base(std::mt19937& rng) {
    switch (rng() % 3) {
    case 0: return 0;
    case 1: return rng() & 0xFFFF;
    default: return 0xFFFF - rng() % 400;
    }
}

Subject random_binary(std::mt19937& rng) {
    const unsigned offset = random_base(rng);
    return binary_subject(random_code(rng, offset, 1 + rng() % 1200), offset, rng() % 2);
}

// One to four blocks at their own addresses, as records of 1 to 64 bytes; the walk
// starts at 0, inside a block or anywhere.
Subject random_hex(std::mt19937& rng) {
    std::string text;
    std::vector<unsigned> bases;
    for (unsigned blocks = 1 + rng() % 4; blocks > 0; --blocks) {
        const unsigned base = random_base(rng);
        bases.push_back(base);
        const std::vector<std::uint8_t> data = random_code(rng, base, 1 + rng() % 500);
        for (std::size_t i = 0; i < data.size();) {
            const std::size_t n = std::min<std::size_t>(data.size() - i, 1 + rng() % 64);
            text += rix_test::hex_record((base + i) & 0xFFFF, {data.begin() + i, data.begin() + i + n});
            i += n;
        }
    }
    if (rng() % 4) text += ":00000001FF\n";
    unsigned offset = 0;
    if (rng() % 3 == 0) offset = (bases[rng() % bases.size()] + rng() % 32) & 0xFFFF;
    if (rng() % 8 == 0) offset = rng() & 0xFFFF;
    return hex_subject(text, offset, rng() % 2);
}

// Split by seed so that ctest runs the parts side by side.
class Asm80Random : public testing::TestWithParam<unsigned> {};

TEST_P(Asm80Random, ImagesAssembleBack) {
    REQUIRE_ASM80();
    std::mt19937 rng(GetParam());
    for (int n = 0; n < 16; ++n) {
        const Subject s = n % 2 ? random_binary(rng) : random_hex(rng);
        SCOPED_TRACE("image " + std::to_string(n) + ": " + describe(s));
        ASSERT_EQ(check(s), "");
    }
}

INSTANTIATE_TEST_SUITE_P(Seeds, Asm80Random, testing::Values(8080u, 8085u, 1974u, 1976u));

// ---------------------------------------------------------------- the check itself

// The round-trip check finds what asm80 would let through or what it refuses.
TEST(Asm80Check, CatchesWrongListings) {
    REQUIRE_ASM80();
    const Image img = load_binary({0xC3, 0x04, 0x00, 0x12, 0x3E, 0x05}, 0);
    const std::string good = "\torg\t0\n\tjmp\tX0004\n\tstax\td\nX0004:\tmvi\ta,5\n\tend\n";
    ASSERT_EQ(round_trip_fault(img, good), "");
    struct Wrong {
        const char* what;
        std::string listing, fault;
    };
    const Wrong wrong[] = {
        {"wrong byte", "\torg\t0\n\tjmp\tX0004\n\tstax\tb\nX0004:\tmvi\ta,5\n\tend\n", "at 0003 asm80 gives 02"},
        {"missing byte", "\torg\t0\n\tjmp\tX0004\n\torg\t4\nX0004:\tmvi\ta,5\n\tend\n", "12 at 0003 is not assembled"},
        {"unknown mnemonic", "\torg\t0\n\tjmp\tX0004\n\tstox\td\nX0004:\tmvi\ta,5\n\tend\n", "asm80 ended"},
        {"name undefined", "\torg\t0\n\tjmp\tX0004\n\tstax\td\n\tmvi\ta,5\n\tend\n", "X0004 used but not defined"},
        {"name defined twice", "\torg\t0\n\tjmp\tX0004\n\tstax\td\nX0004:\tmvi\ta,5\nX0004\tequ\t4\n\tend\n",
         "X0004 defined 2 times"},
        {"names that differ in case", "\torg\t0\n\tjmp\tX0004\n\tstax\td\nX0004:\tmvi\ta,5\nx0004\tequ\t4\n\tend\n",
         "X0004 defined 2 times"},
        {"code after end", "\torg\t0\n\tjmp\tX0004\n\tstax\td\nX0004\tequ\t4\n\tend\n\torg\t4\n\tmvi\ta,5\n",
         "3e at 0004 is not assembled"},
    };
    for (const Wrong& w : wrong) {
        const std::string fault = round_trip_fault(img, w.listing);
        EXPECT_NE(fault.find(w.fault), std::string::npos) << w.what << ": " << fault;
    }
}

} // namespace
