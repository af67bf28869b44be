// Console output of a run: standard output for the tools, a string in tests.
#pragma once
#include <cstdio>
#include <string>
#include <string_view>

namespace frame {

class Console {
public:
    // Writes to the given stream; the text is collected and written in large blocks.
    explicit Console(std::FILE* stream) : stream_(stream) {}
    // Captures everything in memory.
    Console() = default;
    ~Console();
    Console(const Console&) = delete;
    Console& operator=(const Console&) = delete;

    void print(std::string_view text);
    void print_char(char c);
    // "%04x" progress figure.
    void print_hex4(unsigned value);
    // Formatted text; fmt is always a literal of the program, never outside text.
    void printf(const char* fmt, ...) __attribute__((format(printf, 2, 3)));
    void flush();

    // Everything printed so far (capturing console only).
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
