/*
 * Gathers the program's output in captured_ through print. With a stream attached, the text is
 * written out once 64 KiB have gathered, on flush and on destruction; without one it stays in
 * captured_.
 */
#include "frame/console.h"

#include <cstdarg>

#include "frame/text.h"

namespace frame {

namespace {
constexpr size_t kDrainAt = 1 << 16;
}

Console::~Console() { flush(); }

void Console::print(std::string_view text) {
    captured_.append(text);
    if (stream_ && captured_.size() >= kDrainAt) flush();
}

void Console::print_char(char c) { print(std::string_view(&c, 1)); }

// Fills the digits from the right and keeps the low 16 bits: 0x12345 prints as 2345.
void Console::print_hex4(unsigned value) {
    static const char digits[] = "0123456789abcdef";
    char buf[4];
    for (int k = 3; k >= 0; --k) {
        buf[k] = digits[value & 0xF];
        value >>= 4;
    }
    print(std::string_view(buf, 4));
}

void Console::printf(const char* fmt, ...) {
    va_list ap;
    va_start(ap, fmt);
    // The first vsnprintf uses up ap, so formatting again into the larger buffer needs its own
    // copy.
    va_list copy;
    va_copy(copy, ap);
    char small[256];
    int n = std::vsnprintf(small, sizeof small, fmt, ap);
    va_end(ap);
    if (n < 0) {
        va_end(copy);
        return;
    }
    if (static_cast<size_t>(n) < sizeof small) {
        print(std::string_view(small, static_cast<size_t>(n)));
    } else {
        std::string big(static_cast<size_t>(n) + 1, '\0');
        std::vsnprintf(big.data(), big.size(), fmt, copy);
        big.resize(static_cast<size_t>(n));
        print(big);
    }
    va_end(copy);
}

void Console::flush() {
    if (!stream_) return;
    if (!captured_.empty()) std::fwrite(captured_.data(), 1, captured_.size(), stream_);
    captured_.clear();
    std::fflush(stream_);
}

} // namespace frame
