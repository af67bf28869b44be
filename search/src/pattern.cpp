#include "search/pattern.h"

namespace search {

namespace {

unsigned char fold(char c) {
    unsigned char u = static_cast<unsigned char>(c);
    return (u >= 'A' && u <= 'Z') ? static_cast<unsigned char>(u + ('a' - 'A')) : u;
}

// The characters at p of pat and at n of name, alike but for the case of
// ASCII letters.
bool same_char(std::string_view pat, std::size_t p, std::size_t p_end, std::string_view name, std::size_t n,
               std::size_t n_end) {
    if (p_end - p != n_end - n) return false;
    for (; p < p_end; ++p, ++n)
        if (fold(pat[p]) != fold(name[n])) return false;
    return true;
}

bool wild_match(std::string_view pat, std::string_view name) {
    std::size_t p = 0, n = 0;
    std::size_t star = std::string_view::npos; // pattern index after the last "*"
    std::size_t mark = 0;                      // where that "*" run ends in the name
    while (n < name.size()) {
        if (p < pat.size() && pat[p] == '*') {
            star = ++p;
            mark = n;
            continue;
        }
        const std::size_t n_end = char_end(name, n);
        if (p < pat.size() && pat[p] == '?') {
            ++p;
            n = n_end;
        } else if (p < pat.size() && same_char(pat, p, char_end(pat, p), name, n, n_end)) {
            p = char_end(pat, p);
            n = n_end;
        } else if (star != std::string_view::npos) {
            p = star;
            mark = char_end(name, mark);
            n = mark;
        } else {
            return false;
        }
    }
    while (p < pat.size() && pat[p] == '*') ++p;
    return p == pat.size();
}

} // namespace

// A well-formed UTF-8 sequence: no overlong form, no surrogate, nothing past
// U+10FFFF. Anything else gives a character of one byte.
std::size_t char_end(std::string_view s, std::size_t i) {
    const unsigned lead = static_cast<unsigned char>(s[i]);
    if (lead < 0xC2 || lead > 0xF4) return i + 1;
    std::size_t length = lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
    // Range of the byte after the lead; later ones are always 80 to BF.
    unsigned low = lead == 0xE0 ? 0xA0 : lead == 0xF0 ? 0x90 : 0x80;
    unsigned high = lead == 0xED ? 0x9F : lead == 0xF4 ? 0x8F : 0xBF;
    if (s.size() - i < length) return i + 1;
    for (std::size_t k = 1; k < length; ++k) {
        const unsigned c = static_cast<unsigned char>(s[i + k]);
        if (c < low || c > high) return i + 1;
        low = 0x80;
        high = 0xBF;
    }
    return i + length;
}

std::size_t char_count(std::string_view s) {
    std::size_t count = 0;
    for (std::size_t i = 0; i < s.size(); i = char_end(s, i)) ++count;
    return count;
}

bool name_matches(std::string_view pattern, std::string_view name) {
    if (wild_match(pattern, name)) return true;
    std::size_t n = pattern.size();
    return n >= 2 && pattern[n - 2] == '.' && pattern[n - 1] == '*' && name.find('.') == std::string_view::npos &&
           wild_match(pattern.substr(0, n - 2), name);
}

} // namespace search
