// hobbin's pattern matcher: any pattern against any name, checked against a
// plain search over every way the pattern's characters can consume the
// name's characters. Both divide into UTF-8 characters, a byte that starts
// no valid sequence being a character of its own.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "search/pattern.h"
#include "support.h"

namespace {

// Length of the character at the front of s: the sequence its lead byte
// announces when every continuation byte is there and the value it encodes
// needs exactly that many bytes, is no surrogate and is at most U+10FFFF.
std::size_t char_length(std::string_view s) {
    const unsigned lead = static_cast<unsigned char>(s[0]);
    const std::size_t length = (lead & 0xE0) == 0xC0 ? 2 : (lead & 0xF0) == 0xE0 ? 3 : (lead & 0xF8) == 0xF0 ? 4 : 1;
    if (length == 1 || s.size() < length) return 1;
    std::uint32_t value = lead & (0x7Fu >> length); // the value bits of the lead byte
    for (std::size_t k = 1; k < length; ++k) {
        const unsigned c = static_cast<unsigned char>(s[k]);
        if ((c & 0xC0) != 0x80) return 1;
        value = value << 6 | (c & 0x3F);
    }
    const std::uint32_t least[] = {0, 0, 0x80, 0x800, 0x10000};
    if (value < least[length] || value > 0x10FFFF || (value >= 0xD800 && value < 0xE000)) return 1;
    return length;
}

std::vector<std::string> characters(std::string_view s) {
    std::vector<std::string> out;
    while (!s.empty()) {
        const std::size_t n = char_length(s);
        out.emplace_back(s.substr(0, n));
        s.remove_prefix(n);
    }
    return out;
}

// Only a one-byte ASCII letter has another case.
std::string fold(std::string c) {
    if (c.size() == 1 && c[0] >= 'A' && c[0] <= 'Z') c[0] = static_cast<char>(c[0] + ('a' - 'A'));
    return c;
}

// Row p of the search: the name prefixes, in characters, that the first p
// pattern characters can consume.
bool wild_reference(std::string_view pattern, std::string_view name_bytes) {
    const std::vector<std::string> pat = characters(pattern), name = characters(name_bytes);
    std::vector<char> row(name.size() + 1, 0), next(name.size() + 1, 0);
    row[0] = 1;
    for (const std::string& pc : pat) {
        std::fill(next.begin(), next.end(), 0);
        for (std::size_t n = 0; n <= name.size(); ++n) {
            if (!row[n]) continue;
            if (pc == "*") {
                next[n] = 1;                         // the run ends here
                if (n < name.size()) row[n + 1] = 1; // or takes one more character
            } else if (n < name.size() && (pc == "?" || fold(pc) == fold(name[n]))) {
                next[n + 1] = 1;
            }
        }
        row.swap(next);
    }
    return row[name.size()];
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
    if (got != matches_reference(pattern, name))
        fuzz::fail(got ? "matches, the reference does not" : "no match, the reference matches",
                   std::string(pattern) + " | " + std::string(name));
    if (search::char_count(name) != characters(name).size())
        fuzz::fail("character count differs from the reference", name);
    return 0;
}
