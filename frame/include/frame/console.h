// Console output of a run: standard output for the tools, a string in tests.
#pragma once
#include <cstdio>
#include <string>
#include <string_view>

namespace frame {

class Console {
public:
    // Writes to the given stream (buffered by stdio).
    explicit Console(std::FILE* stream) : stream_(stream) {}
    // Captures everything in memory.
    Console() = default;

    void print(std::string_view text);
    void print_char(char c);
    // "%04x"-style progress figure and other small numbers.
    void print_hex4(unsigned value);
    void flush();

    const std::string& captured() const { return captured_; }

private:
    std::FILE* stream_ = nullptr;
    std::string captured_;
};

// Ends a run at once with an exit code; the message has been printed already.
struct Fatal {
    int exit_code;
};

} // namespace frame
