// Random images and control files: every name the listing uses is defined exactly once.
#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "i8048/mub.h"
#include "i8048/tables.h"
#include "mub_run.h"
#include "support/names.h"
#include "support/random_case.h"
#include "support/run.h"

namespace {

using i8048_test::MubRun;
using i8048_test::RunResult;

struct Generated {
    std::vector<uint8_t> image;
    std::string control;
    std::vector<std::string> options;
    std::set<std::string> names;
};

// The opcodes that the 8048 does not define, each a sequence of one byte.
std::vector<std::vector<uint8_t>> undefined_opcodes() {
    const i8048::OpcodeTables tables = i8048::make_8048_tables();
    std::vector<std::vector<uint8_t>> out;
    for (unsigned op = 0; op < 256; ++op)
        if (tables.kind(static_cast<uint8_t>(op)) == i8048::KIND_UNDEF) out.push_back({static_cast<uint8_t>(op)});
    return out;
}

Generated generate(std::mt19937& rng) {
    static const std::vector<std::vector<uint8_t>> undefined = undefined_opcodes();
    auto pick = [&](unsigned n) { return unsigned(rng() % n); };
    Generated g;
    const unsigned size = 1 + pick(pick(4) == 0 ? 0x1000 : 0x400);
    // A short B or T range at the end of the image, with its control line.
    auto range = [&] {
        const unsigned from = static_cast<unsigned>(g.image.size()), n = 1 + pick(3);
        char buf[32];
        std::snprintf(buf, sizeof buf, "%c %x-%x\n", pick(2) ? 'B' : 'T', from, from + n - 1);
        g.control += buf;
        for (unsigned k = 0; k < n; ++k) g.image.push_back(uint8_t(pick(3) == 0 ? 0xC1 + pick(26) : pick(256)));
    };
    // Code-like bytes with runs of filler, jumps and calls, undefined opcodes, and
    // pockets: data, an undefined opcode, 00 or ff, data, filler to drop or cut, data.
    while (g.image.size() < size) {
        switch (pick(10)) {
        case 0: g.image.insert(g.image.end(), 1 + pick(6), pick(2) ? 0x00 : 0xFF); break;
        case 1:
            g.image.push_back(uint8_t(0x04 | (pick(8) << 5) | (pick(2) << 4))); // jmp, call
            g.image.push_back(uint8_t(pick(256)));
            break;
        case 2: g.image.push_back(pick(2) ? 0xE5 : 0xF5); break;
        case 3:
            if (pick(4)) range();
            g.image.push_back(undefined[pick(static_cast<unsigned>(undefined.size()))][0]);
            if (pick(2)) g.image.push_back(pick(2) ? 0x00 : 0xFF);
            if (pick(4)) range();
            g.image.insert(g.image.end(), 1 + pick(4), pick(2) ? 0x00 : 0xFF);
            if (pick(4)) range();
            break;
        default: g.image.push_back(uint8_t(pick(256))); break;
        }
    }
    g.image.resize(size);

    const unsigned span = size + 0x20;
    auto addr = [&]() { return pick(8) == 0 ? 0xFF0 + pick(0x20) : pick(span); };
    std::set<unsigned> label_values, symbol_values;
    char buf[64];
    const unsigned lines = pick(24);
    for (unsigned i = 0; i < lines; ++i) {
        const char code = "TBWACILLSSR"[pick(11)];
        const unsigned start = addr();
        if (code == 'L') {
            if (!label_values.insert(start).second) continue;
            std::snprintf(buf, sizeof buf, "L %x lab%u\n", start, i);
            g.names.insert("lab" + std::to_string(i));
        } else if (code == 'S') {
            const unsigned value = pick(3) == 0 ? pick(256) : addr();
            if (!symbol_values.insert(value).second) continue;
            std::snprintf(buf, sizeof buf, "S %x sym%u\n", value, i);
            g.names.insert("sym" + std::to_string(i));
        } else if (code == 'R') {
            std::snprintf(buf, sizeof buf, "R %x reg\n", pick(20));
        } else {
            std::snprintf(buf, sizeof buf, "%c %x-%x\n", code, start, start + pick(pick(2) ? 6 : 40));
        }
        g.control += buf;
    }
    for (const char* opt : {"d", "1", "s"})
        if (pick(3) == 0) g.options.push_back(opt);
    return g;
}

std::string problems_of(const std::string& listing, const std::set<std::string>& names) {
    std::string text;
    for (const std::string& p : support::name_problems(support::scan_listing(listing, names))) text += p + "\n";
    return text;
}

// Images of mub's own kind: long jumps and calls, bank selects, filler runs;
// control lines also beyond the space, register lines and the 8041 mode.
TEST(MubProperty, EveryUsedNameIsDefinedOnce) {
    std::mt19937 rng(48041);
    MubRun r;
    for (int round = 0; round < 80; ++round) {
        const Generated g = generate(rng);
        RunResult res = r.run_bin(g.image, g.control, g.options);
        std::remove((r.dir() + "/prog.ctl").c_str());
        ASSERT_EQ(res.exit_code, 0) << "round " << round << "\n" << g.control << res.console;
        const std::string problems = problems_of(res.listing, g.names);
        ASSERT_EQ(problems, "") << "round " << round << "\n" << g.control << res.listing;
    }
}

// The frame's random cases in the 4096-byte space: Intel HEX with holes, text.
TEST(MubProperty, SharedRandomCases) {
    std::mt19937 rng(8048);
    support::RandomOptions options;
    options.space = 0x1000;
    options.max_image = 0x1000;
    options.codes = "ABCILSTWR";
    options.option_letters = "dbs";
    options.favourite_bytes = {0x04, 0x14, 0x24, 0x34, 0x84, 0xC6, 0xE8, 0x12, 0xE5, 0xF5, 0x83, 0x23, 0x06};
    options.undefined = undefined_opcodes();
    for (int round = 0; round < 50; ++round) {
        const support::RandomCase c = support::random_case(rng, options);
        const support::RunResult res =
            support::run_program([] { return std::make_unique<i8048::Mub>(); }, c.files, c.args);
        ASSERT_EQ(res.exit_code, 0) << "round " << round << "\n" << res.console;
        const std::string problems = problems_of(res.file("prog.mub"), c.names);
        ASSERT_EQ(problems, "") << "round " << round << "\n" << res.file("prog.ctl") << res.file("prog.mub");
    }
}

// A word line takes the first byte of an A entry, so the walk pairs the table out of
// step with it and writes a value above 0xfff that no entry of the control file marked.
TEST(MubProperty, TableItemsOutOfStepAreDefined) {
    MubRun r;
    // 5: jmp into the operand of mov a,# at 7, for a misc equate below 0x1000.
    RunResult res = r.run_bin({0x00, 0x00, 0x12, 0x34, 0x83, 0x04, 0x08, 0x23, 0x00, 0x83}, "A 1-2\nW 0-1\n");
    ASSERT_EQ(res.exit_code, 0) << res.console;
    EXPECT_NE(res.listing.find("\n\tdw\tX1234\n"), std::string::npos) << res.listing;
    EXPECT_EQ(problems_of(res.listing, {}), "") << res.listing;
    // After the addresses of the space.
    const size_t low = res.listing.find("\nX0008\tequ\t8");
    const size_t high = res.listing.find("\nX1234\tequ\t1234h");
    EXPECT_NE(low, std::string::npos) << res.listing;
    EXPECT_NE(high, std::string::npos) << res.listing;
    EXPECT_LT(low, high) << res.listing;
}

} // namespace
