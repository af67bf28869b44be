// File-name patterns as a DOS user writes them: "?" is one character, "*" any
// run of characters, letters match either case, and a pattern ending in ".*"
// also matches the names without an extension ("*.*" matches every name).
#pragma once
#include <string_view>

namespace search {

bool name_matches(std::string_view pattern, std::string_view name);

} // namespace search
