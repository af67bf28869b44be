// The test support itself: golden cases, the name checker, the random cases.
#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <random>

#include "support/golden.h"
#include "support/names.h"
#include "support/random_case.h"
#include "toy.h"

namespace {

TEST(Golden, ToyCases) {
    // The mub-like flavour for the folder of that name, the vak-like one else.
    for (const std::string& dir : support::golden_cases(FRAME_GOLDEN_DIR)) {
        // Looks at the whole path, so a parent directory with mub_ in its name would switch the
        // flavour for the other case too.
        bool mub = dir.find("mub_") != std::string::npos;
        support::check_golden_case(dir, toy::factory(mub ? toy::Flavour::Mub : toy::Flavour::Vak));
    }
    // Without the count, a wrong or empty directory would let the loop pass with nothing checked.
    // Adding a golden case means raising this number.
    EXPECT_EQ(support::golden_cases(FRAME_GOLDEN_DIR).size(), 2u);
}

// A date counts only when a time follows it, so "1/2/3 not a date" stays as it is. The second line
// shows that neither header lines before the date nor a line feed after it are needed.
TEST(Golden, DateLineIsMasked) {
    EXPECT_EQ(support::mask_date(";\n;  TOY of x\n;  12/31/2023 23:07\n;\n"), ";\n;  TOY of x\n;  <date>\n;\n");
    EXPECT_EQ(support::mask_date(";  1/2/2001 9:05"), ";  <date>");
    EXPECT_EQ(support::mask_date("\tdb\t1\n;  1/2/3 not a date\n"), "\tdb\t1\n;  1/2/3 not a date\n");
}

// Definitions come as a label with code behind it, a label alone on its line, and equ with or
// without a colon. X0000 and X0200 stand in comments and X0400 in quotes, so they count as neither
// defined nor used. CR is used twice, once behind # and once after the quoted text.
TEST(NameChecker, ReadsTheThreeDialects) {
    const std::string listing =
        ";\n;  X0000 in a comment\n;\n\torg\t0\n;\nSTART:\tjmp\tX0100\n\tmov\ta,#CR\t\t; 0000   12 X0200\n"
        "LONGNAME:\n\tcall\t(X0300),hl\n\tdb\t'X0400',CR\nX0100:\tdb\t0ffh\n"
        "X0300:\tequ\t300h\nCR\tequ\t0dh\nX0100\tequ\t100h\nascii\tmacro\tx\n";
    support::ListingNames names = support::scan_listing(listing, {"CR", "START", "LONGNAME"});
    EXPECT_EQ(names.defined,
              (std::map<std::string, int>{{"START", 1}, {"LONGNAME", 1}, {"X0100", 2}, {"X0300", 1}, {"CR", 1}}));
    EXPECT_EQ(names.used, (std::map<std::string, int>{{"X0100", 1}, {"CR", 2}, {"X0300", 1}}));
    std::vector<std::string> problems = support::name_problems(names);
    // X0100 is both a label and an equate, hence the two definitions. START and LONGNAME are
    // defined and not used, which is no problem to the checker.
    EXPECT_EQ(problems, (std::vector<std::string>{"X0100 defined 2 times"}));
}

// No list of extra names is passed here. XABCD is expected to go unreported while Xabcd is
// reported, so the case of the hex digits matters.
TEST(NameChecker, FindsAnUndefinedName) {
    auto names = support::scan_listing("\tjmp\tX1234\n\tld\thl,Xabcd\n\tjp\tXABCD\n");
    EXPECT_EQ(support::name_problems(names),
              (std::vector<std::string>{"X1234 used but not defined", "Xabcd used but not defined"}));
}

TEST(RandomCases, AreReproducibleAndStayInTheSpace) {
    // Equal seeds put both generators in the same state. They are used in step for twenty cases,
    // so a case that drew a different number of values from one of them would upset the later ones
    // as well.
    std::mt19937 a(7), b(7);
    support::RandomOptions options;
    options.space = 0x1000;
    options.option_letters = "db";
    for (int n = 0; n < 20; ++n) {
        support::RandomCase x = support::random_case(a, options);
        support::RandomCase y = support::random_case(b, options);
        EXPECT_EQ(x.files, y.files);
        EXPECT_EQ(x.args, y.args);
        // The option letters leave out x, so no load offset can be chosen.
        EXPECT_EQ(x.load_offset, 0u);
        for (const auto& [name, contents] : x.files) {
            if (name != "prog.bin") continue;
            EXPECT_LE(contents.size(), 0x1000u);
        }
    }
}

// With undefined sequences the images hold pockets: a B line ends just before each
// lead, whether the image is binary, loaded at an offset or made of records with
// holes; and `loaded` holds what the files make the loader store.
TEST(RandomCases, PocketsAndLoadedBytes) {
    std::mt19937 rng(11);
    support::RandomOptions options;
    options.codes = "B";
    options.option_letters = "bx";
    options.undefined = {{0x60, 0x00}};
    int leads = 0;
    for (int n = 0; n < 40; ++n) {
        support::RandomCase c = support::random_case(rng, options);
        // Rebuilds memory from the files alone, as a second opinion on c.loaded. A later byte for
        // the same address replaces the earlier one.
        std::map<uint32_t, uint8_t> stored;
        if (c.files.count("prog.bin")) {
            const std::string& bin = c.files["prog.bin"];
            // Addresses wrap at 64K: with offset ffffh, the second byte lands at 0.
            for (size_t k = 0; k < bin.size(); ++k) stored[(c.load_offset + k) & 0xFFFF] = static_cast<uint8_t>(bin[k]);
        } else {
            for (const std::string& rec : support::split_lines(c.files["prog.hex"])) {
                // The shortest record has 11 characters: a colon, two for the count, four for the
                // address, two for the type and two for the checksum. The type sits at position 7
                // and data starts at 9, two characters a byte; types other than 00 store nothing.
                if (rec.size() < 11 || rec.substr(7, 2) != "00") continue;
                const unsigned count = std::stoul(rec.substr(1, 2), nullptr, 16);
                const uint32_t addr = std::stoul(rec.substr(3, 4), nullptr, 16) + c.load_offset;
                for (unsigned k = 0; k < count; ++k)
                    stored[(addr + k) & 0xFFFF] =
                        static_cast<uint8_t>(std::stoul(rec.substr(9 + 2 * k, 2), nullptr, 16));
            }
        }
        EXPECT_EQ(c.loaded, stored) << "case " << n;
        for (const std::string& line : support::split_lines(c.files["prog.ctl"])) {
            unsigned from = 0, to = 0;
            const int got = std::sscanf(line.c_str(), "B %x-%x", &from, &to);
            // sscanf gives 2 for a range, 1 for a single address, 0 for another code letter and a
            // negative value for an empty line.
            if (got < 1) continue;
            if (got == 1) to = from;
            auto lead = c.loaded.find(to + 1);
            // For "B 10-1F" the pair 60 00 is looked for at 20h and 21h. The count() test has to
            // come before the [] lookup, which would insert a missing byte as 0 and so find a
            // match that was not loaded.
            if (lead != c.loaded.end() && lead->second == 0x60 && c.loaded.count(to + 2) && c.loaded[to + 2] == 0x00)
                ++leads;
        }
    }
    // Guards against a generator that makes no pockets, where the comparisons above would still
    // pass. The seed is fixed, so the total does not vary between runs.
    EXPECT_GT(leads, 100);
}

} // namespace
