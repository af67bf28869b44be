#include "files/replacing_file.h"

#include <cerrno>
#include <chrono>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace files {
namespace {

// Symbolic links followed before giving up, as the kernel does.
constexpr int kMaxLinks = 40;
// Bytes of the final name kept in the temporary one: with the dot and the
// suffix it stays within the 255 bytes a file name may have.
constexpr size_t kNameKept = 200;

// The folder part of path with its slash ("" for a bare name).
std::string folder_of(const std::string& path) {
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

// The target of the symbolic link path, taken relative to the link's folder.
bool follow_link(std::string& path) {
    std::vector<char> buf(256);
    for (;;) {
        const ssize_t n = readlink(path.c_str(), buf.data(), buf.size());
        if (n < 0) return false;
        if (static_cast<size_t>(n) < buf.size()) {
            std::string target(buf.data(), static_cast<size_t>(n));
            path = !target.empty() && target[0] == '/' ? target : folder_of(path) + target;
            return true;
        }
        buf.resize(buf.size() * 2);
    }
}

// Creates a new file beside target with a name no other file has: the
// exclusive open never takes over a file that is already there.
std::FILE* create_beside(const std::string& target, std::string& temp) {
    const std::string folder = folder_of(target);
    const std::string name = target.substr(folder.size(), kNameKept);
    auto seed = static_cast<unsigned long>(std::chrono::steady_clock::now().time_since_epoch().count()) ^
                (static_cast<unsigned long>(getpid()) << 20);
    for (int attempt = 0; attempt < 100; ++attempt) {
        char suffix[24];
        std::snprintf(suffix, sizeof suffix, ".%08lx.tmp", seed & 0xFFFFFFFFUL);
        seed = seed * 6364136223846793005UL + 1442695040888963407UL;
        temp = folder + "." + name + suffix;
        errno = 0;
        if (std::FILE* f = std::fopen(temp.c_str(), "wbx")) return f;
        if (errno != EEXIST) break;
    }
    temp.clear();
    return nullptr;
}

} // namespace

bool ReplacingFile::open(const std::string& path) {
    discard();
    std::string target = path;
    struct stat st;
    bool exists = lstat(target.c_str(), &st) == 0;
    for (int links = 0; exists && S_ISLNK(st.st_mode); ++links) {
        if (links == kMaxLinks || !follow_link(target)) return false;
        exists = lstat(target.c_str(), &st) == 0;
    }

    if (exists && !S_ISREG(st.st_mode)) {
        // A device, a pipe (or a folder, which fails): renaming over it would remove it.
        file_ = std::fopen(path.c_str(), "wb");
        return file_ != nullptr;
    }
    // A file the user may not write stays refused, as with a plain open.
    if (exists && faccessat(AT_FDCWD, target.c_str(), W_OK, AT_EACCESS) != 0) return false;

    file_ = create_beside(target, temp_);
    if (!file_) return false;
    target_ = target;
    if (exists) {
        // The new file takes the old one's owner and permissions before it
        // holds any data. Where either cannot be given (a file system without
        // them, an owner only root may set) the file keeps what it was created with.
        const int fd = fileno(file_);
        if (st.st_uid != geteuid() || st.st_gid != getegid()) {
            // Only root gives a file away; a member of the group may give it that.
            int changed = fchown(fd, st.st_uid, st.st_gid);
            if (changed != 0) changed = fchown(fd, static_cast<uid_t>(-1), st.st_gid);
            (void)changed;
        }
        fchmod(fd, st.st_mode & 07777);
    }
    return true;
}

bool ReplacingFile::commit() {
    if (!file_) return false;
    bool ok = std::fflush(file_) == 0 && !std::ferror(file_);
    // Data on the disk before the name moves: after a crash the name holds
    // either the old file or the whole new one.
    if (ok && !temp_.empty() && fsync(fileno(file_)) != 0) ok = false;
    if (std::fclose(file_) != 0) ok = false;
    file_ = nullptr;
    if (ok && !temp_.empty() && std::rename(temp_.c_str(), target_.c_str()) != 0) ok = false;
    if (!ok && !temp_.empty()) std::remove(temp_.c_str());
    temp_.clear();
    target_.clear();
    return ok;
}

void ReplacingFile::discard() {
    if (file_) std::fclose(file_);
    file_ = nullptr;
    if (!temp_.empty()) std::remove(temp_.c_str());
    temp_.clear();
    target_.clear();
}

} // namespace files
