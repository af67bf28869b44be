#include "trace/control_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace romtrace {

std::string_view without_line_end(std::string_view line) {
    if (!line.empty() && line.back() == '\n') line.remove_suffix(1);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    return line;
}

ControlText split_control_text(std::string_view text, std::string_view marker) {
    ControlText control;
    size_t at = 0;
    bool first = true;
    while (at < text.size()) {
        size_t nl = text.find('\n', at);
        size_t stop = nl == std::string_view::npos ? text.size() : nl + 1;
        std::string_view line = text.substr(at, stop - at);
        at = stop;
        if (first && line.size() >= 2 && line.ends_with("\r\n")) control.line_end = "\r\n";
        first = false;
        if (without_line_end(line) == marker) {
            control.had_marker = true;
            break;
        }
        control.user_lines.emplace_back(line);
    }
    return control;
}

std::string compose_control_text(const ControlText& control, std::string_view marker,
                                 const std::vector<std::string>& traced) {
    std::string text;
    for (const std::string& line : control.user_lines) text += line;
    if (!text.empty() && text.back() != '\n') text += control.line_end;
    text += marker;
    text += control.line_end;
    for (const std::string& line : traced) {
        text += line;
        text += control.line_end;
    }
    return text;
}

namespace {

bool write_all(int fd, const std::string& contents) {
    size_t done = 0;
    while (done < contents.size()) {
        ssize_t n = ::write(fd, contents.data() + done, contents.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        done += static_cast<size_t>(n);
    }
    return true;
}

mode_t default_mode() {
    const mode_t mask = ::umask(0);
    ::umask(mask);
    return 0666 & ~mask;
}

} // namespace

bool replace_file(const std::string& path, const std::string& contents, std::string& error) {
    // Through a symbolic link the file it names is replaced, not the link.
    std::string target = path;
    struct stat st {};
    if (::lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode)) {
        char resolved[PATH_MAX];
        if (::realpath(path.c_str(), resolved)) target = resolved;
    }
    mode_t mode = default_mode();
    if (::stat(target.c_str(), &st) == 0) mode = st.st_mode & 07777;

    const size_t slash = target.rfind('/');
    const std::string folder = slash == std::string::npos ? "." : target.substr(0, slash + 1);
    const std::string name = slash == std::string::npos ? target : target.substr(slash + 1);
    std::string temp = (slash == std::string::npos ? std::string() : folder) + "." + name + ".XXXXXX";
    int fd = ::mkstemp(temp.data());
    if (fd < 0) {
        error = std::strerror(errno);
        return false;
    }
    bool ok = ::fchmod(fd, mode) == 0 && write_all(fd, contents) && ::fsync(fd) == 0;
    int saved = errno;
    if (::close(fd) != 0 && ok) {
        ok = false;
        saved = errno;
    }
    if (ok && ::rename(temp.c_str(), target.c_str()) != 0) {
        ok = false;
        saved = errno;
    }
    if (!ok) {
        ::unlink(temp.c_str());
        error = std::strerror(saved);
    }
    return ok;
}

} // namespace romtrace
