/*
 * Gives run_filter a converter that keeps its comment flag between calls, so a comment split
 * across two blocks keeps its case.
 */
#include "filters/wendle.h"

#include "filter_run.h"

namespace filters {

void convert_source_case(wendle_state& state, char* block, std::size_t size) {
    bool in_comment = state.in_comment;
    for (std::size_t i = 0; i < size; ++i) {
        const char c = block[i];
        if (c == '\n') {
            in_comment = false;
        } else if (!in_comment) {
            // Only ASCII a to z change. Quotes are not recognised: text in them is converted, and
            // a ';' there starts a comment.
            if (c >= 'a' && c <= 'z') block[i] = static_cast<char>(c - 'a' + 'A');
            else if (c == ';') in_comment = true;
        }
    }
    state.in_comment = in_comment;
}

int run_wendle(std::span<const char* const> args, std::ostream& console, std::size_t block_size) {
    const filter_run run{"wendle", console, block_size};
    wendle_state state;
    return run_filter(run, args, [&state](char* block, std::size_t size) {
        convert_source_case(state, block, size);
        return size;
    });
}

} // namespace filters
