// Small text helpers shared by the frame and the processors.
#pragma once
#include <string>

namespace frame {

// printf into a string; fmt is always a literal of the program.
std::string strprintf(const char* fmt, ...) __attribute__((format(printf, 1, 2)));

} // namespace frame
