// Shared driver of the text filters: argument check, opening, the block
// loop, the safe in-place replacement and the console messages.
#pragma once

#include <cstddef>
#include <functional>
#include <ostream>
#include <span>

namespace filters {

// Converts a block in place and returns its new length (never longer).
// Any state a filter keeps between blocks lives in the callable.
using block_converter = std::function<std::size_t(char* block, std::size_t size)>;

// One run of a filter tool.
struct filter_run {
    const char* tool;      // program name, used in the usage text
    std::ostream& console; // where messages go
    std::size_t block_size = std::size_t{1} << 17;
};

// Runs a filter over the command line `args` (args[0] is the program name)
// and returns the exit code: 0 after a complete copy, 1 otherwise.
int run_filter(const filter_run& run, std::span<const char* const> args, const block_converter& convert);

} // namespace filters
