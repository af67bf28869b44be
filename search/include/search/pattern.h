// File-name patterns as a DOS user writes them: "?" is one character, "*" any
// run of characters, letters match either case, and a pattern ending in ".*"
// also matches the names without an extension ("*.*" matches every name).
// Names and patterns are bytes read as UTF-8; a byte that starts no valid
// sequence is a character of its own.
#pragma once
#include <cstddef>
#include <string_view>

namespace search {

bool name_matches(std::string_view pattern, std::string_view name);

// Index after the character that starts at i (i below s.size()).
std::size_t char_end(std::string_view s, std::size_t i);

// Characters of s, as the screen shows them one by one.
std::size_t char_count(std::string_view s);

} // namespace search
