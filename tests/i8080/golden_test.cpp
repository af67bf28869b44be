// Golden runs: each folder under golden/ holds the input files, a `case` file with the
// arguments and the exit code, the exact console text and, when the run writes one,
// the exact listing.
#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>

#include "support.h"

namespace {

namespace fs = std::filesystem;

// A `case` file without an exit line expects code 0.
struct GoldenCase {
    std::vector<std::string> args;
    int exit_code = 0;
};

GoldenCase read_case(const fs::path& file) {
    GoldenCase c;
    std::istringstream in(rix_test::read_file(file));
    std::string line;
    while (std::getline(in, line)) {
        // Searching backwards from position 0 can match only at the start, so this tests for a
        // prefix. Lines with neither prefix are ignored.
        if (line.rfind("args:", 0) == 0) {
            // Arguments are split at white space, so a golden case cannot hold an argument with a
            // blank in it.
            std::istringstream words(line.substr(5));
            for (std::string w; words >> w;) c.args.push_back(w);
        } else if (line.rfind("exit:", 0) == 0) {
            c.exit_code = std::stoi(line.substr(5));
        }
    }
    return c;
}

std::vector<fs::path> case_folders() {
    std::vector<fs::path> dirs;
    for (const auto& e : fs::directory_iterator(RIX_GOLDEN_DIR))
        if (e.is_directory()) dirs.push_back(e.path());
    // The directory iterator gives no fixed order; sorting makes the cases run in the same order
    // on each machine.
    std::sort(dirs.begin(), dirs.end());
    return dirs;
}

TEST(Golden, EveryCaseMatchesExactly) {
    const auto dirs = case_folders();
    // Without this floor an empty golden folder would pass, as the loop below would check nothing.
    ASSERT_GE(dirs.size(), 10u);
    for (const fs::path& dir : dirs) {
        SCOPED_TRACE(dir.filename().string());
        const GoldenCase c = read_case(dir / "case");
        rix_test::TempDir work;
        for (const auto& e : fs::directory_iterator(dir)) {
            const std::string name = e.path().filename().string();
            // The expectations stay behind, so the run sees only its inputs and expected text
            // cannot be mistaken for output.
            if (name != "case" && name.rfind("expected.", 0) != 0) fs::copy_file(e.path(), work.path() / name);
        }

        const rix_test::RunResult r = rix_test::run_rix(work, c.args);

        EXPECT_EQ(r.code, c.exit_code);
        EXPECT_EQ(r.console, rix_test::read_file(dir / "expected.console"));
        // The presence of expected.rix is itself an expectation: leaving it out of a folder
        // asserts that the run writes no listing.
        if (fs::exists(dir / "expected.rix")) {
            ASSERT_TRUE(r.listing.has_value());
            EXPECT_EQ(*r.listing, rix_test::read_file(dir / "expected.rix"));
        } else {
            EXPECT_FALSE(r.listing.has_value()) << "no listing expected";
        }
    }
}

// The bundled example and its listing.
TEST(Golden, BundledExample) {
    const fs::path ex = RIX_EXAMPLES_DIR;
    rix_test::TempDir work;
    // Only the hex file is copied, so the listing compared below cannot be the bundled monitor.rix
    // itself.
    fs::copy_file(ex / "monitor.hex", work.path() / "monitor.hex");
    const rix_test::RunResult r = rix_test::run_rix(work, {"monitor", "d"});
    EXPECT_EQ(r.code, 0);
    ASSERT_TRUE(r.listing.has_value());
    EXPECT_EQ(*r.listing, rix_test::read_file(ex / "monitor.rix"));
}

} // namespace
