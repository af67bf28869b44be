// wendle's line handling: a whole run over a file of fuzzed bytes, read in
// blocks of a fuzzed size, checked against a line-by-line conversion.
#include <cstddef>
#include <cstdint>
#include <sstream>
#include <string>
#include <string_view>

#include "filters/wendle.h"
#include "support.h"

namespace {

// Capitals up to the first ';' of every line; the rest as it was.
std::string expected_copy(std::string_view in) {
    std::string out(in);
    bool comment = false;
    for (char& c : out) {
        if (c == '\n') comment = false;
        else if (c == ';') comment = true;
        else if (!comment && c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    }
    return out;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    // The first byte picks the block size, so that lines and semicolons
    // fall on every side of a block boundary.
    const std::size_t block_size = std::size_t{1} + data[0];
    const std::string_view text(reinterpret_cast<const char*>(data + 1), size - 1);

    static const std::string in = fuzz::scratch_dir() + "/in.asm";
    static const std::string out = fuzz::scratch_dir() + "/out.asm";
    fuzz::write_file(in, text);
    fuzz::remove_file(out);

    std::ostringstream console;
    const char* args[] = {"wendle", in.c_str(), out.c_str()};
    const int code = filters::run_wendle(args, console, block_size);
    if (code != 0) fuzz::fail("wendle failed", console.str());
    if (!console.str().empty()) fuzz::fail("wendle printed", console.str());
    if (fuzz::read_file(out) != expected_copy(text)) fuzz::fail("copy differs from the line-by-line conversion");
    return 0;
}
