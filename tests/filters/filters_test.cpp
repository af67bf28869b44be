/*
 * Runs two byte filters on small files and compares exit code, console text and output bytes
 * exactly. Most tests call a filter's entry point in process through run(), which lets them choose
 * the block size, and one starts the built programs through a shell. FilterFiles gives each test
 * its own directory, where inputs are written and outputs read back in binary. Conversion rules
 * are tested per filter, while the command line, errors and in-place conversion run for both
 * through the tool parameter.
 */
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "filters/nolter.h"
#include "filters/wendle.h"

namespace {

namespace fs = std::filesystem;
using namespace std::string_literals;

// 131072 bytes, more than the largest input here, so each input fits in one block and only the
// small sizes bring block boundaries into play.
constexpr std::size_t default_block = std::size_t{1} << 17;

// Ties a filter's name to its entry point and its built program so that one test body can drive
// either. The name also serves as argv[0] and is expected in the usage text.
struct tool {
    const char* name;
    // Takes the arguments with the program name first, the stream for messages and the block size,
    // and returns the exit code.
    int (*run)(std::span<const char* const>, std::ostream&, std::size_t);
    const char* exe;
};
const tool nolter{"nolter", filters::run_nolter, NOLTER_EXE};
const tool wendle{"wendle", filters::run_wendle, WENDLE_EXE};
// GoogleTest finds this overload through the namespace of tool and shows the name for a failing
// parameter instead of its raw bytes.
void PrintTo(const tool& t, std::ostream* os) { *os << t.name; }

struct outcome {
    int code;
    std::string console;
};

// The by-value args lives until the call returns, which keeps the c_str() pointers in argv valid.
// The span carries its own length, so no closing null pointer is added.
outcome run(const tool& t, std::vector<std::string> args, std::size_t block = default_block) {
    std::vector<const char*> argv{t.name};
    for (const auto& a : args) argv.push_back(a.c_str());
    std::ostringstream console;
    const int code = t.run(argv, console, block);
    return {code, console.str()};
}

// A scratch directory per test, removed afterwards.
class FilterFiles : public ::testing::Test {
protected:
    void SetUp() override {
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        std::string name = std::string(info->test_suite_name()) + "_" + info->name();
        // Parameterised tests have slashes in their names, as in Filters/BothTools and
        // IgnoresFurtherArguments/nolter, which would otherwise turn into nested directories.
        for (char& c : name)
            if (c == '/') c = '_';
        // The random number keeps apart runs of the same test at the same time, and leftovers of
        // an aborted run.
        dir_ = fs::temp_directory_path() / ("filters_" + name + "_" + std::to_string(std::random_device{}()));
        fs::create_directories(dir_);
    }
    void TearDown() override { fs::remove_all(dir_); }

    std::string path(const std::string& name) const { return (dir_ / name).string(); }
    // Replaces the whole content. The temporary stream is closed at the end of the statement, so
    // the bytes are in the file before a filter opens it.
    void write(const std::string& name, const std::string& bytes) const {
        std::ofstream(path(name), std::ios::binary) << bytes;
    }
    // A file that is missing reads as an empty string, so a test that cares about existence has to
    // check entries() or fs::exists.
    std::string read(const std::string& name) const {
        std::ifstream in(path(name), std::ios::binary);
        return {std::istreambuf_iterator<char>(in), {}};
    }
    // Directory iteration has no fixed order; the set makes the comparison independent of it.
    std::set<std::string> entries() const {
        std::set<std::string> names;
        for (const auto& e : fs::directory_iterator(dir_)) names.insert(e.path().filename());
        return names;
    }

    fs::path dir_;
};

struct conversion {
    std::string in, out;
};

// The conversion tables run with the usual block and with tiny ones, so
// that block boundaries fall everywhere in the input.
class NolterRun : public FilterFiles {};
class WendleRun : public FilterFiles {};

// The input of all byte values goes through twice, 512 bytes in and 510 out, since one 0x0D drops
// from each round.
TEST_F(NolterRun, DropsEveryCarriageReturnAndNothingElse) {
    std::string all_bytes, all_but_cr;
    for (int rep = 0; rep < 2; ++rep)
        for (int b = 0; b < 256; ++b) {
            all_bytes += static_cast<char>(b);
            if (b != 0x0D) all_but_cr += static_cast<char>(b);
        }
    // The s suffix keeps the length of the literal; without it the string would end at its first
    // NUL.
    const std::vector<conversion> cases{
        {"", ""},
        {"\r\r\r\r", ""},
        {"mov a,b\r\nret\r\n", "mov a,b\nret\n"},
        {"a\rb\r", "ab"},                     // lone carriage returns
        {"\n\n\r\n\r\r\n", "\n\n\n\n"},       // every line feed stays
        {"\0\x1a\r\x1a\0"s, "\0\x1a\x1a\0"s}, // NUL and DOS end-of-file mark
        {all_bytes, all_but_cr},
    };
    // Block size 3 cuts the fifth input into "\n\n\r", "\n\r\r" and "\n", which parts a carriage
    // return from its line feed. The file "out" stays between cases, so a short result must also
    // fully replace a longer one.
    for (std::size_t block : {default_block, std::size_t{1}, std::size_t{3}})
        for (const auto& c : cases) {
            write("in", c.in);
            const auto r = run(nolter, {path("in"), path("out")}, block);
            EXPECT_EQ(r.code, 0);
            EXPECT_EQ(r.console, "");
            EXPECT_EQ(read("out"), c.out) << "block " << block << ", input size " << c.in.size();
        }
}

TEST_F(WendleRun, CapitalsUpToFirstSemicolonOfEachLine) {
    // Literals are split after \xfc and \x1a because a following b or f would be read as another
    // hex digit. The last case holds the neighbours of both letter ranges: ` and { around a to z,
    // @ and [ around A to Z.
    const std::vector<conversion> cases{
        {"loop:\tdjnz r7,loop\t; count down\n", "LOOP:\tDJNZ R7,LOOP\t; count down\n"},
        {"\tdb 'abc'\n", "\tDB 'ABC'\n"},
        {"\tdb 'a;b' ; c\n", "\tDB 'A;b' ; c\n"}, // quotes are not recognised
        {"\tmov a,#0ffh", "\tMOV A,#0FFH"},       // no semicolon, no line end
        {"", ""},
        {"\n\n", "\n\n"},
        {"; Header\nnop ; Tail ; more\nret\n", "; Header\nNOP ; Tail ; more\nRET\n"},
        {"nop ; x\r\nret ; y\r\n", "NOP ; x\r\nRET ; y\r\n"}, // line ends kept
        {"nop ; x\r\nret ; y\nend", "NOP ; x\r\nRET ; y\nEND"},
        {"a ; b\rc\nd\r", "A ; b\rc\nD\r"}, // a lone carriage return ends no line
        {"db '\xe4\xf6\xe9z' ; \xfc"
         "b\n",
         "DB '\xe4\xf6\xe9Z' ; \xfc"
         "b\n"},
        {"a\0b ; c\0d\ne\x1a"
         "f"s,
         "A\0B ; c\0d\nE\x1a"
         "F"s},
        {"`az{@AZ[~", "`AZ{@AZ[~"}, // only a to z change
    };
    for (std::size_t block : {default_block, std::size_t{1}, std::size_t{3}, std::size_t{7}})
        for (const auto& c : cases) {
            write("in", c.in);
            const auto r = run(wendle, {path("in"), path("out")}, block);
            EXPECT_EQ(r.code, 0);
            EXPECT_EQ(r.console, "");
            EXPECT_EQ(read("out"), c.out) << "block " << block << ", input " << c.in;
        }
}

// The first line has 60000 letters before its semicolon and 40000 after "; ". With 254-byte blocks
// the semicolon falls in the 237th block and the comment runs on for over 150 more, so the filter
// must remember across blocks that it is inside a comment.
TEST_F(WendleRun, LongLineKeepsItsWholeComment) {
    std::string code, comment;
    for (int i = 0; i < 60000; ++i) code += static_cast<char>('a' + i % 26);
    for (int i = 0; i < 40000; ++i) comment += static_cast<char>('a' + i % 26);
    std::string upper = code;
    // Plain subtraction is enough because code holds only a to z.
    for (char& c : upper) c = static_cast<char>(c - 'a' + 'A');
    ASSERT_EQ(code.size() + 2 + comment.size(), 100002u);
    write("in", code + "; " + comment + "\r\nnext ; one\n");
    for (std::size_t block : {default_block, std::size_t{254}, std::size_t{4096}}) {
        ASSERT_EQ(run(wendle, {path("in"), path("out")}, block).code, 0);
        EXPECT_EQ(read("out"), upper + "; " + comment + "\r\nNEXT ; one\n") << "block " << block;
    }
}

// Calls the converter directly, in place, with the 21-byte text cut at each of its 22 positions. A
// cut at 3 leaves "cd" to the second call, which must know from the state that a semicolon has
// passed. Cuts at 0 and 21 make one call empty, and that must not disturb the state.
TEST(WendleConvert, StateCarriesAcrossEverySplit) {
    const std::string text = "ab;cd\nef ; gh\r\n;ij\nkl";
    std::string whole = text;
    filters::wendle_state fresh;
    filters::convert_source_case(fresh, whole.data(), whole.size());
    ASSERT_EQ(whole, "AB;cd\nEF ; gh\r\n;ij\nKL");
    for (std::size_t cut = 0; cut <= text.size(); ++cut) {
        std::string split = text;
        filters::wendle_state state;
        filters::convert_source_case(state, split.data(), cut);
        filters::convert_source_case(state, split.data() + cut, split.size() - cut);
        EXPECT_EQ(split, whole) << "cut at " << cut;
    }
}

// Behaviour both tools share: the command line, opening and errors.
class BothTools : public FilterFiles, public ::testing::WithParamInterface<tool> {};

TEST_P(BothTools, UsageWhenOutputNameMissing) {
    const tool& t = GetParam();
    write("in", "keep\r\n");
    for (const auto& args : {std::vector<std::string>{}, std::vector<std::string>{path("in")}}) {
        const auto r = run(t, args);
        EXPECT_EQ(r.code, 1);
        EXPECT_EQ(r.console, "\nUsage: "s + t.name + " file.in file.out\n");
    }
    // Neither an output nor any other file may appear, and the input must stay as it was.
    EXPECT_EQ(entries(), std::set<std::string>{"in"});
    EXPECT_EQ(read("in"), "keep\r\n");
}

TEST_P(BothTools, IgnoresFurtherArguments) {
    write("in", "x\r\n");
    const auto r = run(GetParam(), {path("in"), path("out"), path("extra")});
    EXPECT_EQ(r.code, 0);
    EXPECT_EQ(entries(), (std::set<std::string>{"in", "out"}));
}

// The missing name fails on opening, while the directory gets as far as reading, hence the two
// messages. In both cases the output must not be touched before the input has proved readable.
TEST_P(BothTools, UnreadableInputLeavesNoOutput) {
    fs::create_directory(dir_ / "adir");
    write("out_kept", "old");
    struct failure {
        std::string input, message;
    };
    const std::vector<failure> cases{
        {path("missing"), "Can't open '" + path("missing") + "'\n"},
        {path("adir"), "Can't read '" + path("adir") + "'\n"},
    };
    for (const auto& c : cases) {
        const auto r = run(GetParam(), {c.input, path("out")});
        EXPECT_EQ(r.code, 1);
        EXPECT_EQ(r.console, c.message);
        EXPECT_FALSE(fs::exists(dir_ / "out"));
        // An existing output is not replaced either.
        EXPECT_EQ(run(GetParam(), {c.input, path("out_kept")}).code, 1);
        EXPECT_EQ(read("out_kept"), "old");
    }
}

TEST_P(BothTools, OutputThatCannotBeCreated) {
    write("in", "x\n");
    fs::create_directory(dir_ / "adir");
    // One output lies in a directory that does not exist, the other is itself a directory; both
    // count as failures to open.
    for (const auto& out : {path("nodir/out"), path("adir")}) {
        const auto r = run(GetParam(), {path("in"), out});
        EXPECT_EQ(r.code, 1);
        EXPECT_EQ(r.console, "Can't open '" + out + "'\n");
    }
    EXPECT_EQ(read("in"), "x\n");
}

TEST_P(BothTools, WriteErrorIsReported) {
    if (!fs::exists("/dev/full")) GTEST_SKIP() << "no /dev/full";
    // 1890 bytes: well inside the default block, but 119 blocks of 16.
    std::string big;
    for (int i = 0; i < 200; ++i) big += "line " + std::to_string(i) + "\r\n";
    // A short copy fails when it is flushed, a long one while it is written.
    for (std::size_t block : {default_block, std::size_t{16}}) {
        write("in", big);
        const auto r = run(GetParam(), {path("in"), "/dev/full"}, block);
        EXPECT_EQ(r.code, 1);
        EXPECT_EQ(r.console, "Can't write '/dev/full'\n");
        EXPECT_EQ(read("in"), big);
    }
}

// Converting a file onto itself, by any name, replaces it with the complete
// copy and leaves no temporary file behind.
TEST_P(BothTools, InPlaceKeepsEverything) {
    // The text is 6190 bytes long, so with blocks of 16 a filter that emptied its output before
    // reading everything would lose nearly all of it.
    const tool& t = GetParam();
    std::string text, expected;
    for (int i = 0; i < 300; ++i) {
        text += "\tmov a,#" + std::to_string(i) + "\t; set a\r\n";
        const bool strip = t.name == "nolter"s;
        expected +=
            strip ? "\tmov a,#" + std::to_string(i) + "\t; set a\n" : "\tMOV A,#" + std::to_string(i) + "\t; set a\r\n";
    }
    // Mode 0640. The converted file must end up with these bits too, and owner write is needed
    // because write() opens the file again.
    const auto mode = fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read;

    for (std::size_t block : {default_block, std::size_t{16}}) {
        // The same path, also spelt differently.
        write("a", text);
        fs::permissions(dir_ / "a", mode);
        ASSERT_EQ(run(t, {path("a"), path("a")}, block).code, 0);
        EXPECT_EQ(read("a"), expected);
        EXPECT_EQ(fs::status(dir_ / "a").permissions(), mode);
        write("a", text);
        // The two strings differ though they name one file, so comparing the arguments as text
        // would not detect the conversion in place.
        ASSERT_EQ(run(t, {path("a"), path("./a")}, block).code, 0);
        EXPECT_EQ(read("a"), expected);
        EXPECT_EQ(entries(), std::set<std::string>{"a"});

        // A second hard link as output: it gets the copy, the input name
        // keeps the original.
        write("a", text);
        fs::create_hard_link(dir_ / "a", dir_ / "b");
        ASSERT_EQ(run(t, {path("a"), path("b")}, block).code, 0);
        EXPECT_EQ(read("b"), expected);
        EXPECT_EQ(read("a"), text);
        EXPECT_EQ(entries(), (std::set<std::string>{"a", "b"}));
        // The next round creates this link again, and that throws if the name still exists.
        fs::remove(dir_ / "b");

        // A symbolic link as output: the file it names is converted.
        write("a", text);
        // The target "a" is relative to the directory of the link, not to the working directory of
        // the test.
        fs::create_symlink("a", dir_ / "l");
        ASSERT_EQ(run(t, {path("a"), path("l")}, block).code, 0);
        EXPECT_EQ(read("a"), expected);
        EXPECT_TRUE(fs::is_symlink(dir_ / "l"));
        EXPECT_EQ(entries(), (std::set<std::string>{"a", "l"}));
        fs::remove(dir_ / "l");
    }
}

// The programs themselves: exit code and console text through main.
TEST_P(BothTools, ProgramReportsOnStandardOutput) {
    const tool& t = GetParam();
    write("in", "nop ; x\r\n");
    // Quotes keep paths with blanks in one piece. The redirection empties "console" on each run,
    // so every check sees only the latest run. std::system returns a wait status, which must be
    // decoded to get the exit code; -1 stands for a program that did not exit normally.
    auto shell = [&](const std::string& args) {
        const std::string cmd = "\""s + t.exe + "\" " + args + " > \"" + path("console") + "\"";
        const int status = std::system(cmd.c_str());
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    };
    EXPECT_EQ(shell(""), 1);
    EXPECT_EQ(read("console"), "\nUsage: "s + t.name + " file.in file.out\n");
    EXPECT_EQ(shell("\"" + path("in") + "\" \"" + path("out") + "\""), 0);
    EXPECT_EQ(read("console"), "");
    EXPECT_EQ(read("out"), t.name == "nolter"s ? "nop ; x\n" : "NOP ; x\r\n");
    EXPECT_EQ(shell("\"" + path("none") + "\" \"" + path("out2") + "\""), 1);
    EXPECT_EQ(read("console"), "Can't open '" + path("none") + "'\n");
}

INSTANTIATE_TEST_SUITE_P(Filters, BothTools, ::testing::Values(nolter, wendle),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
