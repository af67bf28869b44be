// wendle: copies assembler source and turns each line into capitals up to
// its first semicolon, so comments keep their case.
#pragma once

#include <cstddef>
#include <ostream>
#include <span>

namespace filters {

// Where the converter stands in the current line; carried across blocks so
// that lines of any length are converted whole.
struct wendle_state {
    bool in_comment = false; // a ';' has been seen since the last line feed
};

// Converts the block in place; its length does not change.
void convert_source_case(wendle_state& state, char* block, std::size_t size);

int run_wendle(std::span<const char* const> args, std::ostream& console, std::size_t block_size = std::size_t{1} << 17);

} // namespace filters
