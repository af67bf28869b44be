// Temporary trees, captured runs and a platform wrapper with hooks, shared by
// the hobbin tests.
#pragma once
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <functional>
#include <string>
#include <vector>

#include "search/hobbin.h"
#include "search/linux_platform.h"

namespace hobbin_test {

// With a null buffer getcwd allocates one of the size needed, which has to be freed here. A
// current directory that no longer exists gives "".
inline std::string cwd_now() {
    char* p = getcwd(nullptr, 0);
    if (!p) return "";
    std::string s = p;
    std::free(p);
    return s;
}

// Removes a tree of any depth without the path-length limit: walks down by
// single names and removes from the bottom up.
inline void remove_tree(const std::string& path) {
    // A descriptor leads back even when the path is too long to use, and O_PATH needs no read
    // permission on the directory.
    int saved = open(".", O_PATH | O_DIRECTORY | O_CLOEXEC);
    // Tests take permissions away, and without them the directory could not be listed or emptied.
    chmod(path.c_str(), 0700);
    if (chdir(path.c_str()) == 0) {
        std::vector<std::string> names;
        // Each round lists the current directory afresh, unlinks files and goes down into the
        // first subdirectory it meets. With none left it goes up and removes the one it came from.
        // For a/b/f: down to a, down to b, unlink f, up and remove b, up and remove a. names holds
        // the way down from the top and is empty there, which ends the loop.
        for (;;) {
            DIR* d = opendir(".");
            bool down = false;
            while (d) {
                struct dirent* e = readdir(d);
                if (!e) break;
                if (!std::strcmp(e->d_name, ".") || !std::strcmp(e->d_name, "..")) continue;
                struct stat st;
                // lstat does not follow links, so a link to a directory is unlinked and its target
                // stays untouched.
                if (lstat(e->d_name, &st) == 0 && S_ISDIR(st.st_mode)) {
                    chmod(e->d_name, 0700);
                    names.push_back(e->d_name);
                    down = true;
                    break;
                }
                unlink(e->d_name);
            }
            if (d) closedir(d);
            if (down) {
                if (chdir(names.back().c_str()) != 0) break;
                continue;
            }
            if (names.empty() || chdir("..") != 0) break;
            rmdir(names.back().c_str());
            names.pop_back();
        }
    }
    if (saved >= 0) {
        if (fchdir(saved) != 0) {}
        close(saved);
    }
    rmdir(path.c_str());
}

// A stream whose text is kept in memory.
class Capture {
public:
    // open_memstream keeps the two addresses and stores the buffer and its length there. stream_
    // is declared last so that the null initializers of data_ and size_ run before this call, not
    // after it.
    Capture() : stream_(open_memstream(&data_, &size_)) {}
    // The stream is closed first because it may still write to the buffer, which belongs to the
    // caller once it is closed.
    ~Capture() {
        if (stream_) std::fclose(stream_);
        std::free(data_);
    }
    // A copy would close the same stream and free the same buffer twice.
    Capture(const Capture&) = delete;
    Capture& operator=(const Capture&) = delete;
    std::FILE* stream() { return stream_; }
    std::string text() {
        // data_ and size_ are brought up to date only by a flush or a close.
        std::fflush(stream_);
        return std::string(data_, size_);
    }

private:
    char* data_ = nullptr;
    std::size_t size_ = 0;
    std::FILE* stream_;
};

// Passes every call on, with hooks after a listing and before entering a
// directory.
class HookedPlatform : public search::Platform {
public:
    explicit HookedPlatform(search::Platform& inner) : inner_(inner) {}

    // Called with the current directory once its entries have been read, also when reading failed.
    // A test can change the tree here, between a listing and its use. Left empty, it is skipped.
    std::function<void(const std::string& dir)> after_read;

    int current_drive() override { return inner_.current_drive(); }
    void select_drive(int drive) override { inner_.select_drive(drive); }
    const std::string& current_dir() override { return inner_.current_dir(); }
    int change_dir(const std::string& path) override { return inner_.change_dir(path); }
    int change_to_root() override { return inner_.change_to_root(); }
    int read_directory(std::vector<search::DirEntry>& entries) override {
        int err = inner_.read_directory(entries);
        if (after_read) after_read(inner_.current_dir());
        return err;
    }
    bool entry_details(const search::DirEntry& e, search::EntryDetails& d) override {
        return inner_.entry_details(e, d);
    }
    void catch_break(std::function<void()> h) override { inner_.catch_break(std::move(h)); }
    void release_break() override { inner_.release_break(); }
    void catch_drive_error(std::function<void()> h) override { inner_.catch_drive_error(std::move(h)); }

private:
    // Not owned; the wrapped platform must outlive this object.
    search::Platform& inner_;
};

struct RunResult {
    int code = -1;
    std::string out;
    std::string err;
};

// Runs from wherever the process and the platform stand at the moment; the caller changes
// directory beforehand.
inline RunResult run_on(search::Platform& platform, const std::vector<std::string>& args) {
    Capture out, err;
    RunResult r;
    r.code = search::run_hobbin(args, platform, out.stream(), err.stream());
    r.out = out.text();
    r.err = err.text();
    return r;
}

// The mount table every tree starts with: C: at "/", D: and E: below /mnt,
// and two filesystems that are no drives.
inline const char* default_mounts = "/dev/vda / ext4 rw,relatime 0 0\n"
                                    "proc /proc proc rw,relatime 0 0\n"
                                    "/dev/vdb /mnt/d ext4 rw,relatime 0 0\n"
                                    "tmpfs /tmp tmpfs rw,relatime 0 0\n"
                                    "/dev/vdc /mnt/e ext4 rw,relatime 0 0\n";

// A temporary directory holding a tree "root" that stands for "/", and a
// mount table for it. Paths given to the helpers are paths below the root.
class TreeTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Fixes the time zone, so that default_time is shown as 08:04 on every machine.
        setenv("TZ", "UTC0", 1);
        tzset();
        saved_cwd_ = open(".", O_PATH | O_DIRECTORY | O_CLOEXEC);
        char tmpl[] = "/tmp/hobbin-test.XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        base = tmpl;
        root = base + "/root";
        mounts = base + "/mounts";
        ASSERT_EQ(mkdir(root.c_str(), 0755), 0);
        write_mounts(default_mounts);
        dir("/proc");
        dir("/tmp");
        dir("/mnt/d");
        dir("/mnt/e");
    }

    void TearDown() override {
        // Leaves the tree before it is removed, so the next test does not start in a directory
        // that is gone.
        if (saved_cwd_ >= 0) {
            EXPECT_EQ(fchdir(saved_cwd_), 0);
            close(saved_cwd_);
        }
        remove_tree(base);
    }

    // Replaces the whole table. A platform built earlier may already have read the old one, so
    // call this first.
    void write_mounts(const std::string& text) {
        std::FILE* f = std::fopen(mounts.c_str(), "w");
        ASSERT_NE(f, nullptr);
        std::fputs(text.c_str(), f);
        std::fclose(f);
    }

    // "/" becomes root without a slash at the end, the form in which getcwd reports it; "/src"
    // becomes root + "/src".
    std::string real(const std::string& path) const { return path == "/" ? root : root + path; }

    // Makes a directory and the ones above it.
    void dir(const std::string& path) {
        std::string r = real(path);
        // Starts behind the slash that follows root and makes a directory at each later slash and
        // at the end: "/a/b" makes "/a", then "/a/b". For "/" the loop does not run. Directories
        // that exist make mkdir fail, which is ignored; the stat below decides.
        for (std::size_t i = root.size() + 1; i <= r.size(); ++i)
            if (i == r.size() || r[i] == '/') mkdir(r.substr(0, i).c_str(), 0755);
        struct stat st;
        ASSERT_EQ(stat(r.c_str(), &st), 0) << r;
    }

    // 2005-11-23 08:04:37 UTC
    static constexpr time_t default_time = 1132733077;

    void file(const std::string& path, std::uint64_t size = 100, time_t mtime = default_time) {
        std::string r = real(path);
        // The part before the last slash is the parent: "/src" for "/src/a.c", and nothing for
        // "/a.c", which stands for "/".
        dir(path.substr(0, path.rfind('/')).empty() ? "/" : path.substr(0, path.rfind('/')));
        int fd = open(r.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        ASSERT_GE(fd, 0) << r;
        // Sets the length without writing data, so a huge size normally takes up hardly any disk
        // space.
        ASSERT_EQ(ftruncate(fd, static_cast<off_t>(size)), 0);
        close(fd);
        // Comes last, because creating and resizing the file set its time to now.
        set_time(path, mtime);
    }

    void set_time(const std::string& path, time_t mtime) {
        struct timespec times[2] = {{mtime, 0}, {mtime, 0}};
        // For a link this sets the time of the link itself, not of its target.
        ASSERT_EQ(utimensat(AT_FDCWD, real(path).c_str(), times, AT_SYMLINK_NOFOLLOW), 0);
    }

    void link(const std::string& path, const std::string& target) {
        // The target is stored as given, without the root in front; a relative one counts from the
        // link's own directory.
        ASSERT_EQ(symlink(target.c_str(), real(path).c_str()), 0);
    }

    void go(const std::string& path) { ASSERT_EQ(chdir(real(path).c_str()), 0) << path; }

    search::LinuxPlatformConfig config() const { return {mounts, root}; }

    // A whole run started in the directory `from`.
    RunResult run(const std::string& from, const std::vector<std::string>& args) {
        // Comes before the platform is built, because a new platform takes its current drive and
        // directory from where the process stands.
        go(from);
        search::LinuxPlatform platform(config());
        return run_on(platform, args);
    }

    std::string base;
    std::string root;
    std::string mounts;

private:
    int saved_cwd_ = -1;
};

} // namespace hobbin_test
