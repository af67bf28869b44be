#include "random_case.h"

#include <algorithm>

#include "frame/text.h"

namespace support {

namespace {

uint32_t pick(std::mt19937& rng, uint32_t lo, uint32_t hi) { // both included
    return std::uniform_int_distribution<uint32_t>(lo, hi)(rng);
}

bool chance(std::mt19937& rng, int percent) { return pick(rng, 0, 99) < static_cast<uint32_t>(percent); }

// A data range of a pocket: offset into the image, length, B or T.
struct Range {
    size_t at;
    size_t length;
    char code;
};

// A byte of a short data range: text characters, characters with bit 7, the
// apostrophe, line ends and bytes that look like filler.
uint8_t range_byte(std::mt19937& rng, char code) {
    switch (pick(rng, 0, 5)) {
    case 0: return chance(rng, 50) ? 0x00 : 0xFF;
    case 1: return static_cast<uint8_t>(pick(rng, 0x20, 0x7E) | 0x80);
    case 2: return chance(rng, 30) ? 0x27 : 0x0D;
    case 3: return static_cast<uint8_t>(pick(rng, 0, 255));
    default: return static_cast<uint8_t>(code == 'T' ? pick(rng, 0x20, 0x7E) : pick(rng, 0, 255));
    }
}

// Appends a pocket (see RandomOptions::undefined) and records its data ranges.
void pocket(std::mt19937& rng, std::vector<uint8_t>& bytes, std::vector<Range>& ranges, const std::string& codes,
            const RandomOptions& o) {
    auto range = [&] {
        char code = codes[pick(rng, 0, static_cast<uint32_t>(codes.size() - 1))];
        size_t length = pick(rng, 1, 3);
        ranges.push_back({bytes.size(), length, code});
        for (size_t k = 0; k < length; ++k) bytes.push_back(range_byte(rng, code));
    };
    if (chance(rng, 70)) range();
    if (!o.undefined.empty() && chance(rng, 75)) {
        const std::vector<uint8_t>& lead = o.undefined[pick(rng, 0, static_cast<uint32_t>(o.undefined.size() - 1))];
        bytes.insert(bytes.end(), lead.begin(), lead.end());
    } else {
        bytes.push_back(chance(rng, 50) ? 0x00 : 0xFF);
    }
    if (chance(rng, 80)) range();
    uint8_t fill = chance(rng, 50) ? 0x00 : 0xFF;
    for (uint32_t k = pick(rng, 1, 4); k > 0; --k) bytes.push_back(chance(rng, 80) ? fill : fill ^ 0xFF);
    if (chance(rng, 80)) range();
}

std::vector<uint8_t> random_bytes(std::mt19937& rng, size_t n, const RandomOptions& o, std::vector<Range>& ranges) {
    std::string range_codes;
    for (char code : {'B', 'T'})
        if (o.codes.find(code) != std::string::npos) range_codes += code;
    std::vector<uint8_t> bytes;
    bytes.reserve(n + 16);
    while (bytes.size() < n) {
        uint32_t kind = pick(rng, 0, 19);
        if (kind <= 1) { // a run of filler
            uint8_t fill = chance(rng, 50) ? 0x00 : 0xFF;
            for (uint32_t k = pick(rng, 1, 12); k > 0 && bytes.size() < n; --k) bytes.push_back(fill);
        } else if (kind <= 3) { // some text, maybe with high bits and apostrophes
            for (uint32_t k = pick(rng, 1, 40); k > 0 && bytes.size() < n; --k) {
                uint8_t c = static_cast<uint8_t>(pick(rng, 0x20, 0x7E));
                if (chance(rng, 10)) c |= 0x80;
                if (chance(rng, 5)) c = chance(rng, 50) ? 0x27 : 0xA7;
                bytes.push_back(c);
            }
        } else if (kind <= 11 && !o.favourite_bytes.empty()) {
            bytes.push_back(o.favourite_bytes[pick(rng, 0, static_cast<uint32_t>(o.favourite_bytes.size() - 1))]);
        } else if (kind >= 18 && !range_codes.empty()) {
            pocket(rng, bytes, ranges, range_codes, o);
        } else {
            bytes.push_back(static_cast<uint8_t>(pick(rng, 0, 255)));
        }
    }
    // A pocket may run past the size: its ranges then end with the image.
    bytes.resize(n);
    while (!ranges.empty() && ranges.back().at >= n) ranges.pop_back();
    if (!ranges.empty()) ranges.back().length = std::min(ranges.back().length, n - ranges.back().at);
    return bytes;
}

} // namespace

RandomCase random_case(std::mt19937& rng, const RandomOptions& o) {
    RandomCase c;
    const uint32_t top = o.space - 1;
    bool offset = o.option_letters.find('x') != std::string::npos && chance(rng, 30);
    bool binary = o.option_letters.find('b') != std::string::npos && chance(rng, 30);
    size_t size = pick(rng, 0, static_cast<uint32_t>(std::min<size_t>(o.max_image, o.space)));
    uint32_t start = offset ? pick(rng, 0, top) : 0;
    if (o.space == 0x10000 && chance(rng, 5)) start = top - pick(rng, 0, 8); // near the end: wrap-around
    c.load_offset = offset ? start : 0;

    std::vector<Range> ranges;
    std::vector<uint8_t> bytes = random_bytes(rng, size, o, ranges);
    if (binary) {
        c.files[o.base + ".bin"] = std::string(bytes.begin(), bytes.end());
        for (size_t k = 0; k < bytes.size(); ++k) c.loaded[(c.load_offset + k) & 0xFFFF] = bytes[k];
    } else {
        // Records of the image with holes between them.
        std::string hex;
        size_t at = 0;
        while (at < bytes.size()) {
            size_t n = std::min<size_t>(pick(rng, 1, 64), bytes.size() - at);
            if (!chance(rng, 15)) {
                std::vector<uint8_t> part(bytes.begin() + at, bytes.begin() + at + n);
                uint32_t record = (at + (offset ? 0 : start)) & 0xFFFF;
                hex += to_hex(record, part, false);
                for (size_t k = 0; k < n; ++k) c.loaded[(record + k + c.load_offset) & 0xFFFF] = part[k];
            }
            at += n;
        }
        if (chance(rng, 80)) hex += ":00000001FF\n";
        c.files[o.base + ".hex"] = hex;
    }

    c.args.push_back(o.base);
    if (offset) c.args.push_back(frame::strprintf("x%x", start));
    if (o.option_letters.find('d') != std::string::npos && chance(rng, 50)) c.args.push_back("-d");
    if (o.option_letters.find('s') != std::string::npos && chance(rng, 20)) c.args.push_back("s");
    if (o.option_letters.find('a') != std::string::npos && chance(rng, 20)) c.args.push_back("a");
    if (binary) c.args.push_back("b");

    if (chance(rng, 10) || o.codes.empty()) return c;
    // The pockets' ranges first, then control lines with addresses in and around the
    // image; the names that enter the tables are unique by name and value, and
    // c.names holds just those.
    std::string ctl;
    const uint32_t origin = binary && !offset ? 0 : start; // where the image's first byte lands
    for (const Range& r : ranges) {
        uint32_t from = origin + static_cast<uint32_t>(r.at);
        uint32_t to = from + static_cast<uint32_t>(r.length) - 1;
        if (to > top) continue; // past the end of the space: not a range
        ctl += from == to ? frame::strprintf("%c %04x\n", r.code, from)
                          : frame::strprintf("%c %04x-%04x\n", r.code, from, to);
    }
    std::set<uint32_t> label_values, symbol_values;
    int labels = 0, symbols = 0;
    auto address = [&] {
        uint32_t span = static_cast<uint32_t>(std::max<size_t>(size, 16));
        uint32_t a = start + pick(rng, 0, span + 32);
        if (chance(rng, 10)) a = pick(rng, 0, top);
        return a & top;
    };
    int lines = static_cast<int>(pick(rng, 0, static_cast<uint32_t>(o.max_lines)));
    for (int k = 0; k < lines; ++k) {
        char code = o.codes[pick(rng, 0, static_cast<uint32_t>(o.codes.size() - 1))];
        uint32_t a = address();
        if (code == 'L') {
            if (label_values.count(a) || chance(rng, 20)) {
                ctl += frame::strprintf("L %04x\n", a);
            } else if (chance(rng, 10)) {
                // Spelled like a generated name: it names only the address of its digits.
                uint32_t digits = chance(rng, 50) ? a : address();
                std::string name = frame::strprintf(chance(rng, 50) ? "X%04x" : "x%04X", digits);
                if (digits == a) {
                    label_values.insert(a);
                    c.names.insert(name);
                }
                ctl += frame::strprintf("L %04x %s\n", a, name.c_str());
            } else if (chance(rng, 5)) { // begins with a digit: never a label
                ctl += frame::strprintf("L %04x %uab\n", a, pick(rng, 0, 9));
            } else {
                label_values.insert(a);
                std::string name = "lab" + std::to_string(labels++);
                c.names.insert(name);
                ctl += frame::strprintf("L %04x %s\n", a, name.c_str());
            }
        } else if (code == 'S') {
            uint32_t v = chance(rng, 50) ? pick(rng, 0, 255) : a;
            if (chance(rng, 8)) { // never a symbol
                ctl += chance(rng, 50) ? frame::strprintf("S %04x X%04x\n", v, address())
                                       : frame::strprintf("S %04x %uah\n", v, pick(rng, 0, 9));
                continue;
            }
            if (symbol_values.count(v)) continue;
            symbol_values.insert(v);
            std::string name = "sym" + std::to_string(symbols++);
            c.names.insert(name);
            ctl += frame::strprintf("S %04x %s\n", v, name.c_str());
        } else {
            // A range a-last as the control file reads it: a+n ends at a+n-1 unless
            // that wraps, which leaves a alone.
            uint32_t last = a;
            if (chance(rng, 50)) {
                last = std::min(top, a + pick(rng, 0, 48));
                ctl += frame::strprintf("%c %04x-%04x\n", code, a, last);
            } else if (chance(rng, 50)) {
                uint32_t n = pick(rng, 1, 20);
                if (a + n - 1 <= 0xFFFF) last = a + n - 1;
                ctl += frame::strprintf("%c %x+%x\n", code, a, n);
            } else {
                ctl += frame::strprintf("%c %04x\n", chance(rng, 50) ? code : static_cast<char>(code + 32), a);
            }
            if (code == 'I')
                for (uint32_t k = a; k <= last; ++k) c.ignored.insert(k);
        }
        if (chance(rng, 5)) ctl += "; a comment line\n";
    }
    c.files[o.base + ".ctl"] = ctl;
    return c;
}

} // namespace support
