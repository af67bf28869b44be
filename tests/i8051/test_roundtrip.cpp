// Listings of vak assembled again by as31 must give back the image's bytes.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <random>

#include "as31_support.h"
#include "i8051/names.h"
#include "i8051/opcodes.h"
#include "support/peer_tools.h"
#include "whole_run.h"

#ifndef VAK_EXAMPLES_DIR
#error "VAK_EXAMPLES_DIR must name examples/i8051"
#endif

namespace {

using Image = std::map<uint16_t, uint8_t>;

// Binary mode keeps line ends as they are. A file that cannot be opened reads as an empty string.
std::string slurp(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// The cast wraps addresses past 0xFFFF round to 0.
Image image_of(uint16_t at, const std::vector<uint8_t>& bytes) {
    Image img;
    for (size_t i = 0; i < bytes.size(); ++i) img[static_cast<uint16_t>(at + i)] = bytes[i];
    return img;
}

std::string as_binary(const std::vector<uint8_t>& bytes) { return std::string(bytes.begin(), bytes.end()); }

// Every opcode in turn, with operand bytes from a generator.
std::vector<uint8_t> every_opcode(std::mt19937& rng) {
    std::vector<uint8_t> bytes;
    std::uniform_int_distribution<int> any(0, 255);
    for (unsigned op = 0; op < 256; ++op) {
        bytes.push_back(static_cast<uint8_t>(op));
        // The low attribute bits count the operand bytes, so each opcode starts its own
        // instruction and none is swallowed as an operand of the one before.
        for (unsigned k = 0; k < (i8051::attr_table[op] & i8051::ATTR_OPBYTES); ++k)
            bytes.push_back(static_cast<uint8_t>(any(rng)));
    }
    return bytes;
}

} // namespace

// The listing and the expected bytes are built side by side and compared by address, so every line
// added to one needs its encoding added to the other in the same order.
TEST(RoundTrip, DefaultNamesMeanWhatAs31Means) {
    REQUIRE_AS31();
    // Each default SFR name as a direct operand, each default bit name as a bit.
    std::string listing = "\torg\t0";
    std::vector<uint8_t> expected;
    for (unsigned a = 0; a < 128; ++a) {
        listing += std::string("\n\tmov\t") + i8051::default_sfr_names[a] + ",a";
        // F5 is mov direct,a and D2 below is setb bit; index a stands for address 0x80 + a, so
        // index 0 gives F5 80.
        expected.insert(expected.end(), {0xF5, static_cast<uint8_t>(0x80 + a)});
    }
    for (unsigned a = 0; a < 128; ++a) {
        listing += std::string("\n\tsetb\t") + i8051::default_sfr_bit_names[a];
        expected.insert(expected.end(), {0xD2, static_cast<uint8_t>(0x80 + a)});
    }
    const i8051::NameTables names;
    // C0 is push direct and C2 is clr bit. Both take addresses below 0x80, so here the index is
    // the address itself.
    for (unsigned a = 0; a < 128; ++a) {
        listing += "\n\tpush\t" + names.reg_names[a];
        expected.insert(expected.end(), {0xC0, static_cast<uint8_t>(a)});
        listing += "\n\tclr\t" + names.mem_bit_names[a];
        expected.insert(expected.end(), {0xC2, static_cast<uint8_t>(a)});
    }
    // as31 does not know the bank register names, so they need equates; from 0x20 up the names are
    // plain numbers such as 20h.
    for (unsigned a = 0; a < 0x20; ++a) listing += "\n" + names.reg_names[a] + ":\tequ\t" + std::to_string(a);
    listing += "\n\tend";
    EXPECT_EQ(as31rt::round_trip_faults(listing, image_of(0, expected)), "");
}

// The tests below take hello.hex as the truth, so it must itself match what as31 makes of
// hello.asm.
TEST(RoundTrip, BundledExampleHexIsItsSource) {
    REQUIRE_AS31();
    const std::string dir = VAK_EXAMPLES_DIR;
    const as31rt::Assembly as = as31rt::assemble(slurp(dir + "/hello.asm"));
    ASSERT_TRUE(as.ok) << as.messages;
    EXPECT_EQ(as.bytes, as31rt::parse_hex(slurp(dir + "/hello.hex")));
}

TEST(RoundTrip, BundledExample) {
    REQUIRE_AS31();
    const std::string dir = VAK_EXAMPLES_DIR;
    const std::string hex = slurp(dir + "/hello.hex");
    // The last argument names the listing to read back, hello.vak, in place of the default prog.
    const RunResult r = run_vak({{"hello.hex", hex}, {"hello.ctl", slurp(dir + "/hello.ctl")}}, {"hello"}, "hello");
    ASSERT_EQ(r.exit_code, 0) << r.console;
    EXPECT_EQ(as31rt::round_trip_faults(r.listing, as31rt::parse_hex(hex)), "");
}

TEST(RoundTrip, BundledExampleWithOptions) {
    REQUIRE_AS31();
    const std::string dir = VAK_EXAMPLES_DIR;
    const std::string hex = slurp(dir + "/hello.hex");
    // The last two entries give the same letters in both orders.
    for (const char* options : {"d", "s", "a", "as", "sa"}) {
        SCOPED_TRACE(options);
        const RunResult r =
            run_vak({{"hello.hex", hex}, {"hello.ctl", slurp(dir + "/hello.ctl")}}, {"hello", options}, "hello");
        ASSERT_EQ(r.exit_code, 0) << r.console;
        EXPECT_EQ(as31rt::round_trip_faults(r.listing, as31rt::parse_hex(hex)), "");
    }
}

TEST(RoundTrip, EveryOpcode) {
    REQUIRE_AS31();
    // Loaded at 0x1000 so that no relative branch can wrap past 0x0000 or 0xFFFF.
    for (unsigned seed = 1; seed <= 4; ++seed) {
        SCOPED_TRACE(testing::Message() << "seed " << seed);
        // A fixed seed makes the operand bytes repeatable; the opcodes come in the same order for
        // each seed.
        std::mt19937 rng(seed);
        const std::vector<uint8_t> bytes = every_opcode(rng);
        // A raw binary carries no addresses, so x1000 sets where it loads and must agree with the
        // 0x1000 given to image_of below.
        const RunResult r = run_vak({{"prog.bin", as_binary(bytes)}}, {"prog", "b", "x1000"});
        // Stops here with vak's console text, as comparing the listing of a failed run would only
        // hide the cause.
        ASSERT_EQ(r.exit_code, 0) << r.console;
        EXPECT_EQ(as31rt::round_trip_faults(r.listing, image_of(0x1000, bytes)), "");
    }
}
