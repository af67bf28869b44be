// Label and symbol tables: sorting, redefinitions, lookups and used marks.
#include <gtest/gtest.h>

#include "frame/console.h"
#include "frame/tables.h"
#include "support/run.h"
#include "toy.h"

namespace {

using frame::NameTable;

struct Entry {
    uint16_t value;
    const char* name;
};

// The -1 in fatal means that no Fatal was thrown, as it is not an exit code used here.
struct Sorted {
    int fatal = -1;
    std::string console;
    int merges = 0;
};

// Adds the entries in the order given, which decides who counts as the earlier one in a
// redefinition. The console is read after the try block, so the text printed before a Fatal is
// kept too.
Sorted sort(NameTable& t, std::initializer_list<Entry> entries) {
    for (const Entry& e : entries) t.add_entry(e.value, e.name);
    frame::Console console;
    Sorted s;
    try {
        t.sort_table(console, [&s] { ++s.merges; });
    } catch (const frame::Fatal& f) {
        s.fatal = f.exit_code;
    }
    s.console = console.captured();
    return s;
}

// A line of blanks wipes what stood there before, and the heading is then written over it. The
// word "label" comes from the name given to the table.
const std::string kSortingLabels = "\r                        \rSorting labels   ";

// message holds just what follows the sorting heading, since the test puts kSortingLabels in
// front.
struct RedefinitionCase {
    const char* name;
    std::vector<Entry> entries;
    std::string message;
};

class Redefinition : public ::testing::TestWithParam<RedefinitionCase> {};

TEST_P(Redefinition, IsFatalWithExitCodeThree) {
    NameTable t("label");
    const RedefinitionCase& c = GetParam();
    for (const Entry& e : c.entries) t.add_entry(e.value, e.name);
    frame::Console console;
    try {
        t.sort_table(console, {});
        // Reached only if sort_table() returns normally. FAIL() records the failure and leaves the
        // test, so the console check below is not run.
        FAIL() << "no redefinition found";
    } catch (const frame::Fatal& f) {
        EXPECT_EQ(f.exit_code, 3);
    }
    EXPECT_EQ(console.captured(), kSortingLabels + c.message);
}

// Names are compared without regard to case, but the message keeps the spelling of the first
// entry. names_before_values has both kinds of clash, and the name clash at 0x5 wins, so names are
// checked before values. With three entries on one value the last pair is reported, C1 against B1.
// The per cent signs have to come out as typed.
INSTANTIATE_TEST_SUITE_P(
    Tables, Redefinition,
    ::testing::Values(RedefinitionCase{"name_case_blind",
                                       {{0x100, "start"}, {0x200, "START"}},
                                       "\nAttempted redefinition of 'start', value 0x100, as value 0x200\n"},
                      RedefinitionCase{"same_line_twice",
                                       {{0x100, "X"}, {0x100, "X"}},
                                       "\nAttempted redefinition of 'X', value 0x100, as value 0x100\n"},
                      RedefinitionCase{"value_twice",
                                       {{0x100, "A1"}, {0x100, "B1"}},
                                       "\nAttempted redefinition of value 0x100, 'B1', as 'A1'\n"},
                      RedefinitionCase{"value_three_times",
                                       {{0x100, "A1"}, {0x100, "B1"}, {0x100, "C1"}},
                                       "\nAttempted redefinition of value 0x100, 'C1', as 'B1'\n"},
                      RedefinitionCase{"names_before_values",
                                       {{0x100, "A1"}, {0x100, "B1"}, {0x5, "a1"}},
                                       "\nAttempted redefinition of 'A1', value 0x100, as value 0x5\n"},
                      RedefinitionCase{"printf_characters",
                                       {{0x1, "%s%n"}, {0x2, "%S%N"}},
                                       "\nAttempted redefinition of '%s%n', value 0x1, as value 0x2\n"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(NameTables, SortedByValueAndFoundWithUsedMarks) {
    NameTable t("label");
    Sorted s = sort(t, {{0xFFFF, "top"}, {0x10, "b"}, {0x0, "zero"}, {0x200, "mid"}, {0x11, "a"}});
    ASSERT_EQ(s.fatal, -1);
    EXPECT_EQ(s.console, kSortingLabels);
    std::vector<uint16_t> values;
    for (const frame::name_entry* e : t.index()) values.push_back(e->value);
    EXPECT_EQ(values, (std::vector<uint16_t>{0x0, 0x10, 0x11, 0x200, 0xFFFF}));
    // 0x12 lies between the entries 0x11 and 0x200, so a search that settled for a neighbour would
    // fail here.
    EXPECT_EQ(t.find(0x12), nullptr);
    // Has to run before the successful lookups below, because find() marks what it finds. It also
    // shows that the miss above marked nothing.
    for (const frame::name_entry* e : t.index()) EXPECT_FALSE(e->used);
    ASSERT_NE(t.find(0xFFFF), nullptr);
    EXPECT_EQ(*t.find(0xFFFF), "top");
    EXPECT_EQ(*t.find(0), "zero");
    // peek() looks an entry up without marking it, so the test can read the mark without changing
    // it.
    EXPECT_TRUE(t.peek(0xFFFF)->used);
    EXPECT_FALSE(t.peek(0x10)->used);
}

// Semicolon and comma are part of a name, while tab, 7f and 80 end it. The third name is cut to
// nothing and is not added, hence the count of 2. The second literal is split because the d would
// otherwise be read as another digit of the hex escape.
TEST(NameTables, NameIsCutAtTheFirstCharacterOutsidePrintables) {
    NameTable t("symbol");
    t.add_entry(1, "CR\tx");
    t.add_entry(2, "a;b,c\x7f"
                   "d");
    t.add_entry(3, "\x80x");
    EXPECT_EQ(t.count(), 2u);
    frame::Console console;
    t.sort_table(console, {});
    EXPECT_EQ(*t.find(1), "CR");
    EXPECT_EQ(*t.find(2), "a;b,c");
    EXPECT_EQ(console.captured(), "\r                        \rSorting symbols   ");
}

TEST(NameTables, MergesAreCountedForTheSpinner) {
    NameTable t("label");
    // With five entries one is left over in the first two rounds. It moves on without a merge, so
    // the callback is not called for it.
    Sorted s = sort(t, {{1, "a"}, {2, "b"}, {3, "c"}, {4, "d"}, {5, "e"}});
    // Runs of 1, 2, 4: 2 + 1 + 1 merges per sort, two sorts.
    EXPECT_EQ(s.merges, 8);
}

// Labels and symbols are kept in separate tables, so ABC may name both address 0 and value 5, and
// value 0 may have a name in each. The image is 01 05, a load of 5, which makes the run look up a
// symbol as well.
TEST(NameTables, ALabelAndASymbolMayShareANameOrAValue) {
    auto r = support::run_program(
        toy::factory(), {{"prog.bin", std::string("\x01\x05", 2)}, {"prog.ctl", "L 0 ABC\nS 5 ABC\nS 0 zero\n"}},
        {"prog"});
    EXPECT_EQ(r.exit_code, 0) << r.console;
}

// Both tables hold a clash, labels by name and symbols by value. Comparing the console from
// "Reading" to its end shows that the label clash stops the run before the symbols are sorted or
// Pass 1 starts.
TEST(NameTables, RedefinitionInARunStopsBeforePassOne) {
    auto r = support::run_program(
        toy::factory(), {{"prog.bin", std::string(4, '\0')}, {"prog.ctl", "L 100 start\nL 200 START\nS 1 x\nS 1 y\n"}},
        {"prog"});
    EXPECT_EQ(r.exit_code, 3);
    EXPECT_EQ(r.console.substr(r.console.find("\nReading")),
              "\nReading control file   " + kSortingLabels +
                  "\nAttempted redefinition of 'start', value 0x100, as value 0x200\n");
    EXPECT_FALSE(r.has("prog.toy"));
}

} // namespace
