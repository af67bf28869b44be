// Random images and control files: every name a listing uses is defined exactly
// once, and no name is defined twice.
#include <gtest/gtest.h>

#include <random>

#include "support/names.h"
#include "support/random_case.h"
#include "support/run.h"
#include "z80/pelk.h"

namespace {

// Opcodes worth meeting often: prefixes, every kind of jump, address loads,
// returns and the bytes of filler runs.
const std::vector<uint8_t> z80_favourites = {
    0xCB, 0xDD, 0xED, 0xFD, 0xC3, 0xCD, 0xC2, 0x18, 0x20, 0x10, 0x01, 0x21, 0x31,
    0x22, 0x2A, 0x32, 0x3A, 0xC9, 0xE9, 0x76, 0x00, 0xFF, 0x4B, 0x43, 0x36, 0x7E,
};

// Prefix pairs that pelk writes as data; ED 00 and ED FF leave 00 and ff as the
// last opcode, so that a 00 or ff behind them and their data is cut.
const std::vector<std::vector<uint8_t>> z80_undefined = {
    {0xED, 0x00}, {0xED, 0xFF}, {0xED, 0x01}, {0xCB, 0x30}, {0xDD, 0x24}, {0xFD, 0xFF}, {0xDD, 0xCB, 0x05, 0x36},
};

// Several seeds, each a test of its own, so that each stays short.
class Z80Property : public ::testing::TestWithParam<unsigned> {};

TEST_P(Z80Property, EveryUsedNameIsDefinedOnce) {
    std::mt19937 rng(GetParam());
    support::RandomOptions options;
    options.option_letters = "dbxs";
    options.favourite_bytes = z80_favourites;
    options.undefined = z80_undefined;
    support::ProcessorFactory factory = [] { return std::make_unique<z80::Pelk>(); };
    for (int n = 0; n < 60; ++n) {
        support::RandomCase c = support::random_case(rng, options);
        support::RunResult r = support::run_program(factory, c.files, c.args);
        ASSERT_EQ(r.exit_code, 0) << "case " << n << "\n" << r.console;
        std::string listing = r.file("prog.z80");
        ASSERT_FALSE(listing.empty()) << "case " << n;
        auto problems = support::name_problems(support::scan_listing(listing, c.names));
        ASSERT_TRUE(problems.empty()) << "case " << n << ": " << problems.front() << "\n"
                                      << c.files["prog.ctl"] << "\n"
                                      << listing;
    }
}

INSTANTIATE_TEST_SUITE_P(Seeds, Z80Property, ::testing::Values(4711u, 815u, 1999u, 27u, 65535u));

} // namespace
