// Random images and control files: the run never fails and every name that the
// listing uses is defined exactly once.
#include <gtest/gtest.h>

#include <random>

#include "support/names.h"
#include "support/random_case.h"
#include "support/run.h"
#include "toy.h"

namespace {

using toy::Flavour;

struct PropertyCase {
    const char* name;
    Flavour flavour;
    uint32_t space;
    const char* letters;
    unsigned seed;
};

class Property : public ::testing::TestWithParam<PropertyCase> {};

TEST_P(Property, EveryUsedNameIsDefinedOnce) {
    const PropertyCase& pc = GetParam();
    std::mt19937 rng(pc.seed);
    support::RandomOptions options;
    options.space = pc.space;
    options.option_letters = pc.letters;
    // The toy's opcodes with operands and jumps, and filler.
    options.favourite_bytes = {0x00, 0xFF, 0x01, 0x10, 0x12, 0x20, 0x21, 0x30, 0x40, 0x41, 0x50};
    for (int n = 0; n < 80; ++n) {
        support::RandomCase c = support::random_case(rng, options);
        support::RunResult r = support::run_program(toy::factory(pc.flavour), c.files, c.args);
        ASSERT_EQ(r.exit_code, 0) << "case " << n << ":\n" << r.console << "\n" << c.files["prog.ctl"];
        std::string listing = r.file("prog.toy");
        ASSERT_FALSE(listing.empty()) << "case " << n;
        support::ListingNames names = support::scan_listing(listing, c.names);
        std::vector<std::string> problems = support::name_problems(names);
        std::string args;
        for (auto& a : c.args) args += a + " ";
        EXPECT_TRUE(problems.empty()) << "case " << n << " (" << args << "): " << problems.front() << "\n"
                                      << c.files["prog.ctl"] << "\n"
                                      << listing;
        if (!problems.empty()) break;
    }
}

INSTANTIATE_TEST_SUITE_P(Flavours, Property,
                         ::testing::Values(PropertyCase{"vak_1", Flavour::Vak, 0x10000, "dbxsa", 1},
                                           PropertyCase{"vak_2", Flavour::Vak, 0x10000, "dbxsa", 2},
                                           PropertyCase{"pelk_1", Flavour::Pelk, 0x10000, "dbxsa", 3},
                                           PropertyCase{"pelk_2", Flavour::Pelk, 0x10000, "dbxsa", 4},
                                           PropertyCase{"mub_1", Flavour::Mub, 0x1000, "dbs", 5},
                                           PropertyCase{"mub_2", Flavour::Mub, 0x1000, "dbs", 6}),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
