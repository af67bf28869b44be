#include "search/pattern.h"

namespace search {

namespace {

unsigned char fold(char c) {
    unsigned char u = static_cast<unsigned char>(c);
    return (u >= 'A' && u <= 'Z') ? static_cast<unsigned char>(u + ('a' - 'A')) : u;
}

// Index after the character at i; a UTF-8 sequence counts as one character.
std::size_t next_char(std::string_view s, std::size_t i) {
    ++i;
    while (i < s.size() && (static_cast<unsigned char>(s[i]) & 0xC0) == 0x80) ++i;
    return i;
}

bool wild_match(std::string_view pat, std::string_view name) {
    std::size_t p = 0, n = 0;
    std::size_t star = std::string_view::npos; // pattern index after the last "*"
    std::size_t mark = 0;                      // where that "*" run ends in the name
    while (n < name.size()) {
        if (p < pat.size() && pat[p] == '*') {
            star = ++p;
            mark = n;
        } else if (p < pat.size() && pat[p] == '?') {
            ++p;
            n = next_char(name, n);
        } else if (p < pat.size() && fold(pat[p]) == fold(name[n])) {
            ++p;
            ++n;
        } else if (star != std::string_view::npos) {
            p = star;
            mark = next_char(name, mark);
            n = mark;
        } else {
            return false;
        }
    }
    while (p < pat.size() && pat[p] == '*') ++p;
    return p == pat.size();
}

} // namespace

bool name_matches(std::string_view pattern, std::string_view name) {
    if (wild_match(pattern, name)) return true;
    std::size_t n = pattern.size();
    return n >= 2 && pattern[n - 2] == '.' && pattern[n - 1] == '*' && name.find('.') == std::string_view::npos &&
           wild_match(pattern.substr(0, n - 2), name);
}

} // namespace search
