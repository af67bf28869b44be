// nolter: copies a file and drops every carriage-return byte.
#pragma once

#include <cstddef>
#include <ostream>
#include <span>

namespace filters {

// Removes every 0x0D byte from the block in place; returns the new length.
std::size_t strip_carriage_returns(char* block, std::size_t size);

int run_nolter(std::span<const char* const> args, std::ostream& console, std::size_t block_size = std::size_t{1} << 17);

} // namespace filters
