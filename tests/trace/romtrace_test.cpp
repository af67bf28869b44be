// The romtrace program: command line, input, the user's control file and its
// marker, and what it writes.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <thread>

#include "trace/romtrace.h"
#include "trace_support.h"

using namespace tracetest;

namespace {

// 8051: ljmp 0030 / ... / 0030: sjmp $, and text at 0040.
std::string small_8051_image() {
    std::string image(0x50, '\xff');
    image.replace(0x00, 3, "\x02\x00\x30");
    image.replace(0x30, 2, "\x80\xfe");
    image.replace(0x40, 12, "Hello there\0", 12);
    return image;
}

std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> lines = support::split_lines(text);
    if (!lines.empty() && lines.back().empty()) lines.pop_back();
    return lines;
}

} // namespace

struct UsageCase {
    std::vector<std::string> args;
    int code;
    const char* says; // a piece of standard error ("" for none)
};

class RomtraceUsage : public ::testing::TestWithParam<UsageCase> {};

TEST_P(RomtraceUsage, ExitCodeAndMessage) {
    const UsageCase& c = GetParam();
    const ToolRun r = run_romtrace({{"prog.bin", small_8051_image()}}, c.args);
    EXPECT_EQ(r.code, c.code) << r.err;
    EXPECT_NE(r.err.find(c.says), std::string::npos) << r.err;
    if (c.code == 1) {
        EXPECT_EQ(r.err.rfind("romtrace: ", 0), 0u) << r.err;
        EXPECT_FALSE(r.files.count("prog.ctl"));
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, RomtraceUsage,
    ::testing::Values(
        UsageCase{{"--help"}, 0, ""}, UsageCase{{"-m", "8051", "-n", "prog"}, 0, ""},
        UsageCase{{"-m8051", "-bn", "prog"}, 0, ""}, UsageCase{{"prog", "-n", "-m", "8051"}, 0, ""},
        UsageCase{{"--cpu=8051", "--dry-run", "--", "prog"}, 0, ""}, UsageCase{{"prog"}, 1, "no processor given"},
        // -h asks for HEX input, not for the help: the message leads there.
        UsageCase{{"-h"}, 1, "no processor given (-m 8051, 8052, z80, 8048 or 8041)\nTry 'romtrace --help'"},
        UsageCase{{"-m", "6502", "prog"}, 1, "-m 6502: the processor must be one of 8051, 8052, z80, 8048 or 8041\n"},
        UsageCase{{"-m", "8051"}, 1, "no file name given"},
        UsageCase{{"-m", "8051", "a", "b"}, 1, "one file name only"},
        UsageCase{{"-m", "8051", "-q", "prog"}, 1, "unknown option -q"},
        UsageCase{{"-m", "8051", "--quiet", "prog"}, 1, "unknown option --quiet"},
        UsageCase{{"-m", "8051", "-b", "-h", "prog"}, 1, "-b and -h cannot both be given"},
        UsageCase{{"-m", "8051", "-x", "12g", "prog"}, 1, "-x 12g: not a hexadecimal number"},
        UsageCase{{"-m", "8051", "-e", "zz", "prog"}, 1, "-e zz: the address is not"},
        UsageCase{{"-m", "8051", "-e", "10=1st", "prog"}, 1, "may not begin with a digit"},
        UsageCase{{"-m", "8051", "-e", "10=X0010", "prog"}, 1, "generated name"},
        UsageCase{{"-m", "8051", "-e", "10=", "prog"}, 1, "the name is empty"},
        UsageCase{{"-m", "8051", "-e", "100=_a", "prog"}, 1, "-e 100=_a: a name must begin with a letter\n"},
        UsageCase{{"-m", "8051", "-e", "100=a b", "prog"},
                  1,
                  "-e 100=a b: a name must not hold blanks or control characters\n"},
        UsageCase{{"-m", "8051", "-e", "100=a\tb", "prog"},
                  1,
                  "-e 100=a\tb: a name must not hold blanks or control characters\n"},
        UsageCase{{"-m", "8051", "-e"}, 1, "option -e needs a value"},
        UsageCase{{"-m", "8048", "-e", "1000", "prog"}, 1, "beyond the processor's space"},
        UsageCase{{"-m", "8041", "-x", "100", "prog"}, 1, "mub has no load offset"},
        UsageCase{{"-m", "8051", "-h", "prog"}, 2, "romtrace: * Can't open file 'prog.hex' *"},
        UsageCase{{"-m", "z80", "other"}, 2, "romtrace: * Can't open either 'other.hex' nor 'other.bin' *"}));

TEST(Romtrace, HelpGoesToStandardOutput) {
    const ToolRun r = run_romtrace({}, {"--help"});
    EXPECT_EQ(r.code, 0);
    EXPECT_EQ(r.out.rfind("Usage: romtrace -m CPU", 0), 0u) << r.out;
    EXPECT_EQ(r.err, "");
}

// Without arguments: the usage text up to its options, and where the rest is,
// on standard error as a usage error.
TEST(Romtrace, NoArgumentsGiveTheShortUsage) {
    const ToolRun r = run_romtrace({}, {});
    EXPECT_EQ(r.code, 1);
    EXPECT_EQ(r.out, "");
    const std::string help = run_romtrace({}, {"--help"}).out;
    const size_t options = help.find("\n\n");
    ASSERT_NE(options, std::string::npos) << help;
    EXPECT_EQ(r.err, help.substr(0, options + 1) + "Try 'romtrace --help' for more information.\n");
    EXPECT_EQ(r.err.rfind("Usage: romtrace -m CPU", 0), 0u) << r.err;
}

// The loaders' own limits and messages, as the disassembler of each CPU has them.
TEST(Romtrace, LoaderMessages) {
    const std::string long_record = ":41000000" + std::string(130, '0') + "00";
    ToolRun r = run_romtrace({{"prog.hex", ":0100000000FF\n" + long_record + "\n"}}, {"-m", "8051", "prog"});
    EXPECT_EQ(r.code, 2);
    EXPECT_EQ(r.err, "romtrace: invalid count (65) in line 2:\n" + long_record + "\n");
    EXPECT_FALSE(r.files.count("prog.ctl"));

    // mub: 32 bytes a record at most, 4096 bytes of space.
    const std::string record_33 = ":21000000" + std::string(66, '0') + "00";
    r = run_romtrace({{"prog.hex", record_33 + "\n"}}, {"-m", "8048", "prog"});
    EXPECT_EQ(r.code, 2);
    EXPECT_EQ(r.err, "romtrace: invalid count in " + record_33 + "\n");
    r = run_romtrace({{"prog.hex", ":01100000AA45\n"}}, {"-m", "8041", "prog"});
    EXPECT_EQ(r.code, 2);
    EXPECT_NE(r.err.find("romtrace: invalid address in :01100000AA45"), std::string::npos) << r.err;
    // Not fatal: a binary image longer than the space.
    r = run_romtrace({{"prog.bin", std::string(0x1001, '\0')}}, {"-m", "8048", "prog"});
    EXPECT_EQ(r.code, 0);
    EXPECT_EQ(r.err, "romtrace: prog.bin: extra data in binary file ignored\n");
}

// The user's lines stay as they are, in order, above the marker; the traced lines
// follow it, and a second run replaces only those.
TEST(Romtrace, UserLinesKeptAboveTheMarker) {
    const std::string user = "; my notes\r\n"
                             "L 0030 main\r\n"
                             "\r\n"
                             "   indented text the reader passes over\r\n"
                             "D 0200 not a control code\r\n"
                             "T 0040-004b";
    const std::vector<std::string> args = {"-m", "8051", "-e", "0=start", "prog"};
    ToolRun first = run_romtrace({{"prog.bin", small_8051_image()}, {"prog.ctl", user}}, args);
    ASSERT_EQ(first.code, 0) << first.err;
    const std::string written = first.files.at("prog.ctl");
    // The last line had no line end: it gets one in the file's own style.
    const std::string head = user + "\r\n" + romtrace::kMarker + "\r\n";
    ASSERT_EQ(written.substr(0, head.size()), head);
    EXPECT_NE(written.find("L 0000 start"), std::string::npos) << written;
    // The refused line is named, and kept.
    EXPECT_NE(first.err.find("romtrace: prog.ctl line 5 is kept but not read: Unknown control code: 0x44 in 'D 0200 "
                             "not a control code'"),
              std::string::npos)
        << first.err;
    // What the user said is obeyed: no traced line at the text or at the named address.
    for (const std::string& line : lines_of(written.substr(head.size()))) {
        EXPECT_EQ(line.find("0040"), std::string::npos) << line;
        EXPECT_NE(line, "L 0030 X0030");
    }

    ToolRun again = run_romtrace(first.files, args);
    ASSERT_EQ(again.code, 0);
    EXPECT_EQ(again.files.at("prog.ctl"), written) << "a re-run is stable";

    // A new line above the marker is kept, and the old traced lines give way.
    support::Files edited = first.files;
    edited["prog.ctl"] = "B 0003-002f\r\n" + written;
    ToolRun third = run_romtrace(edited, args);
    ASSERT_EQ(third.code, 0);
    const std::string now = third.files.at("prog.ctl");
    EXPECT_EQ(now.rfind("B 0003-002f\r\n" + head, 0), 0u) << now;
    EXPECT_EQ(now.find(romtrace::kMarker), now.rfind(romtrace::kMarker)) << "one marker";
}

// A last line that ends in CR without LF: the file written has the same line
// ends as the one a second run writes over it.
TEST(Romtrace, LastLineEndingInCarriageReturn) {
    const struct {
        const char* user;
        const char* head; // what the file begins with
        const char* end;  // the line end of the traced lines
    } cases[] = {
        {"L 0030 main\r", "L 0030 main\r\n", "\r\n"},
        {"; notes\nL 0030 main\r", "; notes\nL 0030 main\r\n", "\n"},
        {"; notes\r\nL 0030 main\r", "; notes\r\nL 0030 main\r\n", "\r\n"},
    };
    const std::vector<std::string> args = {"-m", "8051", "prog"};
    for (const auto& c : cases) {
        const ToolRun first = run_romtrace({{"prog.bin", small_8051_image()}, {"prog.ctl", c.user}}, args);
        ASSERT_EQ(first.code, 0) << first.err;
        const std::string written = first.files.at("prog.ctl");
        EXPECT_EQ(written.rfind(std::string(c.head) + romtrace::kMarker + c.end, 0), 0u) << written;
        const ToolRun again = run_romtrace(first.files, args);
        ASSERT_EQ(again.code, 0);
        EXPECT_EQ(again.files.at("prog.ctl"), written) << c.user;
    }
}

TEST(Romtrace, DryRunWritesNothing) {
    const support::Files files = {{"prog.bin", small_8051_image()}, {"prog.ctl", "L 0030 main\n"}};
    const ToolRun r = run_romtrace(files, {"-n", "-m", "8051", "prog"});
    ASSERT_EQ(r.code, 0);
    EXPECT_EQ(r.files.at("prog.ctl"), "L 0030 main\n");
    const ToolRun real = run_romtrace(files, {"-m", "8051", "prog"});
    const std::string written = real.files.at("prog.ctl");
    EXPECT_EQ(written.substr(written.find('\n', written.find(romtrace::kMarker)) + 1), r.out);
    EXPECT_NE(r.err.find("entry points"), std::string::npos) << "the summary goes beside the lines";
    EXPECT_NE(real.out.find("entry points"), std::string::npos);
}

// An image that comes through a pipe, whose size is not known before it is read,
// reads as the same text in a file does (the hex records of 64 KB: several reads).
TEST(Romtrace, ImageThroughAPipe) {
    std::string bytes = small_8051_image();
    bytes.resize(0x10000, '\xff');
    const std::string image = support::to_hex(0, bytes);
    ASSERT_GT(image.size(), 2u << 16);
    const ToolRun from_file = run_romtrace({{"prog.hex", image}}, {"-n", "-m", "8051", "prog"});
    ASSERT_EQ(from_file.code, 0) << from_file.err;
    support::TempDir dir;
    const std::string pipe = dir.path() + "/prog.hex";
    ASSERT_EQ(::mkfifo(pipe.c_str(), 0644), 0);
    auto previous = std::signal(SIGPIPE, SIG_IGN); // a reader that stops early fails the test, not the run
    std::thread writer([&] {
        // Opened once romtrace has it open for reading (a few seconds at most).
        int fd = -1;
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        while ((fd = ::open(pipe.c_str(), O_WRONLY | O_NONBLOCK)) < 0 && std::chrono::steady_clock::now() < until)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        if (fd < 0) return;
        ::fcntl(fd, F_SETFL, 0);
        for (size_t at = 0; at < image.size();) {
            const ssize_t n = ::write(fd, image.data() + at, image.size() - at);
            if (n <= 0) break;
            at += static_cast<size_t>(n);
        }
        ::close(fd);
    });
    romtrace::Output out;
    const int code = romtrace::run({"-n", "-m", "8051", "prog"}, out, dir.path());
    writer.join();
    std::signal(SIGPIPE, previous);
    ASSERT_EQ(code, 0) << out.err;
    EXPECT_EQ(out.out, from_file.out);
}

// A name or a value given twice: the reader's message alone, without what the
// loader and the sort showed of their progress; the file stays as it was.
TEST(Romtrace, ControlFileGivesANameOrValueTwice) {
    const struct {
        const char* ctl;
        const char* says;
    } cases[] = {
        {"L 0030 main\nL 0031 MAIN\n", "Attempted redefinition of 'main', value 0x30, as value 0x31"},
        {"L 0030 main\nL 0030 loop\n", "Attempted redefinition of value 0x30, 'main', as 'loop'"},
        {"S 10 port\nS 20 port\n", "Attempted redefinition of 'port', value 0x10, as value 0x20"},
    };
    for (const auto& c : cases) {
        for (const char* input : {"prog.bin", "prog.hex"}) {
            const std::string image = small_8051_image();
            const std::string contents = std::string(input) == "prog.bin" ? image : support::to_hex(0, image);
            const ToolRun r = run_romtrace({{input, contents}, {"prog.ctl", c.ctl}}, {"-m", "8051", "prog"});
            EXPECT_EQ(r.code, 2) << input;
            EXPECT_EQ(r.err, std::string("romtrace: prog.ctl: ") + c.says + "\n") << input;
            EXPECT_EQ(r.files.at("prog.ctl"), c.ctl);
        }
    }
}

// 8048: reset jumps to 010, which enables the timer interrupt at 007 (retr);
// the control file gives the vector's name "timer" to 100.
TEST(Romtrace, VectorNameTheFileUsesGivesWay) {
    std::string image(0x20, '\0');
    image.replace(0x00, 2, "\x04\x10");     // jmp 010
    image.replace(0x07, 1, "\x93");         // retr
    image.replace(0x10, 3, "\x25\x04\x11"); // en tcnti; jmp 011
    const support::Files files = {{"prog.bin", image}, {"prog.ctl", "L 100 timer\n"}};

    // Without a word, and the vector keeps its generated name.
    ToolRun r = run_romtrace(files, {"-m", "8048", "-n", "prog"});
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(r.err.find("romtrace: "), std::string::npos) << r.err;
    EXPECT_TRUE(r.result.roles.at(7) == frame::ByteRole::CodeStart) << "the vector is entered";
    EXPECT_EQ(r.out.find("L 0007"), std::string::npos) << r.out;

    // A name the user asked for is told about, once.
    for (const char* entry : {"11=timer", "7=timer"}) {
        r = run_romtrace(files, {"-m", "8048", "-n", "-e", entry, "prog"});
        ASSERT_EQ(r.code, 0) << r.err;
        const std::string at = std::string(entry) == "7=timer" ? "0007" : "0011";
        const std::string note = "romtrace: timer at " + at + ": the control file gives that name to 0100\n";
        EXPECT_EQ(r.err.substr(0, r.err.find("prog.bin: 8048")), note) << entry;
    }
}

// The summary counts in the singular for one: 8051 images of sjmp $, unreached
// bytes a5 (an undefined opcode), filler and routines of mov a,#n / ret.
TEST(Romtrace, SummaryCountsOneInTheSingular) {
    const struct {
        std::string image, ctl;
        std::vector<std::string> says; // whole lines of the summary
    } cases[] = {
        {std::string("\x80\xfe\xa5\0\0\0\0\x74\x01\x22", 10),
         "L 0 start\n",
         {"  code           5 bytes (1 unreached routine, 3 bytes)", "  unclassified   1 byte, written as byte data",
          "prog.ctl: 1 line kept, 3 traced lines below the marker"}},
        {std::string("\x80\xfe\xa5", 3), "L 0 start\n", {"prog.ctl: 1 line kept, 1 traced line below the marker"}},
        {std::string("\x80\xfe\xa5\0\0\0\0", 7),
         "L 0 start\n",
         {"  code           2 bytes (0 unreached routines, 0 bytes)", "  filler         4 bytes",
          "prog.ctl: 1 line kept, 2 traced lines below the marker"}},
        {std::string("\x80\xfe\xa5\xa5\0\0\0\0\x74\x01\x22\x74\x02\x22", 14),
         "L 0 start\n; a note\n",
         {"  code           8 bytes (2 unreached routines, 6 bytes)", "  unclassified   2 bytes, written as byte data",
          "prog.ctl: 2 lines kept, 4 traced lines below the marker"}},
    };
    for (const auto& c : cases) {
        const ToolRun r = run_romtrace({{"prog.bin", c.image}, {"prog.ctl", c.ctl}}, {"-m", "8051", "prog"});
        ASSERT_EQ(r.code, 0) << r.err;
        const std::vector<std::string> lines = lines_of(r.out);
        for (const std::string& line : c.says)
            EXPECT_NE(std::find(lines.begin(), lines.end(), line), lines.end()) << line << " not in\n" << r.out;
    }
}

// The file is replaced whole: its permissions stay, a link stays a link, and a
// failed write leaves the old file as it was.
TEST(Romtrace, ReplacesTheFileWhole) {
    support::TempDir dir;
    dir.write("prog.bin", small_8051_image());
    dir.write("real.ctl", "L 0030 main\n");
    const std::string ctl = dir.path() + "/prog.ctl";
    ASSERT_EQ(::symlink("real.ctl", ctl.c_str()), 0);
    ASSERT_EQ(::chmod((dir.path() + "/real.ctl").c_str(), 0640), 0);
    romtrace::Output out;
    ASSERT_EQ(romtrace::run({"-m", "8051", "prog"}, out, dir.path()), 0) << out.err;
    EXPECT_TRUE(std::filesystem::is_symlink(ctl));
    struct stat st {};
    ASSERT_EQ(::stat((dir.path() + "/real.ctl").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0640u);
    std::string contents;
    ASSERT_TRUE(support::read_file(ctl, contents));
    EXPECT_EQ(contents.rfind(std::string("L 0030 main\n") + romtrace::kMarker + "\n", 0), 0u);
    for (const auto& [name, _] : dir.read_all()) EXPECT_NE(name[0], '.') << "a temporary file is left: " << name;
}

// A link to no file yet: the file it names is created and the link stays.
TEST(Romtrace, DanglingLinkGetsItsFile) {
    support::TempDir dir;
    dir.write("prog.bin", small_8051_image());
    const std::string ctl = dir.path() + "/prog.ctl";
    ASSERT_EQ(::symlink("kept.ctl", ctl.c_str()), 0);
    romtrace::Output out;
    ASSERT_EQ(romtrace::run({"-m", "8051", "prog"}, out, dir.path()), 0) << out.err;
    EXPECT_TRUE(std::filesystem::is_symlink(ctl));
    std::string contents;
    ASSERT_TRUE(support::read_file(dir.path() + "/kept.ctl", contents));
    EXPECT_EQ(contents.rfind(std::string(romtrace::kMarker) + "\n", 0), 0u) << contents;
}

namespace {

struct ChildRun {
    bool finished = false; // false: still waiting when the time was up
    int code = -1;
    std::string err;
};

// romtrace in a child process, so that a run waiting on a pipe fails the test
// instead of hanging it.
ChildRun run_in_child(const std::vector<std::string>& args, const std::string& directory) {
    int fds[2];
    if (::pipe(fds) != 0) return {};
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::close(fds[0]);
        ::alarm(10);
        romtrace::Output out;
        const int code = romtrace::run(args, out, directory);
        const ssize_t written = ::write(fds[1], out.err.data(), out.err.size());
        ::_exit(written == static_cast<ssize_t>(out.err.size()) ? code : 99);
    }
    ::close(fds[1]);
    ChildRun r;
    char buf[512];
    ssize_t n;
    while ((n = ::read(fds[0], buf, sizeof buf)) > 0) r.err.append(buf, static_cast<size_t>(n));
    ::close(fds[0]);
    int status = 0;
    if (pid < 0 || ::waitpid(pid, &status, 0) != pid) return r;
    r.finished = WIFEXITED(status);
    if (r.finished) r.code = WEXITSTATUS(status);
    return r;
}

struct NotRegularCase {
    const char* what;
    // Makes prog.ctl in the folder; false when the system does not allow it.
    bool (*make)(const std::string& dir);
    const char* kept; // the name that must keep its kind
    mode_t kind;
    const char* says;
};

void PrintTo(const NotRegularCase& c, std::ostream* os) { *os << c.what; }

} // namespace

class RomtraceNotRegular : public ::testing::TestWithParam<NotRegularCase> {};

// A control file that is not a regular file is neither read (a pipe would
// wait for a writer) nor replaced (renaming over a device removes it).
TEST_P(RomtraceNotRegular, IsRefusedAndLeftAsItIs) {
    const NotRegularCase& c = GetParam();
    for (const bool dry_run : {false, true}) {
        support::TempDir dir;
        dir.write("prog.bin", small_8051_image());
        if (!c.make(dir.path())) GTEST_SKIP() << c.what << " cannot be made here";
        std::vector<std::string> args = {"-m", "8051", "prog"};
        if (dry_run) args.push_back("-n");
        const ChildRun r = run_in_child(args, dir.path());
        ASSERT_TRUE(r.finished) << c.what << ": romtrace waited on prog.ctl";
        EXPECT_EQ(r.code, 2) << r.err;
        EXPECT_EQ(r.err, std::string("romtrace: prog.ctl is ") + c.says + ", not a regular file\n");
        struct stat st {};
        ASSERT_EQ(::lstat((dir.path() + "/" + c.kept).c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & S_IFMT, c.kind) << c.what << ": " << c.kept << " changed its kind";
        for (const auto& [name, _] : dir.read_all()) EXPECT_NE(name[0], '.') << "a temporary file is left: " << name;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Kinds, RomtraceNotRegular,
    ::testing::Values(
        NotRegularCase{"a pipe", [](const std::string& d) { return ::mkfifo((d + "/prog.ctl").c_str(), 0644) == 0; },
                       "prog.ctl", S_IFIFO, "a named pipe"},
        NotRegularCase{"a link to a pipe",
                       [](const std::string& d) {
                           return ::mkfifo((d + "/pipe").c_str(), 0644) == 0 &&
                                  ::symlink("pipe", (d + "/prog.ctl").c_str()) == 0;
                       },
                       "pipe", S_IFIFO, "a named pipe"},
        // As /dev/null would be: only root may make a device.
        NotRegularCase{"a link to a device",
                       [](const std::string& d) {
                           return ::mknod((d + "/null").c_str(), S_IFCHR | 0644, makedev(1, 3)) == 0 &&
                                  ::symlink("null", (d + "/prog.ctl").c_str()) == 0;
                       },
                       "null", S_IFCHR, "a device"},
        NotRegularCase{"a folder", [](const std::string& d) { return ::mkdir((d + "/prog.ctl").c_str(), 0755) == 0; },
                       "prog.ctl", S_IFDIR, "a folder"}));

TEST(Romtrace, FailedWriteLeavesTheOldFile) {
    support::TempDir dir;
    dir.write("prog.bin", small_8051_image());
    dir.write("prog.ctl", "L 0030 main\n");
    // Writes beyond a few bytes fail (also for root, who may write into any folder).
    struct rlimit old {};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &old), 0);
    auto previous = std::signal(SIGXFSZ, SIG_IGN);
    struct rlimit small = old;
    small.rlim_cur = 16;
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
    romtrace::Output out;
    const int code = romtrace::run({"-m", "8051", "prog"}, out, dir.path());
    ::setrlimit(RLIMIT_FSIZE, &old);
    std::signal(SIGXFSZ, previous);
    EXPECT_EQ(code, 2);
    EXPECT_EQ(out.err.rfind("romtrace: cannot write prog.ctl: ", 0), 0u) << out.err;
    const support::Files after = dir.read_all();
    EXPECT_EQ(after.at("prog.ctl"), "L 0030 main\n");
    for (const auto& [name, _] : after) EXPECT_NE(name[0], '.') << "a temporary file is left: " << name;
}

// Like the disassemblers' listings: a file the user may not write is not replaced.
TEST(Romtrace, ReadOnlyFileStays) {
    if (::geteuid() == 0) GTEST_SKIP() << "root writes any file";
    support::TempDir dir;
    dir.write("prog.bin", small_8051_image());
    dir.write("prog.ctl", "L 0030 main\n");
    ASSERT_EQ(::chmod((dir.path() + "/prog.ctl").c_str(), 0444), 0);
    romtrace::Output out;
    EXPECT_EQ(romtrace::run({"-m", "8051", "prog"}, out, dir.path()), 2);
    EXPECT_EQ(out.err, "romtrace: cannot write prog.ctl: Permission denied\n");
    EXPECT_EQ(dir.read_all().at("prog.ctl"), "L 0030 main\n");
}

TEST(Romtrace, UnwritableFolder) {
    if (::geteuid() == 0) GTEST_SKIP() << "root writes into any folder";
    support::TempDir dir;
    dir.write("prog.bin", small_8051_image());
    ASSERT_EQ(::chmod(dir.path().c_str(), 0555), 0);
    romtrace::Output out;
    const int code = romtrace::run({"-m", "8051", "prog"}, out, dir.path());
    ::chmod(dir.path().c_str(), 0755);
    EXPECT_EQ(code, 2);
    EXPECT_EQ(out.err.rfind("romtrace: cannot write prog.ctl: Permission denied", 0), 0u) << out.err;
}
