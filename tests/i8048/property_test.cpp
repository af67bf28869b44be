// Random images and control files: every name the listing uses is defined exactly once.
#include <gtest/gtest.h>

#include <cctype>
#include <cstdio>
#include <map>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "mub_run.h"

namespace {

using i8048_test::MubRun;
using i8048_test::RunResult;

struct NameCount {
    std::map<std::string, int> defined;
    std::set<std::string> used;
};

// Control-file names of these tests are "labN" and "symN"; generated names X%04x.
bool is_name(const std::string& t) {
    if (t.size() == 5 && t[0] == 'X') {
        for (size_t i = 1; i < 5; ++i)
            if (!std::isxdigit(uint8_t(t[i])) || std::isupper(uint8_t(t[i])))
                return false;
        return true;
    }
    return (t.rfind("lab", 0) == 0 || t.rfind("sym", 0) == 0) && t.size() > 3;
}

NameCount scan_listing(const std::string& listing) {
    NameCount n;
    for (std::string line : i8048_test::lines_of(listing)) {
        // Quoted text first (it may hold ';'), then the comment.
        std::string bare;
        bool quoted = false;
        for (char c : line) {
            if (c == '\'')
                quoted = !quoted;
            else if (!quoted)
                bare += c;
        }
        bare = bare.substr(0, bare.find(';'));
        if (bare.empty())
            continue;
        size_t pos = 0;
        if (bare[0] != '\t') {
            const size_t stop = bare.find_first_of(":\t");
            const std::string name = bare.substr(0, stop);
            ++n.defined[name];
            if (bare.compare(stop, 5, "\tequ\t") == 0)
                continue; // the value is a number
            pos = stop;
        }
        // Skip the mnemonic or directive, then read the operand tokens.
        pos = bare.find_first_not_of(":\t", pos);
        if (pos == std::string::npos)
            continue;
        pos = bare.find('\t', pos);
        if (pos == std::string::npos)
            continue;
        std::string token;
        for (size_t i = pos; i <= bare.size(); ++i) {
            const char c = i < bare.size() ? bare[i] : ',';
            if (c == ',' || c == '\t' || c == '#' || c == '@' || c == '+') {
                if (is_name(token))
                    n.used.insert(token);
                token.clear();
            } else {
                token += c;
            }
        }
    }
    return n;
}

struct Generated {
    std::vector<uint8_t> image;
    std::string control;
    std::vector<std::string> options;
};

Generated generate(std::mt19937& rng) {
    auto pick = [&](unsigned n) { return unsigned(rng() % n); };
    Generated g;
    const unsigned size = 1 + pick(pick(4) == 0 ? 0x1000 : 0x400);
    // Code-like bytes with runs of filler, jumps and calls, and undefined opcodes.
    while (g.image.size() < size) {
        switch (pick(8)) {
        case 0:
            g.image.insert(g.image.end(), 1 + pick(6), pick(2) ? 0x00 : 0xFF);
            break;
        case 1:
            g.image.push_back(uint8_t(0x04 | (pick(8) << 5) | (pick(2) << 4))); // jmp, call
            g.image.push_back(uint8_t(pick(256)));
            break;
        case 2:
            g.image.push_back(pick(2) ? 0xE5 : 0xF5);
            break;
        default:
            g.image.push_back(uint8_t(pick(256)));
            break;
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
            if (!label_values.insert(start).second)
                continue;
            std::snprintf(buf, sizeof buf, "L %x lab%u\n", start, i);
        } else if (code == 'S') {
            const unsigned value = pick(3) == 0 ? pick(256) : addr();
            if (!symbol_values.insert(value).second)
                continue;
            std::snprintf(buf, sizeof buf, "S %x sym%u\n", value, i);
        } else if (code == 'R') {
            std::snprintf(buf, sizeof buf, "R %x reg\n", pick(20));
        } else {
            std::snprintf(buf, sizeof buf, "%c %x-%x\n", code, start, start + pick(pick(2) ? 6 : 40));
        }
        g.control += buf;
    }
    for (const char* opt : {"d", "1", "s"})
        if (pick(3) == 0)
            g.options.push_back(opt);
    return g;
}

TEST(MubProperty, EveryUsedNameIsDefinedOnce) {
    std::mt19937 rng(48041);
    MubRun r;
    for (int round = 0; round < 300; ++round) {
        const Generated g = generate(rng);
        RunResult res = r.run_bin(g.image, g.control, g.options);
        std::remove((r.dir() + "/prog.ctl").c_str());
        ASSERT_EQ(res.exit_code, 0) << "round " << round << "\n" << g.control << res.console;
        const NameCount n = scan_listing(res.listing);
        for (const auto& [name, count] : n.defined)
            EXPECT_EQ(count, 1) << "round " << round << ": " << name << " defined " << count
                                << " times\n" << g.control;
        for (const std::string& name : n.used)
            EXPECT_EQ(n.defined.count(name), 1u) << "round " << round << ": " << name
                                                  << " used, not defined\n" << g.control;
        if (HasFailure())
            break;
    }
}

// A word line takes the first byte of an A entry, so the walk pairs the table out of
// step with it and writes a value above 0xfff that no entry of the control file marked.
TEST(MubProperty, TableItemsOutOfStepAreDefined) {
    MubRun r;
    // 5: jmp into the operand of mov a,# at 7, for a misc equate below 0x1000.
    RunResult res = r.run_bin({0x00, 0x00, 0x12, 0x34, 0x83, 0x04, 0x08, 0x23, 0x00, 0x83},
                              "A 1-2\nW 0-1\n");
    ASSERT_EQ(res.exit_code, 0) << res.console;
    EXPECT_NE(res.listing.find("\n\tdw\tX1234\n"), std::string::npos) << res.listing;
    const NameCount n = scan_listing(res.listing);
    for (const std::string& name : n.used)
        EXPECT_EQ(n.defined.count(name), 1u) << name << "\n" << res.listing;
    // After the addresses of the space.
    const size_t low = res.listing.find("\nX0008\tequ\t8");
    const size_t high = res.listing.find("\nX1234\tequ\t1234h");
    EXPECT_NE(low, std::string::npos) << res.listing;
    EXPECT_NE(high, std::string::npos) << res.listing;
    EXPECT_LT(low, high) << res.listing;
}

} // namespace
