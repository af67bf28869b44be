// hobbin's pattern matcher: any pattern against any name, checked against a
// plain search over every way the pattern can consume the name (where both
// divide into whole UTF-8 characters).
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "search/pattern.h"
#include "support.h"

namespace {

unsigned char fold(unsigned char c) { return (c >= 'A' && c <= 'Z') ? static_cast<unsigned char>(c + ('a' - 'A')) : c; }

// One character of the name: a byte and the continuation bytes after it.
std::size_t char_end(std::string_view s, std::size_t i) {
    ++i;
    while (i < s.size() && (static_cast<unsigned char>(s[i]) & 0xC0) == 0x80) ++i;
    return i;
}

// Row p of the search: the name prefixes that the first p pattern
// characters can consume.
bool wild_reference(std::string_view pat, std::string_view name) {
    std::vector<char> row(name.size() + 1, 0), next(name.size() + 1, 0);
    row[0] = 1;
    for (std::size_t p = 0; p < pat.size(); ++p) {
        const unsigned char pc = static_cast<unsigned char>(pat[p]);
        std::fill(next.begin(), next.end(), 0);
        for (std::size_t n = 0; n <= name.size(); ++n) {
            if (!row[n]) continue;
            if (pc == '*') {
                next[n] = 1;                                     // the run ends here
                if (n < name.size()) row[char_end(name, n)] = 1; // or takes one more character
            } else if (n < name.size()) {
                if (pc == '?') next[char_end(name, n)] = 1;
                else if (fold(pc) == fold(static_cast<unsigned char>(name[n]))) next[n + 1] = 1;
            }
        }
        row.swap(next);
    }
    return row[name.size()];
}

// Every lead byte followed by as many continuation bytes as it announces,
// and no other continuation byte. Where this fails the bytes do not divide
// into characters, and a "*" of the matcher need not try every split.
bool whole_characters(std::string_view s) {
    for (std::size_t i = 0; i < s.size();) {
        const unsigned char c = static_cast<unsigned char>(s[i++]);
        const int more = c < 0x80 ? 0 : c < 0xC0 ? -1 : c < 0xE0 ? 1 : c < 0xF0 ? 2 : c < 0xF8 ? 3 : -1;
        if (more < 0) return false;
        for (int k = 0; k < more; ++k, ++i)
            if (i >= s.size() || (static_cast<unsigned char>(s[i]) & 0xC0) != 0x80) return false;
    }
    return true;
}

bool matches_reference(std::string_view pat, std::string_view name) {
    if (wild_reference(pat, name)) return true;
    return pat.size() >= 2 && pat.substr(pat.size() - 2) == ".*" && name.find('.') == std::string_view::npos &&
           wild_reference(pat.substr(0, pat.size() - 2), name);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    // Pattern and name are split at the first NUL byte.
    const std::string_view all(reinterpret_cast<const char*>(data), size);
    const std::size_t cut = all.find('\0');
    const std::string_view pattern = all.substr(0, cut);
    const std::string_view name = cut == std::string_view::npos ? std::string_view{} : all.substr(cut + 1);

    const bool got = search::name_matches(pattern, name);
    if (!whole_characters(pattern) || !whole_characters(name)) return 0; // only crashes and hangs count here
    if (got != matches_reference(pattern, name))
        fuzz::fail(got ? "matches, the reference does not" : "no match, the reference matches",
                   std::string(pattern) + " | " + std::string(name));
    return 0;
}
