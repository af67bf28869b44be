#include "trace/control_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "files/replacing_file.h"

namespace romtrace {

std::string_view without_line_end(std::string_view line) {
    if (!line.empty() && line.back() == '\n') line.remove_suffix(1);
    // Runs after the newline is gone, so "A\r\n" and "A\r" both give "A"; at most one of each is
    // removed.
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
        // A first line that ends in CR alone at the end of the file is one of CR LF
        // lines: written back, it gets the LF it lacks.
        if (first && (line.ends_with("\r\n") || (nl == std::string_view::npos && line.ends_with('\r'))))
            control.line_end = "\r\n";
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
    size_t length = marker.size() + 2 * control.line_end.size() + 1;
    for (const std::string& line : control.user_lines) length += line.size();
    for (const std::string& line : traced) length += line.size() + control.line_end.size();
    std::string text;
    text.reserve(length);
    for (const std::string& line : control.user_lines) text += line;
    // The last line gets a line end in the file's style; a CR it ends with is the
    // first half of one.
    if (!text.empty() && text.back() != '\n')
        text += text.back() == '\r' && control.line_end == "\r\n" ? "\n" : control.line_end;
    text += marker;
    text += control.line_end;
    for (const std::string& line : traced) {
        text += line;
        text += control.line_end;
    }
    return text;
}

namespace {

// What a file that is not a regular one is, for the message that refuses it.
const char* kind_of(mode_t mode) {
    if (S_ISDIR(mode)) return "a folder";
    if (S_ISFIFO(mode)) return "a named pipe";
    if (S_ISCHR(mode) || S_ISBLK(mode)) return "a device";
    if (S_ISSOCK(mode)) return "a socket";
    return nullptr;
}

std::string not_regular(const std::string& shown, mode_t mode) {
    const char* kind = kind_of(mode);
    return kind ? shown + " is " + kind + ", not a regular file" : shown + " is not a regular file";
}

} // namespace

ControlRead read_control_file(const std::string& path, const std::string& shown, std::string& text,
                              std::string& error) {
    // Looked at before it is opened: opening a pipe waits for a writer, and a
    // device may act on being opened.
    struct stat st {};
    // stat follows links, so a link whose target is gone counts as Missing.
    if (::stat(path.c_str(), &st) != 0) {
        if (errno == ENOENT) return ControlRead::Missing;
        error = "cannot read " + shown + ": " + std::strerror(errno);
        return ControlRead::Failed;
    }
    if (!S_ISREG(st.st_mode)) {
        error = not_regular(shown, st.st_mode);
        return ControlRead::Failed;
    }
    // Without waiting, and checked again: the name may have changed meanwhile.
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        error = "cannot read " + shown + ": " + std::strerror(errno);
        return ControlRead::Failed;
    }
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        error = not_regular(shown, st.st_mode);
        ::close(fd);
        return ControlRead::Failed;
    }
    // Cleared only once the file is open: earlier failures leave the caller's text alone, while a
    // failed read can leave part of the file in it.
    text.clear();
    char buf[1 << 16];
    for (;;) {
        const ssize_t n = ::read(fd, buf, sizeof buf);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            error = "cannot read " + shown + ": " + std::strerror(errno);
            ::close(fd);
            return ControlRead::Failed;
        }
        if (n == 0) break;
        text.append(buf, static_cast<size_t>(n));
    }
    ::close(fd);
    return ControlRead::Read;
}

bool write_control_file(const std::string& path, const std::string& contents, std::string& error) {
    files::ReplacingFile file;
    // Zeroed before each step so that a failure that sets no errno gets the fallback wording, not
    // a stale reason.
    errno = 0;
    if (!file.open(path)) {
        error = errno ? std::strerror(errno) : "it cannot be created";
        return false;
    }
    errno = 0;
    if (std::fwrite(contents.data(), 1, contents.size(), file.get()) != contents.size()) {
        // The message is taken before discard, which could change errno.
        error = errno ? std::strerror(errno) : "it cannot be written";
        file.discard();
        return false;
    }
    errno = 0;
    if (!file.commit()) {
        error = errno ? std::strerror(errno) : "it cannot be completed";
        return false;
    }
    return true;
}

} // namespace romtrace
