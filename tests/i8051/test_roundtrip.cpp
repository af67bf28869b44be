// Listings of vak assembled again by as31 must give back the image's bytes.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <random>
#include <set>
#include <sstream>

#include "as31_support.h"
#include "i8051/names.h"
#include "i8051/opcodes.h"
#include "whole_run.h"

#ifndef VAK_EXAMPLES_DIR
#error "VAK_EXAMPLES_DIR must name examples/i8051"
#endif

namespace {

using Image = std::map<uint16_t, uint8_t>;

std::string slurp(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// Every byte as31 produced equals the image (0xFF where nothing was loaded), and
// every loaded byte the listing left out is filler (0x00 or 0xFF) unless the
// control file told vak to ignore it.
void expect_round_trip(const std::string& listing, const Image& image,
                       const std::set<uint16_t>& ignored = {}) {
    ASSERT_FALSE(listing.empty());
    const std::string source = as31rt::translate(listing);
    const as31rt::Assembly as = as31rt::assemble(source);
    ASSERT_TRUE(as.ok) << as.messages << "\n--- source ---\n" << source;
    std::ostringstream bad;
    int faults = 0;
    for (const auto& [addr, byte] : as.bytes) {
        auto it = image.find(addr);
        const uint8_t want = it == image.end() ? 0xFF : it->second;
        if (byte != want && faults++ < 20)
            bad << std::hex << "at " << addr << ": as31 " << unsigned(byte) << ", image "
                << unsigned(want) << "\n";
    }
    for (const auto& [addr, byte] : image) {
        if (as.bytes.count(addr) || ignored.count(addr) || byte == 0x00 || byte == 0xFF)
            continue;
        if (faults++ < 20)
            bad << std::hex << "at " << addr << ": byte " << unsigned(byte)
                << " missing from the listing\n";
    }
    EXPECT_EQ(faults, 0) << bad.str() << "--- listing ---\n" << listing;
}

Image image_of(uint16_t at, const std::vector<uint8_t>& bytes) {
    Image img;
    for (size_t i = 0; i < bytes.size(); ++i)
        img[static_cast<uint16_t>(at + i)] = bytes[i];
    return img;
}

std::string as_binary(const std::vector<uint8_t>& bytes) {
    return std::string(bytes.begin(), bytes.end());
}

// Every opcode in turn, with operand bytes from a generator.
std::vector<uint8_t> every_opcode(std::mt19937& rng) {
    std::vector<uint8_t> bytes;
    std::uniform_int_distribution<int> any(0, 255);
    for (unsigned op = 0; op < 256; ++op) {
        bytes.push_back(static_cast<uint8_t>(op));
        for (unsigned k = 0; k < (i8051::attr_table[op] & i8051::ATTR_OPBYTES); ++k)
            bytes.push_back(static_cast<uint8_t>(any(rng)));
    }
    return bytes;
}

} // namespace

TEST(RoundTrip, DefaultNamesMeanWhatAs31Means) {
    REQUIRE_AS31();
    // Each default SFR name as a direct operand, each default bit name as a bit.
    std::string listing = "\torg\t0";
    std::vector<uint8_t> expected;
    for (unsigned a = 0; a < 128; ++a) {
        listing += std::string("\n\tmov\t") + i8051::default_sfr_names[a] + ",a";
        expected.insert(expected.end(), {0xF5, static_cast<uint8_t>(0x80 + a)});
    }
    for (unsigned a = 0; a < 128; ++a) {
        listing += std::string("\n\tsetb\t") + i8051::default_sfr_bit_names[a];
        expected.insert(expected.end(), {0xD2, static_cast<uint8_t>(0x80 + a)});
    }
    const i8051::NameTables names;
    for (unsigned a = 0; a < 128; ++a) {
        listing += "\n\tpush\t" + names.reg_names[a];
        expected.insert(expected.end(), {0xC0, static_cast<uint8_t>(a)});
        listing += "\n\tclr\t" + names.mem_bit_names[a];
        expected.insert(expected.end(), {0xC2, static_cast<uint8_t>(a)});
    }
    for (unsigned a = 0; a < 0x20; ++a)
        listing += "\n" + names.reg_names[a] + ":\tequ\t" + std::to_string(a);
    listing += "\n\tend";
    expect_round_trip(listing, image_of(0, expected));
}

TEST(RoundTrip, BundledExample) {
    REQUIRE_AS31();
    const std::string dir = VAK_EXAMPLES_DIR;
    const std::string hex = slurp(dir + "/hello.hex");
    const RunResult r =
        run_vak({{"hello.hex", hex}, {"hello.ctl", slurp(dir + "/hello.ctl")}}, {"hello"}, "hello");
    ASSERT_EQ(r.exit_code, 0) << r.console;
    expect_round_trip(r.listing, as31rt::parse_hex(hex));
}

TEST(RoundTrip, BundledExampleWithCommentsAndDefb) {
    REQUIRE_AS31();
    const std::string dir = VAK_EXAMPLES_DIR;
    const std::string hex = slurp(dir + "/hello.hex");
    const RunResult r = run_vak({{"hello.hex", hex}, {"hello.ctl", slurp(dir + "/hello.ctl")}},
                                {"hello", "ds"}, "hello");
    ASSERT_EQ(r.exit_code, 0) << r.console;
    expect_round_trip(r.listing, as31rt::parse_hex(hex));
}

TEST(RoundTrip, EveryOpcode) {
    REQUIRE_AS31();
    // Loaded at 0x1000 so that no relative branch can wrap past 0x0000 or 0xFFFF.
    for (unsigned seed = 1; seed <= 4; ++seed) {
        SCOPED_TRACE(testing::Message() << "seed " << seed);
        std::mt19937 rng(seed);
        const std::vector<uint8_t> bytes = every_opcode(rng);
        const RunResult r = run_vak({{"prog.bin", as_binary(bytes)}}, {"prog", "b", "x1000"});
        ASSERT_EQ(r.exit_code, 0) << r.console;
        expect_round_trip(r.listing, image_of(0x1000, bytes));
    }
}
