/*
 * Formats printf-style arguments into a string by measuring first, then writing.
 */
#include "frame/text.h"

#include <cstdarg>
#include <cstdio>

namespace frame {

std::string strprintf(const char* fmt, ...) {
    va_list ap;
    va_start(ap, fmt);
    va_list copy;
    // Measuring consumes ap, so writing needs its own copy.
    va_copy(copy, ap);
    int n = std::vsnprintf(nullptr, 0, fmt, ap);
    va_end(ap);
    std::string out;
    if (n > 0) {
        // One extra byte holds the terminator, trimmed afterwards.
        out.resize(static_cast<size_t>(n) + 1);
        std::vsnprintf(out.data(), out.size(), fmt, copy);
        out.resize(static_cast<size_t>(n));
    }
    va_end(copy);
    return out;
}

} // namespace frame
