// The four disassemblers run as programs on a large image: a listing that
// cannot be written whole leaves the previous one as it was, and a listing
// that can replaces it with its permissions kept.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "support/run.h"

namespace {

namespace fs = std::filesystem;

struct Program {
    const char* name;
    const char* path;
    const char* listing;
    const char* cannot_write; // the end of the console after a failed write
    const char* cannot_open;  // the end of the console when the listing cannot be created
};

const Program kPrograms[] = {
    {"vak", VAK_PROGRAM, "prog.vak", "\n* Can't write file prog.vak *\n", "\n* Can't open file prog.vak *\n"},
    {"pelk", PELK_PROGRAM, "prog.z80", "\n* Can't write file prog.z80 *\n", "\n* Can't open file prog.z80 *\n"},
    {"mub", MUB_PROGRAM, "prog.mub", "\n* Can't write file prog.mub *\n", "\n* Can't open file prog.mub *\n"},
    {"rix", RIX_PROGRAM, "prog.rix", "* Can't write file prog.rix *", "* Can't open file prog.rix *"},
};

void PrintTo(const Program& program, std::ostream* os) { *os << program.name; }

struct Outcome {
    int exit_code = -1; // -1 unless the program exited by itself
    std::string console;
};

// Runs the program in folder with "prog b"; file_limit > 0 caps the size of
// every file it writes (SIGXFSZ ignored, so a write past it just fails).
Outcome run_in(const Program& program, const std::string& folder, rlim_t file_limit) {
    int pipe_fds[2];
    if (pipe(pipe_fds) != 0) return {};
    const pid_t pid = fork();
    if (pid == 0) {
        dup2(pipe_fds[1], STDOUT_FILENO);
        close(pipe_fds[0]);
        close(pipe_fds[1]);
        if (chdir(folder.c_str()) != 0) _exit(126);
        if (file_limit > 0) {
            signal(SIGXFSZ, SIG_IGN);
            const rlimit limit{file_limit, file_limit};
            if (setrlimit(RLIMIT_FSIZE, &limit) != 0) _exit(126);
        }
        execl(program.path, program.name, "prog", "b", static_cast<char*>(nullptr));
        _exit(127);
    }
    close(pipe_fds[1]);
    Outcome outcome;
    char buf[4096];
    for (ssize_t n; (n = read(pipe_fds[0], buf, sizeof buf)) > 0;) outcome.console.append(buf, static_cast<size_t>(n));
    close(pipe_fds[0]);
    int status = 0;
    if (pid > 0 && waitpid(pid, &status, 0) == pid && WIFEXITED(status)) outcome.exit_code = WEXITSTATUS(status);
    return outcome;
}

std::set<std::string> entries(const std::string& folder) {
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder)) names.insert(entry.path().filename().string());
    return names;
}

mode_t mode_of(const std::string& path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0 ? st.st_mode & 07777 : 0;
}

std::string contents(const std::string& path) {
    std::string text;
    return support::read_file(path, text) ? text : "(missing)";
}

class ListingKept : public ::testing::TestWithParam<Program> {
protected:
    // A 64 KB image of random bytes, whose listing of every program is far
    // beyond the limit, and a listing of an earlier run with its own mode.
    void SetUp() override {
        std::mt19937 rng(13);
        std::string image(0x10000, '\0');
        for (char& c : image) c = static_cast<char>(rng());
        dir.write("prog.bin", image);
        for (int line = 0; line < 2000; ++line)
            old_listing += ";\tan earlier listing, line " + std::to_string(line) + "\n";
        dir.write(GetParam().listing, old_listing);
        listing_path = dir.path() + "/" + GetParam().listing;
        ASSERT_EQ(chmod(listing_path.c_str(), 0640), 0);
    }

    support::TempDir dir;
    std::string old_listing;
    std::string listing_path;
    static constexpr rlim_t kFileLimit = 16384;
};

TEST_P(ListingKept, WriteFailureLeavesTheOldListing) {
    const Outcome run = run_in(GetParam(), dir.path(), kFileLimit);
    EXPECT_EQ(run.exit_code, 2);
    EXPECT_TRUE(run.console.ends_with(GetParam().cannot_write)) << run.console;
    EXPECT_EQ(contents(listing_path), old_listing);
    EXPECT_EQ(mode_of(listing_path), 0640u);
    EXPECT_EQ(entries(dir.path()), (std::set<std::string>{"prog.bin", GetParam().listing}));
}

TEST_P(ListingKept, CompleteListingReplacesTheOldOneWithItsMode) {
    const Outcome run = run_in(GetParam(), dir.path(), 0);
    EXPECT_EQ(run.exit_code, 0) << run.console;
    const std::string listing = contents(listing_path);
    EXPECT_GT(listing.size(), kFileLimit);
    EXPECT_TRUE(listing.ends_with("\tend\n;\n\n"));
    EXPECT_EQ(mode_of(listing_path), 0640u);
    EXPECT_EQ(entries(dir.path()), (std::set<std::string>{"prog.bin", GetParam().listing}));
}

TEST_P(ListingKept, ReadOnlyFolderIsReportedAsNoListingCreated) {
    if (geteuid() == 0) GTEST_SKIP() << "root may write anywhere";
    ASSERT_EQ(chmod(dir.path().c_str(), 0555), 0);
    const Outcome run = run_in(GetParam(), dir.path(), 0);
    chmod(dir.path().c_str(), 0755);
    EXPECT_EQ(run.exit_code, 2);
    EXPECT_TRUE(run.console.ends_with(GetParam().cannot_open)) << run.console;
    EXPECT_EQ(contents(listing_path), old_listing);
    EXPECT_EQ(entries(dir.path()), (std::set<std::string>{"prog.bin", GetParam().listing}));
}

INSTANTIATE_TEST_SUITE_P(Programs, ListingKept, ::testing::ValuesIn(kPrograms),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
