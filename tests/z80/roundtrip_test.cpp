// Round trips through pasmo: pelk's listing, assembled as it stands, gives back
// the image's bytes at every address the listing defines; every loaded byte the
// listing leaves out is a dropped 00 or ff.
//
// The only change made to a listing is mechanical and outside its lines: a
// definition "name equ $" is added in front of each org line and of the end line,
// so that pasmo's symbol file tells where each org segment ends. Instruction
// lines are never touched.
#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include <optional>
#include <random>
#include <set>
#include <sstream>

#include "documented_forms.h"
#include "pasmo_support.h"
#include "pelk_run.h"
#include "support/random_case.h"
#include "support/run.h"
#include "z80/pelk.h"

using namespace z80test;

#ifndef PELK_EXAMPLES_DIR
#error "PELK_EXAMPLES_DIR must name examples/z80"
#endif

namespace {

std::string offset_hex(uint32_t v) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "%x", unsigned(v & 0xFFFF));
    return buf;
}

struct Subject {
    std::string base;
    support::Files files;
    std::vector<std::string> args;
    std::map<uint32_t, uint8_t> loaded; // address -> byte of the image
};

// A subject from a binary image loaded at origin.
Subject binary_subject(const std::string& base, const std::vector<uint8_t>& image, uint32_t origin,
                       std::optional<std::string> ctl, std::vector<std::string> options) {
    Subject s;
    s.base = base;
    s.files[base + ".bin"] = std::string(image.begin(), image.end());
    if (ctl) s.files[base + ".ctl"] = *ctl;
    s.args = {base, "b"};
    if (origin) s.args.push_back("x" + offset_hex(origin));
    for (auto& o : options) s.args.push_back(o);
    for (size_t k = 0; k < image.size(); ++k) s.loaded[(origin + k) & 0xFFFF] = image[k];
    return s;
}

bool pasmo_available(std::string& pasmo) {
    pasmo = find_tool("pasmo");
    return !pasmo.empty();
}

enum class Trip { Done, Wraps };

// Disassembles the subject (plain and with -d), assembles both listings and
// compares. A subject whose listing holds a wrapping relative branch is not
// assembled.
Trip round_trip(const std::string& pasmo, const Subject& s) {
    support::ProcessorFactory factory = [] { return std::make_unique<z80::Pelk>(); };
    std::vector<std::string> commented_args = s.args;
    commented_args.push_back("d");
    support::RunResult with_comments = support::run_program(factory, s.files, commented_args);
    EXPECT_EQ(with_comments.exit_code, 0) << with_comments.console;
    if (!wrapping_branches(with_comments.file(s.base + ".z80")).empty()) return Trip::Wraps;
    support::RunResult plain = support::run_program(factory, s.files, s.args);
    EXPECT_EQ(plain.exit_code, 0) << plain.console;

    for (const support::RunResult* run : {&plain, &with_comments}) {
        std::string listing = run->file(s.base + ".z80");
        Assembled a = assemble(pasmo, listing);
        EXPECT_TRUE(a.ok) << a.messages << "\n" << listing;
        if (!a.ok) return Trip::Done;
        EXPECT_TRUE(a.overlap.empty()) << "defined twice: " << a.overlap;
        size_t wrong = 0;
        for (uint32_t addr : a.defined) {
            auto in = s.loaded.find(addr);
            uint8_t expect = in == s.loaded.end() ? 0xFF : in->second;
            auto got = a.bytes.find(addr);
            if (got == a.bytes.end()) {
                ADD_FAILURE() << std::hex << "no byte at " << addr;
                return Trip::Done;
            }
            if (got->second != expect && wrong++ < 10)
                ADD_FAILURE() << std::hex << "at " << addr << ": " << unsigned(got->second) << " for "
                              << unsigned(expect);
        }
        for (auto [addr, byte] : s.loaded) {
            if (!a.defined.count(addr)) {
                EXPECT_TRUE(byte == 0x00 || byte == 0xFF) << std::hex << "dropped " << addr;
            }
        }
        if (wrong) return Trip::Done;
    }
    return Trip::Done;
}

// Fixed subjects must hold no wrapping branch.
void round_trip_fixed(const Subject& s) {
    std::string pasmo;
    if (!pasmo_available(pasmo)) {
        if (tools_required()) FAIL() << "pasmo is not installed";
        GTEST_SKIP() << "pasmo is not installed";
    }
    EXPECT_EQ(round_trip(pasmo, s), Trip::Done) << "a relative branch wraps past 0ffffh or 0";
}

std::vector<uint8_t> file_bytes(const std::string& path) {
    std::string data = read_file(path);
    return std::vector<uint8_t>(data.begin(), data.end());
}

// The bytes of an Intel HEX file as the loader stores them, at offset.
std::map<uint32_t, uint8_t> hex_bytes(const std::string& hex, uint32_t offset) {
    std::map<uint32_t, uint8_t> bytes;
    std::istringstream in(hex);
    for (std::string rec; std::getline(in, rec);) {
        if (rec.size() < 11) continue;
        unsigned count = std::stoul(rec.substr(1, 2), nullptr, 16);
        if (count == 0) break;
        uint32_t addr = std::stoul(rec.substr(3, 4), nullptr, 16) + offset;
        for (unsigned k = 0; k < count; ++k)
            bytes[(addr + k) & 0xFFFF] = static_cast<uint8_t>(std::stoul(rec.substr(9 + 2 * k, 2), nullptr, 16));
    }
    return bytes;
}

} // namespace

TEST(Z80RoundTrip, BundledExample) {
    std::vector<uint8_t> image = file_bytes(PELK_EXAMPLES_DIR "/monitor.bin");
    ASSERT_FALSE(image.empty());
    std::string ctl = read_file(PELK_EXAMPLES_DIR "/monitor.ctl");
    round_trip_fixed(binary_subject("monitor", image, 0, ctl, {}));
    round_trip_fixed(binary_subject("monitor", image, 0, ctl, {"s"}));
}

TEST(Z80RoundTrip, EveryDocumentedForm) {
    round_trip_fixed(binary_subject("forms", layout_forms(0x0000).bytes, 0, std::nullopt, {}));
}

// Loaded high, so that the branch targets and operand names are others.
TEST(Z80RoundTrip, EveryDocumentedFormWithOffset) {
    round_trip_fixed(binary_subject("forms", layout_forms(0xC000).bytes, 0xC000, std::nullopt, {}));
}

// A real Z80 ROM from Debian's cbios package.
TEST(Z80RoundTrip, MsxSystemRom) {
    const std::string path = "/usr/share/cbios/cbios_main_msx1.rom";
    std::vector<uint8_t> rom = file_bytes(path);
    if (rom.empty()) {
        if (tools_required()) FAIL() << path << " is missing (package cbios)";
        GTEST_SKIP() << path << " is missing (package cbios)";
    }
    round_trip_fixed(binary_subject("cbios", rom, 0, std::nullopt, {}));
}

// Random images and control files (no I ranges: their bytes are left out of the
// listing whatever they hold). Cases whose listing holds a wrapping relative
// branch, and images that wrap, are passed over; half the cases at least are left.
class Z80RandomRoundTrip : public ::testing::TestWithParam<unsigned> {};

TEST_P(Z80RandomRoundTrip, ImagesAndControlFiles) {
    std::string pasmo;
    if (!pasmo_available(pasmo)) {
        if (tools_required()) FAIL() << "pasmo is not installed";
        GTEST_SKIP() << "pasmo is not installed";
    }
    std::mt19937 rng(GetParam());
    support::RandomOptions options;
    options.codes = "ABCLSTW";
    options.option_letters = "bxs";
    options.favourite_bytes = {0xCB, 0xDD, 0xED, 0xFD, 0xC3, 0xCD, 0x18, 0x20, 0x10, 0x21,
                               0x22, 0x2A, 0x32, 0xC9, 0xE9, 0x00, 0xFF, 0x36, 0x7E};
    int assembled = 0;
    const int cases = 12;
    for (int n = 0; n < cases; ++n) {
        support::RandomCase c = support::random_case(rng, options);
        Subject s;
        s.base = "prog";
        s.files = c.files;
        s.args = c.args;
        if (c.files.count("prog.bin")) {
            const std::string& bin = c.files["prog.bin"];
            for (size_t k = 0; k < bin.size(); ++k)
                s.loaded[(c.load_offset + k) & 0xFFFF] = static_cast<uint8_t>(bin[k]);
        } else {
            s.loaded = hex_bytes(c.files["prog.hex"], c.load_offset);
        }
        // Bytes loaded past 0ffffh go on at 0; below the offset they lie outside the
        // range the walks cover, and the listing's org lines would not run round.
        bool wraps = s.loaded.count(0xFFFF) && s.loaded.count(0x0000);
        if (wraps || (!s.loaded.empty() && s.loaded.begin()->first < c.load_offset)) continue;
        SCOPED_TRACE("case " + std::to_string(n));
        if (round_trip(pasmo, s) == Trip::Done) ++assembled;
        if (HasFailure()) return;
    }
    EXPECT_GE(assembled, cases / 2);
}

INSTANTIATE_TEST_SUITE_P(Seeds, Z80RandomRoundTrip, ::testing::Values(1234u, 99u, 31337u, 7u));
