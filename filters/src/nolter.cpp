/*
 * Compacts each block in place and hands the shorter length to run_filter; nothing is carried
 * between blocks, since each byte is judged alone.
 */
#include "filters/nolter.h"

#include <cstring>

#include "filter_run.h"

namespace filters {

std::size_t strip_carriage_returns(char* block, std::size_t size) {
    char* const end = block + size;
    char* cr = static_cast<char*>(std::memchr(block, '\r', size));
    if (cr == nullptr) return size;
    char* dst = cr;
    // Move each stretch between two carriage returns down over the gap.
    while (cr != end) {
        char* from = cr + 1;
        char* next = static_cast<char*>(std::memchr(from, '\r', end - from));
        if (next == nullptr) next = end;
        // Zero when two returns are adjacent: "a\r\rb" first moves nothing, then b to index 1, and
        // 2 is returned.
        const std::size_t len = next - from;
        std::memmove(dst, from, len);
        dst += len;
        cr = next;
    }
    return dst - block;
}

int run_nolter(std::span<const char* const> args, std::ostream& console, std::size_t block_size) {
    const filter_run run{"nolter", console, block_size};
    return run_filter(run, args, strip_carriage_returns);
}

} // namespace filters
