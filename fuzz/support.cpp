/*
 * Provides a scratch directory, whole-file reads and writes, and two ways of cutting fuzzed bytes
 * into tool input. The directory is created on the first call of scratch_dir() and the same path
 * comes back afterwards, so files persist from one iteration to the next until they are replaced
 * or removed. Failures to create or write end in fail(), which aborts; read_file instead returns
 * an empty text when it cannot open the file.
 */
#include "support.h"

#include <filesystem>
#include <system_error>

namespace fuzz {

namespace fs = std::filesystem;

namespace {

std::string make_scratch_dir() {
    std::error_code ec;
    fs::path base = fs::is_directory("/dev/shm", ec) ? fs::path("/dev/shm") : fs::temp_directory_path();
    std::string tmpl = (base / "romtools-fuzz.XXXXXX").string();
    // mkdtemp replaces the six X in the string's own buffer, so tmpl holds the real path
    // afterwards.
    if (!mkdtemp(tmpl.data())) fail("cannot create the scratch directory", tmpl);
    // The atexit handler cannot capture a local, hence the static copy. It is constructed before
    // the handler is registered, so it is destroyed only after the handler has run.
    static const std::string removed_at_exit = tmpl;
    std::atexit([] {
        std::error_code ignored;
        fs::remove_all(removed_at_exit, ignored);
    });
    return tmpl;
}

} // namespace

const std::string& scratch_dir() {
    static const std::string dir = make_scratch_dir();
    return dir;
}

void remove_file(const std::string& path) { std::remove(path.c_str()); }

void write_file(const std::string& path, std::string_view bytes) {
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) fail("cannot create", path);
    // An empty view may hold a null pointer, so fwrite is skipped for it and the file is left with
    // length zero.
    if (!bytes.empty() && std::fwrite(bytes.data(), 1, bytes.size(), f) != bytes.size()) fail("cannot write", path);
    if (std::fclose(f) != 0) fail("cannot close", path);
}

std::string read_file(const std::string& path) {
    std::string text;
    std::FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) return text;
    char buf[8192];
    std::size_t got;
    while ((got = std::fread(buf, 1, sizeof buf, f)) > 0) text.append(buf, got);
    std::fclose(f);
    return text;
}

void fail(const char* what, std::string_view detail) {
    std::fprintf(stderr, "\n*** fuzz target: %s", what);
    // A string_view need not end in NUL; the precision limits the print to its length.
    if (!detail.empty()) std::fprintf(stderr, ": %.*s", static_cast<int>(detail.size()), detail.data());
    std::fprintf(stderr, "\n");
    std::abort();
}

// With all bits known, the bytes 09 12 34 give "d" and "x1234", and the file starts at the fourth
// byte. With fewer than three bytes the x bit is ignored and the file starts at the second. The
// file view points into data, which must outlive it.
LoaderInput split_loader_input(const uint8_t* data, std::size_t size, unsigned known) {
    LoaderInput in;
    if (size == 0) return in;
    const unsigned bits = data[0] & known;
    std::size_t used = 1;
    if (bits & OPT_D) in.options.push_back("d");
    if (bits & OPT_A) in.options.push_back("a");
    if (bits & OPT_S) in.options.push_back("s");
    if (bits & OPT_1) in.options.push_back("1");
    if ((bits & OPT_X) && size >= 3) {
        char text[8];
        std::snprintf(text, sizeof text, "x%02x%02x", data[1], data[2]);
        in.options.push_back(text);
        used = 3;
    }
    in.file = std::string_view(reinterpret_cast<const char*>(data) + used, size - used);
    return in;
}

// Empty input gives no arguments, but a trailing NUL gives an empty last one: "a\0b\0" becomes
// "a", "b" and "".
std::vector<std::string> split_arguments(const uint8_t* data, std::size_t size) {
    std::vector<std::string> args;
    if (size == 0) return args;
    std::string_view rest(reinterpret_cast<const char*>(data), size);
    for (;;) {
        const std::size_t cut = rest.find('\0');
        args.emplace_back(rest.substr(0, cut));
        if (cut == std::string_view::npos) break;
        rest.remove_prefix(cut + 1);
    }
    return args;
}

bool leaves_scratch(const std::string& arg) { return arg.find("..") != std::string::npos; }

bool ends_with(std::string_view text, std::string_view tail) {
    return text.size() >= tail.size() && text.substr(text.size() - tail.size()) == tail;
}

} // namespace fuzz
