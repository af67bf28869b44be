#include "filter_run.h"

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <system_error>
#include <vector>

namespace filters {
namespace {

namespace fs = std::filesystem;

struct file_closer {
    void operator()(std::FILE* f) const { std::fclose(f); }
};
using file_ptr = std::unique_ptr<std::FILE, file_closer>;

// If `output` is another name for the regular file `input` (same device and
// inode), returns the path the finished copy must replace: the file itself,
// with symbolic links resolved. Returns an empty path otherwise.
fs::path same_file_target(const char* input, const char* output) {
    std::error_code ec;
    if (!fs::equivalent(input, output, ec) || ec) return {};
    if (!fs::is_regular_file(output, ec)) return {};
    fs::path target = fs::canonical(output, ec);
    return ec ? fs::path(output) : target;
}

// Creates a fresh file beside `target`, so that a rename onto it stays in
// one directory. The exclusive open never takes over an existing file.
file_ptr create_temp_beside(const fs::path& target, fs::path& temp) {
    auto seed = static_cast<unsigned long>(std::chrono::steady_clock::now().time_since_epoch().count());
    for (unsigned attempt = 0; attempt < 100; ++attempt) {
        char suffix[40];
        std::snprintf(suffix, sizeof suffix, ".%08lx.tmp", (seed + attempt * 2654435761UL) & 0xFFFFFFFFUL);
        temp = target;
        temp.replace_filename("." + target.filename().string() + suffix);
        errno = 0;
        if (std::FILE* f = std::fopen(temp.c_str(), "wbx")) return file_ptr(f);
        if (errno != EEXIST) break;
    }
    temp.clear();
    return nullptr;
}

} // namespace

int run_filter(const filter_run& run, std::span<const char* const> args, const block_converter& convert) {
    if (args.size() < 3) {
        run.console << "\nUsage: " << run.tool << " file.in file.out\n";
        return 1;
    }
    const char* in_name = args[1];
    const char* out_name = args[2];

    file_ptr in(std::fopen(in_name, "rb"));
    if (!in) {
        run.console << "Can't open '" << in_name << "'\n";
        return 1;
    }

    // The first block is read before the output exists, so an input that
    // opens but cannot be read (a directory, say) leaves nothing behind.
    std::vector<char> block(run.block_size > 0 ? run.block_size : 1);
    std::size_t got = std::fread(block.data(), 1, block.size(), in.get());
    if (std::ferror(in.get())) {
        run.console << "Can't read '" << in_name << "'\n";
        return 1;
    }

    // Writing straight over the input would destroy it: the copy goes to a
    // new file that replaces the input only once it is complete.
    const fs::path target = same_file_target(in_name, out_name);
    fs::path temp;
    file_ptr out = target.empty() ? file_ptr(std::fopen(out_name, "wb")) : create_temp_beside(target, temp);
    if (!out) {
        run.console << "Can't open '" << out_name << "'\n";
        return 1;
    }

    if (!temp.empty()) {
        // The copy takes the input's permissions before it holds any data.
        std::error_code ec;
        const fs::perms mode = fs::status(target, ec).permissions();
        if (!ec) fs::permissions(temp, mode, ec);
    }

    auto fail = [&](const char* what, const char* name) {
        run.console << what << name << "'\n";
        out.reset();
        if (!temp.empty()) {
            std::error_code ec;
            fs::remove(temp, ec);
        }
        return 1;
    };

    for (;;) {
        const std::size_t n = convert(block.data(), got);
        if (n > 0 && std::fwrite(block.data(), 1, n, out.get()) != n) return fail("Can't write '", out_name);
        if (got < block.size()) break; // end of file
        got = std::fread(block.data(), 1, block.size(), in.get());
        if (std::ferror(in.get())) return fail("Can't read '", in_name);
    }

    if (std::fflush(out.get()) != 0 || std::ferror(out.get())) return fail("Can't write '", out_name);
    if (std::fclose(out.release()) != 0) return fail("Can't write '", out_name);

    if (!temp.empty()) {
        std::error_code ec;
        fs::rename(temp, target, ec);
        if (ec) return fail("Can't write '", out_name);
    }
    return 0;
}

} // namespace filters
