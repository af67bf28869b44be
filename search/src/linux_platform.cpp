/*
 * Provides drives and directories on top of the process's working directory, which it really
 * changes, with path_ as the name the search sees for it. Entering a directory by name records the
 * identity of the one left in parent_ids_ and keeps the open descriptor in cached_fd_;
 * read_directory uses up that descriptor, and go_up checks the identity on the way back. A full
 * path starts this record anew. SIGINT only sets a flag, which poll_break turns into a handler
 * call at the next service call. Working directory and signal action belong to the whole process,
 * so two of these objects would disturb each other.
 */
#include "search/linux_platform.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

namespace search {

namespace {

// Set by the SIGINT handler, taken by the next service call. A signal handler
// can reach nothing else.
volatile sig_atomic_t break_pressed = 0;

extern "C" void on_sigint(int) { break_pressed = 1; }

bool is_dot_or_dotdot(const char* name) {
    return name[0] == '.' && (name[1] == '\0' || (name[1] == '.' && name[2] == '\0'));
}

// A path below a directory; no doubled separator at "/".
std::string join(const std::string& dir, const char* name) {
    std::string path = dir;
    if (path.empty() || path.back() != '/') path += '/';
    path += name;
    return path;
}

std::string parent_of(const std::string& path) {
    std::size_t slash = path.rfind('/');
    if (slash == std::string::npos || slash == 0) return "/";
    return path.substr(0, slash);
}

// Fields of the mount table are separated by blanks; blanks, tabs, newlines
// and backslashes inside a field are written as \ooo.
std::vector<std::string> mount_fields(const std::string& line) {
    std::vector<std::string> fields;
    std::string field;
    bool in_field = false;
    for (std::size_t i = 0; i < line.size(); ++i) {
        char c = line[i];
        if (c == ' ' || c == '\t' || c == '\n') {
            if (in_field) fields.push_back(field);
            field.clear();
            in_field = false;
            continue;
        }
        in_field = true;
        // In \040 the digits give 0*64 + 4*8 + 0 = 32, a blank. The first digit stops at 3 so that
        // the value fits in a byte; any other backslash is kept as it stands.
        if (c == '\\' && i + 3 < line.size() && line[i + 1] >= '0' && line[i + 1] <= '3' && line[i + 2] >= '0' &&
            line[i + 2] <= '7' && line[i + 3] >= '0' && line[i + 3] <= '7') {
            field += static_cast<char>((line[i + 1] - '0') * 64 + (line[i + 2] - '0') * 8 + (line[i + 3] - '0'));
            i += 3;
        } else {
            field += c;
        }
    }
    if (in_field) fields.push_back(field);
    return fields;
}

// True for root itself and for what lies below it: /mnt holds /mnt/a but not /mntx. "/" needs its
// own case, because the character after it already belongs to a name.
bool contains(const std::string& root, const std::string& path) {
    if (root == "/") return !path.empty() && path[0] == '/';
    return path.compare(0, root.size(), root) == 0 && (path.size() == root.size() || path[root.size()] == '/');
}

} // namespace

LinuxPlatform::LinuxPlatform(LinuxPlatformConfig config) : root_(std::move(config.root)) {
    while (!root_.empty() && root_.back() == '/') root_.pop_back();
    // localtime_r is not required to read the time zone settings itself.
    tzset();
    read_mount_table(config.mount_table);
    drive_dirs_ = drive_roots_;

    if (char* cwd = getcwd(nullptr, 0)) {
        std::string real = cwd;
        std::free(cwd);
        if (root_.empty()) path_ = real;
        else if (contains(root_, real)) path_ = real.size() == root_.size() ? "/" : real.substr(root_.size());
        else path_ = real;
    }
    // The first step down by name puts this pair on parent_ids_, so it must be known before the
    // walk starts.
    struct stat st;
    if (stat(".", &st) == 0) current_id_ = {st.st_dev, st.st_ino};
}

LinuxPlatform::~LinuxPlatform() {
    drop_cached_fd();
    if (break_caught_ || break_ignored_) sigaction(SIGINT, &saved_action_, nullptr);
}

void LinuxPlatform::read_mount_table(const std::string& file) {
    drive_roots_.push_back("/");
    std::FILE* f = std::fopen(file.c_str(), "re");
    if (!f) return;
    std::unordered_set<std::string> counted{"/"};
    char* line = nullptr;
    std::size_t capacity = 0;
    while (getline(&line, &capacity, f) > 0) {
        std::vector<std::string> fields = mount_fields(line);
        if (fields.size() < 2 || fields[1].empty() || fields[1][0] != '/') continue;
        std::string point = fields[1];
        while (point.size() > 1 && point.back() == '/') point.pop_back();
        if (point == "/") continue;
        mount_points_.insert(point);
        mount_parents_.insert(parent_of(point));
        // Mount points of every kind are noted above to keep the walk out of them, but only a
        // /dev/ source can become a drive. That test comes first, so another kind of mount at the
        // same point does not use up its place in counted.
        if (fields[0].compare(0, 5, "/dev/") != 0 || !counted.insert(point).second) continue;
        // Files can be mount points too; only a directory can be a drive.
        struct stat st;
        if (stat(real_path(point).c_str(), &st) == 0 && S_ISDIR(st.st_mode)) drive_roots_.push_back(point);
    }
    std::free(line);
    std::fclose(f);
}

std::string LinuxPlatform::real_path(const std::string& path) const {
    if (root_.empty()) return path;
    return path == "/" ? root_ + "/" : root_ + path;
}

void LinuxPlatform::poll_break() {
    if (!break_pressed || !break_handler_ || in_break_handler_) return;
    // Cleared before the handler runs, so a press during it is kept for a later call.
    break_pressed = 0;
    // Resets the flag even when the handler leaves by an exception, as Hobbin's does. While set,
    // the flag keeps service calls made by the handler from calling it again.
    struct reset {
        bool& flag;
        ~reset() { flag = false; }
    } guard{in_break_handler_};
    in_break_handler_ = true;
    break_handler_();
}

void LinuxPlatform::drive_failed() {
    if (drive_error_handler_) drive_error_handler_();
}

void LinuxPlatform::drop_cached_fd() {
    if (cached_fd_ >= 0) close(cached_fd_);
    cached_fd_ = -1;
}

int LinuxPlatform::current_drive() {
    poll_break();
    int drive = 0;
    std::size_t best = 0;
    for (std::size_t i = 0; i < drive_roots_.size(); ++i) {
        const std::string& root = drive_roots_[i];
        // The longest mount point wins: with C: at / and D: at /home, /home/u lies in both and
        // gives 4, while /homes lies only in the first and gives 3. An empty path_ lies in none
        // and gives 0.
        if (contains(root, path_) && (drive == 0 || root.size() > best)) {
            drive = static_cast<int>(i) + 3;
            best = root.size();
        }
    }
    return drive;
}

void LinuxPlatform::select_drive(int drive) {
    int current = current_drive();
    if (drive < 3 || static_cast<std::size_t>(drive - 3) >= drive_roots_.size() || drive == current) return;
    // Copied because enter_absolute overwrites path_, and stored only after success, since a
    // failed switch stays on the old drive.
    std::string left = path_;
    if (enter_absolute(drive_dirs_[drive - 3]) != 0) {
        drive_failed();
        return;
    }
    if (current != 0) drive_dirs_[current - 3] = left;
}

const std::string& LinuxPlatform::current_dir() {
    poll_break();
    return path_;
}

// Enters a full path without following a symbolic link on the way, and
// without the system's limit on the length of a path.
int LinuxPlatform::enter_absolute(const std::string& path) {
    std::string real = real_path(path);
    int fd;
    // PATH_MAX includes the closing zero byte. A longer path is opened part by part, each relative
    // to the one before.
    if (real.size() < PATH_MAX) {
        fd = open(real.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    } else {
        fd = open("/", O_PATH | O_DIRECTORY | O_CLOEXEC);
        std::size_t pos = 0;
        while (fd >= 0 && pos < real.size()) {
            std::size_t end = real.find('/', pos);
            if (end == std::string::npos) end = real.size();
            if (end > pos) {
                std::string part = real.substr(pos, end - pos);
                int next = openat(fd, part.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
                // close may change errno, and the error of openat is the one to return.
                int saved = errno;
                close(fd);
                fd = next;
                errno = saved;
            }
            pos = end + 1;
        }
    }
    if (fd < 0) return errno;
    struct stat st;
    if (fstat(fd, &st) != 0 || fchdir(fd) != 0) {
        int err = errno;
        close(fd);
        return err;
    }
    close(fd);
    drop_cached_fd();
    path_ = path;
    while (path_.size() > 1 && path_.back() == '/') path_.pop_back();
    current_id_ = {st.st_dev, st.st_ino};
    // The recorded parents do not belong to the new place; go_up compares nothing until a
    // directory is entered by name again.
    parent_ids_.clear();
    return 0;
}

// Back to the parent; it must be the directory the walk came from.
int LinuxPlatform::go_up() {
    drop_cached_fd();
    struct stat st;
    if (chdir("..") != 0 || stat(".", &st) != 0) return errno;
    identity id{st.st_dev, st.st_ino};
    if (!parent_ids_.empty()) {
        // A directory moved elsewhere during the walk has another parent. ESTALE makes search_tree
        // stop instead of looking for one directory's names inside another.
        if (id != parent_ids_.back()) return ESTALE;
        parent_ids_.pop_back();
    }
    current_id_ = id;
    path_ = parent_of(path_);
    return 0;
}

int LinuxPlatform::change_dir(const std::string& path) {
    poll_break();
    if (path == "..") return go_up();
    if (!path.empty() && path[0] == '/') return enter_absolute(path);
    // Only a single name is taken, so path_ and parent_ids_ grow by one step together.
    if (path.empty() || path.find('/') != std::string::npos) return EINVAL;

    // Opened for reading: the listing that follows uses the same descriptor.
    int fd = open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) return errno;
    struct stat st;
    if (fstat(fd, &st) != 0 || fchdir(fd) != 0) {
        int err = errno;
        close(fd);
        return err;
    }
    drop_cached_fd();
    // Held here until read_directory takes it or drop_cached_fd closes it.
    cached_fd_ = fd;
    parent_ids_.push_back(current_id_);
    current_id_ = {st.st_dev, st.st_ino};
    if (path_.empty() || path_.back() != '/') path_ += '/';
    path_ += path;
    return 0;
}

int LinuxPlatform::change_to_root() {
    int drive = current_drive();
    int err = enter_absolute(drive ? drive_roots_[drive - 3] : "/");
    // The failure goes both to the handler, which probe_drive relies on, and to the caller, which
    // run checks.
    if (err != 0) drive_failed();
    return err;
}

int LinuxPlatform::read_directory(std::vector<DirEntry>& entries) {
    poll_break();
    entries.clear();
    int fd = cached_fd_;
    // Taken over and closed below. A second listing opens the directory anew, because this
    // descriptor will have been read to its end.
    cached_fd_ = -1;
    if (fd < 0) fd = open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return errno;

    bool mounts_here = mount_parents_.count(path_) != 0;
    buffer_.resize(1 << 16);
    int err = 0;
    for (;;) {
        ssize_t got = getdents64(fd, buffer_.data(), buffer_.size());
        if (got <= 0) {
            if (got < 0) err = errno;
            break;
        }
        for (ssize_t pos = 0; pos < got;) {
            const auto* d = reinterpret_cast<const struct dirent64*>(buffer_.data() + pos);
            pos += d->d_reclen;
            if (is_dot_or_dotdot(d->d_name)) continue;
            DirEntry& e = entries.emplace_back();
            e.name = d->d_name;
            if (d->d_type == DT_DIR) {
                e.is_dir = true;
            } else if (d->d_type == DT_UNKNOWN) {
                struct stat st;
                // Some filesystems do not report a type, so the entry itself is looked up; a link
                // to a directory still does not count as one.
                e.is_dir = fstatat(fd, d->d_name, &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISDIR(st.st_mode);
            }
            if (e.is_dir && mounts_here) e.other_drive = mount_points_.count(join(path_, d->d_name)) != 0;
        }
    }
    close(fd);
    return err;
}

bool LinuxPlatform::entry_details(const DirEntry& entry, EntryDetails& details) {
    poll_break();
    struct stat st;
    // The name is relative, so the directory it was listed in must still be current. A symbolic
    // link is described itself, not its target.
    if (fstatat(AT_FDCWD, entry.name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) return false;
    // Directories have no size of their own in a listing.
    details.size = S_ISDIR(st.st_mode) ? 0 : static_cast<std::uint64_t>(st.st_size);
    struct tm tm {};
    time_t t = st.st_mtime;
    localtime_r(&t, &tm);
    // tm_year counts from 1900 and tm_mon from 0, so 87 and 0 mean January 1987.
    details.year = tm.tm_year + 1900;
    details.month = tm.tm_mon + 1;
    details.day = tm.tm_mday;
    details.hour = tm.tm_hour;
    details.minute = tm.tm_min;
    return true;
}

void LinuxPlatform::catch_break(std::function<void()> handler) {
    break_handler_ = std::move(handler);
    struct sigaction action {};
    action.sa_handler = on_sigint;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    break_pressed = 0;
    // Only the first change saves the old action. A later one would save the action set here, and
    // the destructor would put that back.
    sigaction(SIGINT, &action, (break_caught_ || break_ignored_) ? nullptr : &saved_action_);
    break_caught_ = true;
}

void LinuxPlatform::release_break() {
    break_handler_ = nullptr;
    struct sigaction action {};
    action.sa_handler = SIG_IGN;
    sigemptyset(&action.sa_mask);
    sigaction(SIGINT, &action, (break_caught_ || break_ignored_) ? nullptr : &saved_action_);
    break_ignored_ = true;
}

void LinuxPlatform::catch_drive_error(std::function<void()> handler) { drive_error_handler_ = std::move(handler); }

} // namespace search
