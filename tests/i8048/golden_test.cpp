// Golden cases: the listing and console of whole runs, the bundled example among them.
#include <gtest/gtest.h>

#include <memory>

#include "i8048/mub.h"
#include "support/golden.h"
#include "support/names.h"
#include "support/run.h"

namespace {

// Hands over a maker, not a processor: each call of it builds a new Mub, so options set on one do
// not reach another.
support::ProcessorFactory mub_factory() {
    return [] { return std::make_unique<i8048::Mub>(); };
}

TEST(MubGolden, Cases) { support::check_golden_cases(MUB_GOLDEN_DIR, mub_factory()); }

TEST(MubGolden, ExampleDefinesEveryName) {
    support::Files files;
    for (const char* name : {"keypad.hex", "keypad.ctl"}) {
        // files[name] creates the entry that read_file fills, under the name the run will look up.
        ASSERT_TRUE(support::read_file(std::string(MUB_EXAMPLE_DIR) + "/" + name, files[name])) << name;
    }
    for (const auto& args : {std::vector<std::string>{"keypad", "d"}, std::vector<std::string>{"keypad", "1"}}) {
        const support::RunResult res = support::run_program(mub_factory(), files, args);
        ASSERT_EQ(res.exit_code, 0) << res.console;
        const support::ListingNames names = support::scan_listing(
            res.file("keypad.mub"), {"start", "loop", "init", "getkey", "show", "extint", "timer", "beep", "message",
                                     "keycodes", "ticks", "keymask", "CR", "msgptr"});
        // Run with d and then with 1, so the names must be in order both with a comment field and
        // in 8041 mode.
        EXPECT_TRUE(support::name_problems(names).empty()) << res.file("keypad.mub");
        // A scan that found nothing would report no problems either; this count rules that out.
        EXPECT_GT(names.used.size(), 10u);
    }
}

} // namespace
