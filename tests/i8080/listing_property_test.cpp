// Listings of random images: every generated name is defined exactly once, every
// definition is used, and the listing assembles back to the bytes of the image
// (with the dropped 00/ff filler left out).
#include <gtest/gtest.h>

#include <map>
#include <random>
#include <set>
#include <sstream>
#include <unordered_map>

#include "support.h"

namespace {

using rix_test::Operand;

// A random input together with what the checker must know about it: the memory it loads, the
// arguments for the run and the range the disassembler is expected to walk. The range is half open
// and is empty when walk_from is not below walk_end.
struct Image {
    std::vector<int> bytes = std::vector<int>(0x10000, -1); // what was loaded (last write wins), -1 none
    std::vector<std::string> args;
    std::string file, content;
    unsigned walk_from = 0;
    unsigned walk_end = 0; // one past the last walked address, 0x10000 through the top
};

// Code-like content: instructions that refer into the image, runs of filler, raw noise.
// Targets lie in the block itself, in another block (`elsewhere`) or anywhere.
std::vector<std::uint8_t> random_block(std::mt19937& rng, unsigned base, std::size_t n,
                                       const std::vector<unsigned>& elsewhere = {}) {
    // These opcodes all take a 16-bit operand: jumps, a call, lxi and the direct loads and stores.
    // They are what makes the listing create names.
    static const std::uint8_t refs[] = {0xC3, 0xCD, 0xC2, 0xCA, 0xDA, 0x21, 0x31, 0x22, 0x2A, 0x32, 0x3A, 0x01, 0x11};
    std::vector<std::uint8_t> out;
    while (out.size() < n) {
        switch (rng() % 6) {
        case 0:
        case 1: {
            out.push_back(refs[rng() % sizeof refs]);
            const unsigned pick = rng() % 4;
            // A quarter of the targets fall anywhere and a quarter within 16 bytes of a base in
            // `elsewhere`, if there is one. The others fall in this block or up to 7 bytes past
            // its end, so references to addresses just outside the data occur as well.
            unsigned target = pick == 0                         ? rng() & 0xFFFF
                              : pick == 1 && !elsewhere.empty() ? elsewhere[rng() % elsewhere.size()] + rng() % 16
                                                                : base + rng() % (n + 8);
            // A block near the top can aim past it: 10010 becomes 0010.
            target &= 0xFFFF;
            out.push_back(static_cast<std::uint8_t>(target));
            out.push_back(static_cast<std::uint8_t>(target >> 8));
            break;
        }
        case 2: {
            const std::uint8_t fill = rng() % 2 ? 0x00 : 0xFF;
            for (unsigned k = rng() % 6; k > 0; --k) out.push_back(fill);
            break;
        }
        case 3: out.push_back(rng() % 2 ? 0xC9 : 0x76); break;
        default: out.push_back(static_cast<std::uint8_t>(rng())); break;
        }
    }
    // The last item may overshoot n, and cutting it can leave an instruction without its operand
    // bytes at the end of the block.
    out.resize(n);
    return out;
}

// Builds the file and, in parallel, the memory it should produce. For a binary file the x offset
// is both the load address and the start of the walk; for a hex file the records carry their own
// addresses and the offset moves only the start.
Image random_image(std::mt19937& rng) {
    Image img;
    const bool comment = rng() % 2;
    const bool binary = rng() % 3 == 0;
    unsigned offset = rng() % 3 == 0 ? rng() & 0xFFFF : 0;
    char xarg[16];
    std::snprintf(xarg, sizeof xarg, "x%x", offset);

    if (binary) {
        const bool past_top = rng() % 4 == 0;
        // The offset lies within 600 bytes of the top and the length always reaches it. From fff0,
        // 16 bytes go up to ffff and as many as 63 more wrap round to 0000.
        if (past_top) offset = 0xFFFF - rng() % 600;
        std::snprintf(xarg, sizeof xarg, "x%x", offset);
        const std::size_t n = past_top ? 0xFFFF - offset + 1 + rng() % 64 : rng() % 1500;
        const auto data = random_block(rng, offset, n);
        unsigned a = offset;
        for (std::uint8_t b : data) img.bytes[a++ & 0xFFFF] = b;
        img.file = "p.bin";
        img.content = rix_test::bytes(data);
        img.args = {"p", "b", xarg};
        const unsigned end = (offset + static_cast<unsigned>(n)) & 0xFFFF;
        // A load that touches ffff is walked through the top even if it wrapped: 180h bytes at
        // ff00 end at 0080, yet the walk ends at 10000h. An end of 0 without a byte at ffff comes
        // from an empty file at offset 0.
        img.walk_end = img.bytes[0xFFFF] >= 0 || end == 0 ? 0x10000 : end;
    } else {
        std::string text;
        unsigned load_end = 0;
        // The bases are all drawn before any data, so that each segment can refer to those that
        // come after it too.
        std::vector<unsigned> bases;
        for (unsigned seg = 1 + rng() % 4; seg > 0; --seg)
            bases.push_back(rng() % 4 == 0 ? 0xFFFF - rng() % 80 : rng() & 0xFFFF);
        if (rng() % 3 == 0) { // start the walk inside a segment
            // Up to 63 bytes into the segment, the walk may begin in the middle of an instruction.
            offset = (bases[rng() % bases.size()] + rng() % 64) & 0xFFFF;
            std::snprintf(xarg, sizeof xarg, "x%x", offset);
        }
        for (unsigned base : bases) {
            const auto data = random_block(rng, base, 1 + rng() % 400, bases);
            for (std::size_t i = 0; i < data.size(); i += 32) {
                const std::vector<std::uint8_t> rec(data.begin() + i, data.begin() + std::min(data.size(), i + 32));
                // The address wraps for each record, and the inner loop below wraps again for a
                // record that itself crosses ffff. Segments may overlap; the later record then
                // wins in the image.
                const unsigned at = (base + static_cast<unsigned>(i)) & 0xFFFF;
                text += rix_test::hex_record(at, rec);
                unsigned a = at;
                for (std::uint8_t b : rec) img.bytes[a++ & 0xFFFF] = b;
                // Here a is one past the record, not wrapped. A record that reaches the top is
                // left out, because its byte at ffff already sets walk_end to 10000h below.
                if (a <= 0xFFFF && a > load_end) load_end = a;
            }
        }
        if (rng() % 2) text += ":00000001FF\n";
        img.file = "p.hex";
        img.content = text;
        img.args = {"p", xarg};
        img.walk_end = img.bytes[0xFFFF] >= 0 || load_end == 0 ? 0x10000 : load_end;
    }
    if (comment) img.args.push_back("d");
    img.walk_from = offset;
    return img;
}

std::uint8_t image_byte(const Image& img, unsigned a) {
    // An address that was not loaded reads as ff. An instruction at the edge of the data therefore
    // has ff for its missing operand bytes.
    const int b = img.bytes[a & 0xFFFF];
    return b < 0 ? 0xFF : static_cast<std::uint8_t>(b);
}

// The listing's number notation, read back: one decimal digit, or hex digits with "h"
// starting with a decimal digit.
std::optional<unsigned> read_number(const std::string& t) {
    if (t.size() == 1 && t[0] >= '0' && t[0] <= '9') return static_cast<unsigned>(t[0] - '0');
    // Hex needs at least two digits and the h, so 0c3h is c3, while 9h is refused because a single
    // digit has to be written without the h.
    if (t.size() < 3 || t.back() != 'h' || !(t[0] >= '0' && t[0] <= '9')) return std::nullopt;
    const std::string digits = t.substr(0, t.size() - 1);
    if (digits.find_first_not_of("0123456789abcdef") != std::string::npos) return std::nullopt;
    return static_cast<unsigned>(std::stoul(digits, nullptr, 16));
}

// "X" and four lower-case hex digits at `pos`.
std::optional<unsigned> read_name(const std::string& s, std::size_t pos) {
    // Only these five characters are looked at; the caller has to check what follows them.
    if (pos + 5 > s.size() || s[pos] != 'X') return std::nullopt;
    const std::string digits = s.substr(pos + 1, 4);
    if (digits.find_first_not_of("0123456789abcdef") != std::string::npos) return std::nullopt;
    return static_cast<unsigned>(std::stoul(digits, nullptr, 16));
}

// The opcode table turned round, from text to opcode. Texts with an operand are stored up to the
// place where it begins, separator included, such as "jmp\t" or "mvi\ta,", because bytes_of looks
// up what is left after cutting the operand off.
struct Assembler {
    std::unordered_map<std::string, int> plain, with_imm, with_name;
    Assembler() {
        const auto& t = rix_test::opcode_table();
        for (int op = 0; op < 256; ++op) {
            switch (t[op].operand) {
            case Operand::none: plain[t[op].text] = op; break;
            case Operand::imm8: with_imm[t[op].text] = op; break;
            case Operand::name: with_name[t[op].text] = op; break;
            case Operand::undef: break; // "defb" takes its value as the byte
            }
        }
    }

    // The bytes of one instruction body ("mvi\ta,3fh", "jmp\tX0100", "defb\t8").
    std::optional<std::vector<std::uint8_t>> bytes_of(const std::string& body) const {
        if (auto it = plain.find(body); it != plain.end()) return std::vector<std::uint8_t>{std::uint8_t(it->second)};
        if (body.size() > 5) {
            // A name is tried before a number and must be the last five characters: "jmp\tX0100"
            // leaves "jmp\t" and gives c3 00 01.
            if (const auto v = read_name(body, body.size() - 5)) {
                auto it = with_name.find(body.substr(0, body.size() - 5));
                if (it == with_name.end()) return std::nullopt;
                return std::vector<std::uint8_t>{std::uint8_t(it->second), std::uint8_t(*v), std::uint8_t(*v >> 8)};
            }
        }
        // The operand starts after the last tab or comma, so "mvi\ta,3fh" splits into "mvi\ta,"
        // and 3f.
        const auto cut = body.find_last_of("\t,");
        if (cut == std::string::npos) return std::nullopt;
        const auto value = read_number(body.substr(cut + 1));
        if (!value || *value > 0xFF) return std::nullopt;
        const std::string head = body.substr(0, cut + 1);
        if (head == "defb\t") {
            // defb is accepted only for a byte the table marks as undefined, so a listing cannot
            // pass by writing real instructions as data.
            if (rix_test::opcode_table()[*value].operand != Operand::undef) return std::nullopt;
            return std::vector<std::uint8_t>{std::uint8_t(*value)};
        }
        auto it = with_imm.find(head);
        if (it == with_imm.end()) return std::nullopt;
        return std::vector<std::uint8_t>{std::uint8_t(it->second), std::uint8_t(*value)};
    }
};

// Checks one listing against its image; returns the first fault found, empty when sound.
std::string check_listing(const Image& img, const std::string& listing, const Assembler& as) {
    // These collect the facts for the checks after the loop: how often each name is defined, which
    // names appear as operands and which byte each address received. The program counter is empty
    // until the first org.
    std::map<unsigned, int> defined;
    std::set<unsigned> used;
    std::vector<int> assembled(0x10000, -1);
    std::optional<unsigned> pc;
    std::istringstream in(listing);
    std::string line;
    int number = 0;
    bool ended = false;
    auto fault = [&](const std::string& what) { return "line " + std::to_string(number) + ": " + what + ": " + line; };

    while (std::getline(in, line)) {
        ++number;
        if (ended) {
            if (!line.empty() && line != ";") return fault("text after end");
            continue;
        }
        if (line.empty() || line[0] == ';') continue;
        if (line == "\tend") {
            ended = true;
            continue;
        }
        const auto head = read_name(line, 0);
        // A name that was read guarantees five characters, which compare needs to start at
        // position 5.
        if (head && line.compare(5, 5, "\tequ\t") == 0) {
            // An unreadable number compares unequal as well, so it is reported here too.
            if (read_number(line.substr(10)) != *head) return fault("equate value");
            ++defined[*head];
            continue;
        }
        // An org may come again later in the listing and simply moves the counter, which is how a
        // gap is crossed.
        if (line.rfind("\torg\t", 0) == 0) {
            pc = read_number(line.substr(5));
            if (!pc) return fault("org value");
            continue;
        }
        std::string body;
        if (head && line.compare(5, 2, ":\t") == 0) {
            if (!pc || *head != *pc) return fault("label not at its address");
            ++defined[*head];
            body = line.substr(7);
        } else if (line[0] == '\t') {
            body = line.substr(1);
        } else {
            return fault("unexpected line");
        }
        if (!pc) return fault("instruction before org");
        const std::string truncated = "\t; data truncated";
        // This has to go first: the note also begins with a tab and "; ", so the next step would
        // take it for the comment of option d and report a wrong address.
        if (body.size() > truncated.size() && body.ends_with(truncated)) body.resize(body.size() - truncated.size());
        // With option d: tabs, "; " and the address, the bytes, tabs, the characters.
        std::string shown_bytes;
        // For "jmp\tX0100\t\t; 0100  c3 00 01\tC.." the body shrinks to "jmp\tX0100" and
        // shown_bytes becomes " c3 00 01", with the leading blank that expect_shown also has.
        if (const auto at = body.find("\t; "); at != std::string::npos) {
            const std::string c = body.substr(at + 3);
            body.resize(body.find_last_not_of('\t', at) + 1);
            char want[8];
            std::snprintf(want, sizeof want, "%04x ", *pc);
            if (c.compare(0, 5, want) != 0) return fault("comment address");
            const auto tab = c.find('\t', 5);
            if (tab == std::string::npos) return fault("comment characters");
            shown_bytes = c.substr(5, tab - 5);
        }
        const auto code = as.bytes_of(body);
        if (!code) return fault("not an instruction");
        std::string expect_shown;
        for (std::size_t i = 0; i < code->size(); ++i) {
            const unsigned a = (*pc + static_cast<unsigned>(i)) & 0xFFFF;
            // Assembling an address again is accepted as long as the byte is the same.
            if (assembled[a] >= 0 && assembled[a] != (*code)[i]) return fault("address assembled twice");
            assembled[a] = (*code)[i];
            char hex[4];
            std::snprintf(hex, sizeof hex, " %02x", (*code)[i]);
            expect_shown += hex;
        }
        if (!shown_bytes.empty() && shown_bytes != expect_shown) return fault("comment bytes");
        // The comment is already cut off, so an X in its character column does not count as a use.
        for (std::size_t at = body.find('X'); at != std::string::npos; at = body.find('X', at + 1))
            if (const auto v = read_name(body, at)) used.insert(*v);
        *pc = (*pc + static_cast<unsigned>(code->size())) & 0xFFFF;
    }
    if (!ended) return "no end line";

    for (const auto& [a, count] : defined) {
        if (count != 1) return "X" + std::to_string(a) + " defined " + std::to_string(count) + " times";
        if (!used.count(a)) return "defined but not used: " + std::to_string(a);
    }
    for (unsigned a : used)
        if (!defined.count(a)) return "used but not defined: " + std::to_string(a);

    // The bytes come back; what is missing from the walked range is dropped filler.
    for (unsigned a = 0; a <= 0xFFFF; ++a)
        if (assembled[a] >= 0 && assembled[a] != image_byte(img, a))
            return "assembles to a different byte at " + std::to_string(a);
    // A loaded byte may be absent from the listing only if it is 00 or ff and no operand names its
    // address. Addresses that were not loaded are skipped.
    for (unsigned a = img.walk_from; a < img.walk_end; ++a) {
        const int b = img.bytes[a];
        if (b < 0 || assembled[a] >= 0) continue;
        if (b != 0x00 && b != 0xFF) return "loaded byte missing at " + std::to_string(a);
        if (used.count(a)) return "dropped byte is referenced at " + std::to_string(a);
    }
    return {};
}

TEST(ListingProperty, NamesDefinedOnceAndBytesComeBack) {
    const Assembler as;
    // All images come from this one sequence, so an added or removed draw in the generators
    // changes the images after it too.
    std::mt19937 rng(8080);
    rix_test::TempDir dir;
    for (int n = 0; n < 250; ++n) {
        const Image img = random_image(rng);
        // An old listing must not stand in for one this run failed to write.
        std::filesystem::remove(dir.path() / "p.rix");
        dir.write(img.file, img.content);
        const auto r = rix_test::run_rix(dir, img.args);
        std::string args;
        for (const auto& a : img.args) args += a + " ";
        SCOPED_TRACE("image " + std::to_string(n) + ": " + img.file + " " + args);
        ASSERT_EQ(r.code, 0) << r.console;
        ASSERT_TRUE(r.listing.has_value());
        const std::string fault = check_listing(img, *r.listing, as);
        ASSERT_EQ(fault, "") << dir.path();
    }
}

} // namespace
