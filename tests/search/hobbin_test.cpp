// Whole runs of hobbin on temporary trees, in process.
#include <signal.h>

#include <algorithm>
#include <new>
#include <set>
#include <sstream>

#include "support.h"

using namespace hobbin_test;

namespace {

const std::string stamp = "  11-23-05  08:04\n"; // TreeTest::default_time
// Both fields are 13 characters wide: ten dots and 100, twelve dots and 0.
const std::string size100 = "..........100";
const std::string size0 = "............0";

// A match line: path and name, dots to 48 characters, size field, stamp.
std::string line(const std::string& path, const std::string& size = size100, const std::string& time = stamp) {
    std::string s = path;
    // Counts bytes, so it suits ASCII paths; the tests with other names write out their dots.
    // /hit.txt has 8 characters and gets 40 dots, while a path of 48 or more gets none.
    if (s.size() < 48) s.append(48 - s.size(), '.');
    return s + size + time;
}

std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    std::string l;
    // getline removes the newline, which is put back so that entries compare equal to the results
    // of line(). Empty lines are dropped, and with them the one that opens the output.
    while (std::getline(in, l))
        if (!l.empty()) lines.push_back(l + "\n");
    return lines;
}

std::vector<std::string> sorted(std::vector<std::string> v) {
    std::sort(v.begin(), v.end());
    return v;
}

const char* usage_text = "\n"
                         "HOBBIN V2.0 - Global whereis utility.  No rights reserved.\n"
                         "Searches hard drives for specified file(s).\n"
                         "Filename may include wildcards (? and *).\n"
                         "\n"
                         "Usage: hobbin [options] <filename>\n"
                         "\n"
                         "Options:\n"
                         "\t-g[drive,drive,...] globally search hard drives.\n"
                         "\t    eg: -gcd searches only drives C and D.\n"
                         "\t        -g with no drives specified searches all available hard drives.\n"
                         "\n"
                         "\t-l local search in current directory and all sub directories.\n"
                         "\n"
                         "\tno options searches all directories on current drive.\n";

} // namespace

TEST(WriteSize, DotsDigitsAndSeparators) {
    // 1,000,000,000 fills the 13 characters exactly; from 10,000,000,000 on the field is wider and
    // has no dots. The last case is the largest 64-bit value.
    const struct {
        std::uint64_t size;
        const char* field;
    } cases[] = {
        {0, "............0"},
        {1, "............1"},
        {999, "..........999"},
        {1000, "........1,000"},
        {54619, ".......54,619"},
        {1000000, "....1,000,000"},
        {1234567, "....1,234,567"},
        {1000000000, "1,000,000,000"},
        {9999999999, "9,999,999,999"},
        {10000000000, "10,000,000,000"},
        {123456789012, "123,456,789,012"},
        {18446744073709551615ULL, "18,446,744,073,709,551,615"},
    };
    for (const auto& c : cases) EXPECT_EQ(search::write_size(c.size), c.field) << c.size;
}

class HobbinTest : public TreeTest {};

TEST_F(HobbinTest, MatchLineFormat) {
    file("/src/tool.c", 54619, 541951629); // 1987-03-05 14:07:09
    file("/src/big.img", 12345678901);
    RunResult r = run("/src", {"-l", "tool.c"});
    EXPECT_EQ(r.code, 0);
    // The path has 11 characters, so 37 dots fill it to 48, and the size field brings 7 more
    // before 54,619.
    EXPECT_EQ(r.out, "\n/src/tool.c............................................54,619  03-05-87  14:07\n");
    EXPECT_EQ(r.err, "");

    // Ten digits and more: the field grows.
    r = run("/src", {"-l", "big.img"});
    EXPECT_EQ(r.out, "\n/src/big.img....................................12,345,678,901" + stamp);
}

TEST_F(HobbinTest, RootEntriesAndMatchingDirectory) {
    file("/ROOT.TXT");
    dir("/docs");
    set_time("/docs", default_time);
    dir("/src");

    // There is no -l, so the search covers the drive although it starts in /src. Both patterns
    // differ in case from the names on disk.
    RunResult r = run("/src", {"root.txt"});
    EXPECT_EQ(r.out, "\n/ROOT.TXT......................................." + size100 + stamp);
    r = run("/src", {"DOCS"});
    EXPECT_EQ(r.out, "\n/docs..........................................." + size0 + stamp);
    EXPECT_EQ(cwd_now(), real("/src"));
}

TEST_F(HobbinTest, PathAndNameOf48CharactersAndMore) {
    // Names under /w/ giving path-and-name widths around 48.
    const struct {
        std::string name;
        std::size_t dots;
    } cases[] = {
        {std::string(44, 'a'), 1},
        {std::string(45, 'b'), 0},
        {std::string(46, 'c'), 0},
        {std::string(60, 'd'), 0},
        {std::string(43, 'e') + "\xc3\xa9", 1}, // one character in two bytes
    };
    // /w/ adds 3 characters: 44 letters give 47 and one dot, 45 give 48 and none. The last name
    // makes 47 characters but 48 bytes, so its one dot shows that characters are counted.
    for (const auto& c : cases) {
        file("/w/" + c.name);
        RunResult r = run("/w", {"-l", c.name});
        EXPECT_EQ(r.out, "\n/w/" + c.name + std::string(c.dots, '.') + size100 + stamp) << c.name;
        unlink(real("/w/" + c.name).c_str());
    }
}

// File names are bytes: one that is not UTF-8 is found and padded by its
// characters, a stray byte counting as one.
TEST_F(HobbinTest, NamesThatAreNotUtf8) {
    // /w/ plus three characters leaves 42 dots for both names, although the second takes four
    // bytes: one for x, two for the accented letter and one stray.
    file("/w/aa\x80");
    file("/w/x\xc3\xa9\xff");
    const struct {
        std::string pattern;
        std::string found;
    } cases[] = {
        {"*a*\x80", "/w/aa\x80" + std::string(42, '.')},
        {"a?\x80", "/w/aa\x80" + std::string(42, '.')},
        {"AA?", "/w/aa\x80" + std::string(42, '.')},
        {"x??", "/w/x\xc3\xa9\xff" + std::string(42, '.')},
    };
    for (const auto& c : cases) {
        RunResult r = run("/w", {"-l", c.pattern});
        EXPECT_EQ(r.out, "\n" + c.found + size100 + stamp) << c.pattern;
    }
}

TEST_F(HobbinTest, NothingFound) {
    file("/src/a.c");
    // A missing or empty pattern after -l counts as a search without a result, not as a call for
    // the usage text. All three cases end with code 0 and print no newline.
    for (const auto& args : std::vector<std::vector<std::string>>{{"nothing"}, {"-l"}, {"-l", ""}}) {
        RunResult r = run("/src", args);
        EXPECT_EQ(r.code, 0);
        EXPECT_EQ(r.out, "File not found");
    }
}

TEST_F(HobbinTest, UsageText) {
    // The file makes a search for x succeed, so the case x ?x shows that the question mark wins
    // over a valid pattern.
    file("/x");
    const std::vector<std::vector<std::string>> cases = {
        {}, {"?"}, {"-?"}, {"/?"}, {"x", "?x"}, {"-l", "-?", "x"},
    };
    for (const auto& args : cases) {
        RunResult r = run("/", args);
        EXPECT_EQ(r.code, 0);
        EXPECT_EQ(r.out, usage_text);
    }
}

TEST_F(HobbinTest, OptionsInAnyFormLastPatternCounts) {
    file("/hit.txt");
    file("/src/hit.txt");
    // The unknown -q is passed over, hit.txt replaces nope, and /L means -l even behind the
    // pattern; otherwise /hit.txt would be listed too.
    RunResult r = run("/src", {"-q", "nope", "hit.txt", "/L"});
    EXPECT_EQ(r.out, "\n" + line("/src/hit.txt"));
}

TEST_F(HobbinTest, DriveLettersOfOptionG) {
    for (const char* p : {"/hit.txt", "/mnt/d/hit.txt", "/mnt/e/hit.txt", "/proc/hit.txt", "/tmp/hit.txt"}) file(p);
    dir("/src");
    const std::string c = line("/hit.txt"), d = line("/mnt/d/hit.txt"), e = line("/mnt/e/hit.txt");
    const struct {
        std::vector<std::string> args;
        std::string out;
    } cases[] = {
        {{"-gcd", "hit.txt"}, "\n" + c + d},    {{"-gc,d", "hit.txt"}, "\n" + c},
        {{"-g", "hit.txt"}, "\n" + c + d + e},  {{"/GE", "hit.txt"}, "\n" + e},
        {{"-gce", "hit.txt"}, "\n" + c + e},    {{"-g,c", "hit.txt"}, "\n" + c + d + e},
        {{"-gcd", "-ge", "hit.txt"}, "\n" + e}, {{"-gab", "hit.txt"}, "File not found"},
        {{"-l", "-gd", "hit.txt"}, "\n" + d},
    };
    // Letters are read up to a comma: -gc,d means C alone, and -g,c has none before the comma and
    // means all drives. A later option replaces an earlier one, as in -gcd -ge or -l -gd. The
    // letters a and b name no drive here, which gives an empty result.
    for (const auto& k : cases) {
        RunResult r = run("/src", k.args);
        EXPECT_EQ(r.code, 0) << k.args[0];
        EXPECT_EQ(r.out, k.out) << k.args[0];
        EXPECT_EQ(cwd_now(), real("/src"));
    }
}

TEST_F(HobbinTest, GlobalSearchLeavesEveryDriveInItsDirectory) {
    dir("/work");
    dir("/mnt/d/sub");
    dir("/mnt/e/x/y");
    file("/mnt/e/x/y/hit");
    go("/work");
    // Drives are numbered from A as 1, so 3, 4 and 5 are C, D and E. The test keeps the platform
    // itself because it remembers a current directory for each drive, which is checked after the
    // run.
    search::LinuxPlatform p(config());
    p.select_drive(4);
    ASSERT_EQ(p.change_dir("sub"), 0);
    p.select_drive(5);
    ASSERT_EQ(p.change_dir("/mnt/e/x/y"), 0);
    p.select_drive(3);
    ASSERT_EQ(p.current_dir(), "/work");

    RunResult r = run_on(p, {"-gce", "hit"});
    EXPECT_EQ(r.out, "\n" + line("/mnt/e/x/y/hit"));
    EXPECT_EQ(p.current_drive(), 3);
    EXPECT_EQ(p.current_dir(), "/work");
    EXPECT_EQ(cwd_now(), real("/work"));
    p.select_drive(4);
    EXPECT_EQ(p.current_dir(), "/mnt/d/sub");
    p.select_drive(5);
    EXPECT_EQ(p.current_dir(), "/mnt/e/x/y");
}

TEST_F(HobbinTest, DriveThatIsNotReadyEndsTheWalk) {
    file("/hit");
    file("/mnt/e/hit");
    dir("/src");
    go("/src");
    search::LinuxPlatform p(config());
    // Removed only after the platform exists, so D is still a drive but cannot be entered. The hit
    // on E is then missing from the output: the walk stops at D instead of passing on to E, and
    // the code is still 0.
    ASSERT_EQ(rmdir(real("/mnt/d").c_str()), 0);
    RunResult r = run_on(p, {"-g", "hit"});
    EXPECT_EQ(r.code, 0);
    EXPECT_EQ(r.out, "\n" + line("/hit"));
    EXPECT_EQ(cwd_now(), real("/src"));
}

TEST_F(HobbinTest, LocalSearchAgainstWholeDrive) {
    for (const char* p :
         {"/hit.txt", "/src/hit.txt", "/src/lib/hit.txt", "/other/hit.txt", "/mnt/d/hit.txt", "/mnt/d/x/hit.txt"})
        file(p);

    RunResult r = run("/src", {"HIT.TXT"});
    EXPECT_EQ(sorted(lines_of(r.out)),
              sorted({line("/hit.txt"), line("/src/hit.txt"), line("/src/lib/hit.txt"), line("/other/hit.txt")}));
    EXPECT_EQ(cwd_now(), real("/src"));

    r = run("/src", {"-l", "hit.txt"});
    EXPECT_EQ(sorted(lines_of(r.out)), sorted({line("/src/hit.txt"), line("/src/lib/hit.txt")}));
    EXPECT_EQ(cwd_now(), real("/src"));

    // Started on D:, the search covers D: from its root.
    r = run("/mnt/d/x", {"hit.txt"});
    EXPECT_EQ(sorted(lines_of(r.out)), sorted({line("/mnt/d/hit.txt"), line("/mnt/d/x/hit.txt")}));
    EXPECT_EQ(cwd_now(), real("/mnt/d/x"));
}

TEST_F(HobbinTest, MatchesOfADirectoryBeforeItsSubdirectories) {
    // One entry of interest per directory, so the order is fixed.
    file("/t/h1");
    file("/t/a/hdir/h2");
    file("/t/a/hdir/deeper/h3");
    // Done last, because creating entries inside a directory changes its time.
    set_time("/t/a/hdir", default_time);
    RunResult r = run("/t", {"-l", "h*"});
    // Compared without sorting, since the order is the point: hdir is listed with its parent's
    // matches before anything inside it.
    EXPECT_EQ(r.out,
              "\n" + line("/t/h1") + line("/t/a/hdir", size0) + line("/t/a/hdir/h2") + line("/t/a/hdir/deeper/h3"));

    // Branches: every directory's matches come before those below it.
    remove_tree(real("/t"));
    const std::vector<std::string> files = {"/t/m",    "/t/b1/m",     "/t/b1/x/m", "/t/b1/x/y/m",
                                            "/t/b2/m", "/t/b2/z/w/m", "/t/b3/q/m"};
    for (const auto& f : files) file(f);
    r = run("/t", {"-l", "m"});
    std::vector<std::string> got = lines_of(r.out);
    std::vector<std::string> want;
    for (const auto& f : files) want.push_back(line(f));
    // Must hold before the order is checked, because pos() gives the end position for a line that
    // is missing.
    ASSERT_EQ(sorted(got), sorted(want));
    auto pos = [&](const std::string& f) { return std::find(got.begin(), got.end(), line(f)) - got.begin(); };
    for (const auto& upper : files)
        for (const auto& lower : files) {
            // Cutting the final m leaves the directory with its slash: /t/b1/m gives /t/b1/, a
            // prefix of /t/b1/x/m but not of /t/b2/m. Siblings are not compared, as their order is
            // open.
            std::string up_dir = upper.substr(0, upper.size() - 1);
            if (lower != upper && lower.compare(0, up_dir.size(), up_dir) == 0) {
                EXPECT_LT(pos(upper), pos(lower)) << upper << " " << lower;
            }
        }
}

TEST_F(HobbinTest, HiddenEntriesListedDotDirectoriesNotEntered) {
    for (const char* p :
         {"/.profile", "/.cache/inner.txt", "/plain.txt", "/noext", "/mnt/d/inside.txt", "/proc/inside.txt"})
        file(p);
    for (const char* d : {"/.cache", "/proc", "/tmp", "/mnt", "/mnt/d", "/mnt/e"}) set_time(d, default_time);
    // The pattern also takes names without a dot, such as noext and proc. None of the three inner
    // files may appear, while /mnt is entered and lists d and e.
    RunResult r = run("/", {"*.*"});
    EXPECT_EQ(sorted(lines_of(r.out)), sorted({line("/.profile"), line("/.cache", size0), line("/plain.txt"),
                                               line("/noext"), line("/proc", size0), line("/tmp", size0),
                                               line("/mnt", size0), line("/mnt/d", size0), line("/mnt/e", size0)}));
}

TEST_F(HobbinTest, SymbolicLinksListedNeverFollowed) {
    file("/real/hfile");
    dir("/loop");
    link("/hlink", "real");
    // Each of these three links would send a walk that follows links round in circles.
    link("/loop/up", "..");
    link("/loop/self", ".");
    link("/loop/hloop", "../loop");
    set_time("/hlink", default_time);
    set_time("/loop/hloop", default_time);
    RunResult r = run("/", {"-l", "h*"});
    EXPECT_EQ(r.code, 0);
    // The size of a link is the length of its target: 4 for real, 7 for ../loop.
    EXPECT_EQ(sorted(lines_of(r.out)),
              sorted({line("/real/hfile"), line("/hlink", "............4"), line("/loop/hloop", "............7")}));
}

TEST_F(HobbinTest, DirectoryThatVanishesEndsTheSearch) {
    file("/s/a.hit");
    dir("/s/gone");
    go("/s");
    search::LinuxPlatform inner(config());
    HookedPlatform p(inner);
    // Removes the directory after /s has been read and before the walk enters it, so the failure
    // comes from the change of directory.
    p.after_read = [&](const std::string& d) {
        if (d == "/s") rmdir(real("/s/gone").c_str());
    };
    RunResult r = run_on(p, {"-l", "*.hit"});
    EXPECT_EQ(r.code, 1);
    EXPECT_EQ(r.out, "\n" + line("/s/a.hit") + "\nCan't change directory!\n");
    EXPECT_EQ(cwd_now(), real("/s"));
}

TEST_F(HobbinTest, MemoryExhaustedAtALevel) {
    file("/s/a.hit");
    file("/s/sub/b.hit");
    go("/s");
    search::LinuxPlatform inner(config());
    HookedPlatform p(inner);
    // Throws at the second level; /s is level 1 and /s/sub level 2, the number in the message. The
    // match already printed stays, and b.hit is not reported.
    p.after_read = [&](const std::string& d) {
        if (d == "/s/sub") throw std::bad_alloc();
    };
    RunResult r = run_on(p, {"-l", "*.hit"});
    EXPECT_EQ(r.code, 1);
    EXPECT_EQ(r.out, "\n" + line("/s/a.hit") + "\nCan't allocate memory - dir level 2\n");
    EXPECT_EQ(cwd_now(), real("/s"));
}

TEST_F(HobbinTest, TreeOf2000Levels) {
    // Made level by level: the full path is longer than the system takes.
    dir("/deep");
    go("/deep");
    // Each level adds 4 characters, so the path ends at 5 + 2000 * 4 = 8005, beyond the 4096 bytes
    // Linux accepts for a path.
    std::string path = "/deep";
    std::string middle;
    for (int level = 1; level <= 2000; ++level) {
        ASSERT_EQ(mkdir("dir", 0755), 0);
        ASSERT_EQ(chdir("dir"), 0);
        path += "/dir";
        if (level == 1000) {
            int fd = open("middle.txt", O_WRONLY | O_CREAT, 0644);
            ASSERT_GE(fd, 0);
            close(fd);
            middle = path + "/middle.txt";
        }
    }
    int fd = open("bottom.txt", O_WRONLY | O_CREAT, 0644);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(ftruncate(fd, 100), 0);
    close(fd);
    // The time is set by a relative name from inside the last directory, as the full path could
    // not be passed.
    struct timespec t[2] = {{default_time, 0}, {default_time, 0}};
    utimensat(AT_FDCWD, "bottom.txt", t, 0);

    RunResult r = run("/deep", {"-l", "*.txt"});
    EXPECT_EQ(r.code, 0);
    std::vector<std::string> got = lines_of(r.out);
    ASSERT_EQ(got.size(), 2u);
    // middle.txt is empty and keeps its creation time, so only the path and the first dot after it
    // are compared.
    EXPECT_EQ(got[0].substr(0, middle.size() + 1), middle + ".");
    EXPECT_EQ(got[1], path + "/bottom.txt" + size100 + stamp);
    EXPECT_EQ(cwd_now(), real("/deep"));
}

TEST_F(HobbinTest, BreakEndsWithCode2InTheStartingDirectory) {
    for (const char* p : {"/src/a/hit", "/src/b/hit", "/src/c/hit", "/src/d/hit", "/src/e/hit"}) file(p);
    // Kept to compare with the handler in place after the block, when the platform objects are
    // gone.
    struct sigaction before {};
    sigaction(SIGINT, nullptr, &before);
    go("/src/a");
    {
        search::LinuxPlatform inner(config());
        HookedPlatform p(inner);
        int listings = 0;
        // raise() returns only after the handler has run, so the signal has arrived before the
        // third listing is handed on. The count staying at 3 shows that no further directory is
        // read.
        p.after_read = [&](const std::string&) {
            if (++listings == 3) raise(SIGINT);
        };
        RunResult r = run_on(p, {"hit"});
        EXPECT_EQ(r.code, 2);
        EXPECT_EQ(listings, 3);
        EXPECT_EQ(r.out.find("File not found"), std::string::npos);
        EXPECT_EQ(cwd_now(), real("/src/a"));
        EXPECT_EQ(inner.current_dir(), "/src/a");

        // Further presses are ignored.
        struct sigaction now {};
        sigaction(SIGINT, nullptr, &now);
        EXPECT_EQ(now.sa_handler, SIG_IGN);
        raise(SIGINT);
    }
    struct sigaction after {};
    sigaction(SIGINT, nullptr, &after);
    EXPECT_EQ(after.sa_handler, before.sa_handler);
}

TEST_F(HobbinTest, BreakDuringGlobalSearchRestoresEveryDrive) {
    file("/mnt/d/sub/hit");
    file("/mnt/d/sub/more/hit");
    dir("/src");
    go("/src");
    search::LinuxPlatform inner(config());
    inner.select_drive(4);
    ASSERT_EQ(inner.change_dir("sub"), 0);
    inner.select_drive(3);
    HookedPlatform p(inner);
    p.after_read = [&](const std::string& d) {
        // Breaks while D is the drive being walked, so both the selected drive and the directory
        // on D have to be put back.
        if (d == "/mnt/d/sub") raise(SIGINT);
    };
    RunResult r = run_on(p, {"-g", "hit"});
    EXPECT_EQ(r.code, 2);
    EXPECT_EQ(cwd_now(), real("/src"));
    EXPECT_EQ(inner.current_drive(), 3);
    inner.select_drive(4);
    EXPECT_EQ(inner.current_dir(), "/mnt/d/sub");
}
