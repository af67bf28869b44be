/*
 * Holds the program bytes and a flag for each address in two arrays of equal size; load() zeroes
 * the flags of the bytes it stores, and clear() restores 0xFF and FLAG_EMPTY.
 */
#include "frame/images.h"

#include <algorithm>
#include <cstring>

namespace frame {

Images::Images(uint32_t size)
    : size_(size == 0 || size > 0x10000 ? 0x10000 : size),
      program_(size_, 0xFF),
      flags_(size_, FLAG_EMPTY) {}

void Images::load(uint32_t addr, const char* bytes, size_t n) {
    if (addr >= size_) return;
    // Bytes that would pass the end of the image are cut off, not wrapped to 0.
    n = std::min<size_t>(n, size_ - addr);
    std::memcpy(program_.data() + addr, bytes, n);
    std::memset(flags_.data() + addr, 0x00, n);
}

void Images::clear() {
    std::fill(program_.begin(), program_.end(), 0xFF);
    std::fill(flags_.begin(), flags_.end(), FLAG_EMPTY);
}

} // namespace frame
