// Random images and control files: every name the listing uses is defined
// exactly once, and where as31 can take the listing, it gives back the image.
#include <gtest/gtest.h>

#include <cstdio>
#include <random>
#include <set>

#include "as31_support.h"
#include "i8051/opcodes.h"
#include "i8051/vak.h"
#include "support/names.h"
#include "support/peer_tools.h"
#include "support/random_case.h"
#include "support/run.h"

namespace {

using Image = std::map<uint16_t, uint8_t>;

// Control lines naming 8051 addresses and bits, some of them out of range.
std::string name_lines(std::mt19937& rng, std::set<std::string>& names) {
    std::string ctl;
    std::uniform_int_distribution<int> count(0, 8), addr(0, 0xFF), pct(0, 99);
    const char codes[] = {'F', 'K', 'M', 'R'};
    const int n = count(rng);
    for (int k = 0; k < n; ++k) {
        const char code = codes[k % 4];
        int a = addr(rng);
        // Mostly valid addresses; one in ten lands in the other half.
        const bool high = code == 'F' || code == 'K';
        if (pct(rng) >= 10) a = high ? (a | 0x80) : (a & 0x7F);
        const std::string name = std::string(1, static_cast<char>(code + 32)) + "n" + std::to_string(k);
        names.insert(name);
        char line[32];
        std::snprintf(line, sizeof line, "%c %02x %s\n", code, a, name.c_str());
        ctl += line;
    }
    return ctl;
}

// The loaded bytes and the addresses of I lines in as31rt's terms.
Image loaded_image(const support::RandomCase& c) {
    Image img;
    for (const auto& [a, b] : c.loaded) img[static_cast<uint16_t>(a)] = b;
    return img;
}

std::set<uint16_t> ignored_addresses(const support::RandomCase& c) {
    std::set<uint16_t> out;
    for (uint32_t a : c.ignored) out.insert(static_cast<uint16_t>(a));
    return out;
}

// Can as31 take the listing? Relative branches of an image that starts above
// the first 128 bytes and ends well below 0xFFFF never wrap.
bool fits_as31(const Image& img) {
    return !img.empty() && img.begin()->first >= 0x80 && img.rbegin()->first <= 0xFE00 &&
           img.rbegin()->first - img.begin()->first < 0x8000;
}

} // namespace

// Split by seed so that each part stays quick under the sanitizers.
class Property : public testing::TestWithParam<unsigned> {};

TEST_P(Property, RandomImagesAndControlFiles) {
    const bool as31 = as31rt::have_as31();
    if (!as31) { // the name checks go on; the round trips wait for as31
        if (peer::required()) FAIL() << "as31 not found on PATH";
        peer::note_missing("as31", as31rt::as31_source);
    }
    std::mt19937 rng(GetParam());
    support::RandomOptions options;
    options.option_letters = "dbxsa";
    options.max_image = 1024;
    // Pockets behind the reserved opcode, and filler that nop lets be cut.
    options.undefined = {{i8051::OP_RESERVED}, {0x00, 0x00}, {0xFF, 0x00}};
    int round_trips = 0;
    for (int round = 0; round < 50; ++round) {
        support::RandomCase c = support::random_case(rng, options);
        std::set<std::string> known = c.names;
        c.files["prog.ctl"] += name_lines(rng, known);
        // Register-bank names must be defined wherever they are used.
        for (unsigned a = 0; a < 0x20; ++a) known.insert("rb" + std::to_string(a >> 3) + "r" + std::to_string(a & 7));
        SCOPED_TRACE(testing::Message() << "round " << round << "\n--- control ---\n" << c.files["prog.ctl"]);
        i8051::Vak vak;
        const support::RunResult r = support::run_program(vak, c.files, c.args);
        ASSERT_EQ(r.exit_code, 0) << r.console;
        const std::string listing = r.file("prog.vak");
        const auto problems = support::name_problems(support::scan_listing(listing, known));
        EXPECT_TRUE(problems.empty()) << problems.front() << "\n--- listing ---\n" << listing;

        const Image img = loaded_image(c);
        if (as31 && fits_as31(img)) {
            ++round_trips;
            EXPECT_EQ(as31rt::round_trip_faults(listing, img, ignored_addresses(c)), "");
        }
    }
    if (as31) {
        EXPECT_GT(round_trips, 5);
    }
}

INSTANTIATE_TEST_SUITE_P(Seeds, Property, testing::Values(8051u, 8052u, 8048u));
