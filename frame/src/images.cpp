#include "frame/images.h"

#include <algorithm>

namespace frame {

Images::Images(uint32_t size)
    : size_(size == 0 || size > 0x10000 ? 0x10000 : size), program_(size_, 0xFF), flags_(size_, FLAG_EMPTY) {}

void Images::clear() {
    std::fill(program_.begin(), program_.end(), 0xFF);
    std::fill(flags_.begin(), flags_.end(), FLAG_EMPTY);
}

} // namespace frame
