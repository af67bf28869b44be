// The hobbin program itself, run as a child process.
#include <grp.h>
#include <signal.h>
#include <sys/wait.h>

#include <chrono>
#include <fstream>
#include <sstream>

#include "support.h"

using namespace hobbin_test;

namespace {

// A file that can't be opened gives an empty string, the same as an empty file.
std::string read_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// Builds the listing line expected for a file made with the default size and time of file(). The
// path is filled with dots to 48 characters, so one of 30 gets 18, and a longer one is not cut;
// ten more dots and the size follow.
std::string line(const std::string& path) {
    std::string s = path;
    if (s.size() < 48) s.append(48 - s.size(), '.');
    return s + "..........100  11-23-05  08:04\n";
}

// readlink adds no terminating null, so the length comes from its result. A process that has ended
// gives "", which never passes for a directory of the tree.
std::string cwd_of(pid_t pid) {
    char buf[8192];
    ssize_t n = readlink(("/proc/" + std::to_string(pid) + "/cwd").c_str(), buf, sizeof buf);
    return n > 0 ? std::string(buf, static_cast<std::size_t>(n)) : "";
}

} // namespace

class ProcessTest : public TreeTest {
protected:
    void SetUp() override {
        TreeTest::SetUp();
        // Readable by an unprivileged user, like the program copied beside it.
        ASSERT_EQ(chmod(base.c_str(), 0755), 0);
        program = base + "/hobbin";
        std::ifstream in(HOBBIN_PATH, std::ios::binary);
        std::ofstream out(program, std::ios::binary);
        out << in.rdbuf();
        // Closed before the program is started: the copy must be complete, and Linux refuses to
        // execute a file that is open for writing.
        out.close();
        ASSERT_EQ(chmod(program.c_str(), 0755), 0);
    }

    // Starts the program in a directory of the tree; its output goes to files.
    pid_t start(const std::string& from, const std::vector<std::string>& args, bool unprivileged,
                std::string out = "") {
        if (out.empty()) out = base + "/out";
        std::string err = base + "/err", cwd = real(from);
        pid_t pid = fork();
        if (pid == 0) {
            // Opened before the privileges are dropped, because the unprivileged user may not
            // create files in base.
            int o = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            int e = open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            if (o < 0 || e < 0 || dup2(o, 1) < 0 || dup2(e, 2) < 0) _exit(126);
            // The order matters: once setuid has given up root, the process may no longer change
            // its groups. If any step fails the child ends rather than run with more rights than
            // the test expects.
            if (unprivileged && (setgroups(0, nullptr) != 0 || setgid(65534) != 0 || setuid(65534) != 0)) _exit(126);
            if (chdir(cwd.c_str()) != 0) _exit(126);
            std::vector<char*> argv{const_cast<char*>(program.c_str())};
            for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
            argv.push_back(nullptr);
            execv(program.c_str(), argv.data());
            // Reached only if execv fails. _exit skips the exit handlers and stdio buffers
            // inherited from the test process. 127 means the program didn't start, 126 that its
            // setup failed.
            _exit(127);
        }
        return pid;
    }

    // Waits for the child to end. A child killed by a signal has no exit code and gives -1, which
    // no test takes for success.
    static int exit_code(pid_t pid) {
        int status = 0;
        if (waitpid(pid, &status, 0) != pid || !WIFEXITED(status)) return -1;
        return WEXITSTATUS(status);
    }

    std::string program;
};

TEST_F(ProcessTest, DirectoryWithoutPermissionIsPassedOver) {
    file("/w/hit.c");
    file("/w/locked/hit.c");
    file("/w/open/hit.c");
    bool root_user = geteuid() == 0;
    // Root passes every permission check; the program then runs as nobody.
    ASSERT_EQ(chmod(real("/w/locked").c_str(), root_user ? 0700 : 0), 0);

    int code = exit_code(start("/w", {"-l", "hit.c"}, root_user));
    chmod(real("/w/locked").c_str(), 0755);
    EXPECT_EQ(code, 1);
    std::string out = read_file(base + "/out");
    // The order in which a directory is read is not fixed, so the file may be reported before or
    // after the one in "open".
    EXPECT_TRUE(out == "\n" + line(real("/w/hit.c")) + line(real("/w/open/hit.c")) ||
                out == "\n" + line(real("/w/open/hit.c")) + line(real("/w/hit.c")))
        << out;
    EXPECT_EQ(read_file(base + "/err"), "hobbin: can't enter " + real("/w/locked") + ": Permission denied\n");
}

TEST_F(ProcessTest, DirectoryThatCannotBeListed) {
    file("/w/hit.c");
    // The mode must deny reading to whoever runs the program: 0711 leaves nobody only the search
    // bit, and 0311 takes reading from the owner.
    bool root_user = geteuid() == 0;
    // Searchable but not readable: the search can stand in it, not list it.
    ASSERT_EQ(chmod(real("/w").c_str(), root_user ? 0711 : 0311), 0);
    int code = exit_code(start("/w", {"-l", "hit.c"}, root_user));
    chmod(real("/w").c_str(), 0755);
    EXPECT_EQ(code, 1);
    EXPECT_EQ(read_file(base + "/out"), "File not found");
    EXPECT_EQ(read_file(base + "/err"), "hobbin: can't read " + real("/w") + ": Permission denied\n");
}

TEST_F(ProcessTest, OutputThatCannotBeWrittenIsAFailure) {
    file("/w/hit.c");
    // /dev/full can be opened, but every write to it fails for lack of space. One name gives a hit
    // and the other the message for none, so both kinds of output are covered.
    for (const char* name : {"hit.c", "nothing"}) {
        EXPECT_EQ(exit_code(start("/w", {"-l", name}, false, "/dev/full")), 1) << name;
        EXPECT_EQ(read_file(base + "/err"), "hobbin: can't write output: No space left on device\n");
    }
}

TEST_F(ProcessTest, InterruptEndsWithExitCode2) {
    // Deep and wide enough that the search takes a while.
    for (int a = 0; a < 10; ++a)
        for (int b = 0; b < 10; ++b)
            for (int c = 0; c < 10; ++c)
                for (int f = 0; f < 3; ++f)
                    file("/big/a" + std::to_string(a) + "/b" + std::to_string(b) + "/c" + std::to_string(c) + "/f" +
                         std::to_string(f));
    // The slash at the end keeps "/big" itself from matching; only directories below it do.
    const std::string inside = real("/big") + "/";

    // Stopped while it is in a directory below its start, it has that
    // directory still to leave: the interrupt is certain to find it searching.
    bool interrupted = false;
    for (int attempt = 0; attempt < 50 && !interrupted; ++attempt) {
        pid_t pid = start("/big", {"-l", "no-such-name"}, false);
        auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        int code = -1;
        while (std::chrono::steady_clock::now() < deadline) {
            // Not below the start: the program has not got there yet, is back at the top or has
            // ended. Only the last lets waitpid return the pid, and then this attempt is over.
            if (cwd_of(pid).compare(0, inside.size(), inside) != 0) {
                int status;
                if (waitpid(pid, &status, WNOHANG) == pid) {
                    pid = -1;
                    break;
                }
                continue;
            }
            kill(pid, SIGSTOP);
            int status;
            // Returns when the child has really stopped, or when it ended before the signal
            // arrived. In that case it has been reaped, and pid is set to -1 so that nothing below
            // signals a number that may be in use again.
            ASSERT_EQ(waitpid(pid, &status, WUNTRACED), pid);
            if (!WIFSTOPPED(status)) {
                pid = -1;
                break;
            }
            // The child may have moved between the first look and the stop, so its directory is
            // read again now that it stands still.
            if (cwd_of(pid).compare(0, inside.size(), inside) == 0) {
                // The interrupt stays pending while the child is stopped and is delivered once
                // SIGCONT lets it run.
                kill(pid, SIGINT);
                kill(pid, SIGCONT);
                code = exit_code(pid);
                pid = -1;
                interrupted = true;
                break;
            }
            kill(pid, SIGCONT);
        }
        // Still set only when the ten seconds ran out, so the child is killed and reaped before
        // the next attempt.
        if (pid > 0) {
            kill(pid, SIGKILL);
            waitpid(pid, nullptr, 0);
        }
        if (interrupted) {
            EXPECT_EQ(code, 2);
            // A search cut short can't claim that nothing was found.
            EXPECT_EQ(read_file(base + "/out").find("File not found"), std::string::npos);
            EXPECT_EQ(read_file(base + "/err"), "");
        }
    }
    EXPECT_TRUE(interrupted) << "the search always ended before it could be interrupted";
}
