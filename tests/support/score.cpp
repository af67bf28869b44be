/*
 * Scores a listing against the known division of an image into instructions and data. The image
 * and the listing each become tables indexed by 16-bit address, while the truth stays a list of
 * items. read_listing passes each line to the reader for its format, which fills a ShownItem, and
 * spreads that item over the addresses it covers. score then compares truth, image and view
 * address by address, and format_line prints the result. coverage_faults is a separate check that
 * the truth itself fits the image.
 */
#include "support/score.h"

#include <cstdio>
#include <fstream>
#include <iterator>
#include <sstream>

namespace score {

namespace {

int hex_digit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// The value of n hexadecimal digits at s[pos], or -1.
long hex_at(const std::string& s, size_t pos, size_t n) {
    // The length check lets callers probe past the end of a line and simply get -1.
    if (pos + n > s.size()) return -1;
    long v = 0;
    for (size_t k = 0; k < n; ++k) {
        int d = hex_digit(s[pos + k]);
        if (d < 0) return -1;
        v = v * 16 + d;
    }
    return v;
}

std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        lines.push_back(line);
    }
    return lines;
}

bool ends_with(const std::string& s, const std::string& tail) {
    // The size test comes first because the subtraction would wrap for a string shorter than the
    // tail.
    return s.size() >= tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
}

// One item as a listing line shows it.
struct ShownItem {
    // Length counts the addresses the line covers and may exceed the number of values, as a text
    // line gives none.
    uint32_t start = 0;
    unsigned length = 0;
    bool code = false;
    std::vector<int> values; // as many as the line gives (may be none)
};

// The comment field of an instruction line at body[c]. vak: "; AAAA   op b1 b2   ccc"
// with blanks for missing operand bytes; pelk: "; AAAA ", " xx" per byte, then a tab.
bool code_comment(const std::string& body, size_t c, Format format, ShownItem& item) {
    if (body.compare(c, 2, "; ") != 0) return false;
    long addr = hex_at(body, c + 2, 4);
    if (addr < 0) return false;
    // Starts afresh, since the caller may try several semicolons of one line and a failed try may
    // leave values behind.
    item = ShownItem{static_cast<uint32_t>(addr), 0, true, {}};
    if (format == Format::Vak) {
        if (body.compare(c + 6, 3, "   ") != 0) return false;
        // The bytes stand at offsets 9, 12 and 15 from the semicolon. In "; 0123   74 01" followed
        // by blanks, the third place is blank and ends the loop with two values.
        for (size_t k = 0; k < 3; ++k) {
            size_t at = c + 9 + 3 * k;
            long v = hex_at(body, at, 2);
            if (v < 0) {
                // The first byte is required; a later one may be missing only if its place is
                // blank.
                if (k == 0 || body.compare(at, 2, "  ") != 0) return false;
                break;
            }
            if (k > 0 && body[at - 1] != ' ') return false;
            item.values.push_back(static_cast<int>(v));
        }
        // The blanks up to the characters must be there for the layout to be this one.
        if (body.size() < c + 21 || body.compare(c + 17, 3, "   ") != 0) return false;
    } else {
        if (body.compare(c + 6, 1, " ") != 0) return false;
        // In "; 0100  3E 05" plus a tab, the first blank is checked above, then each step of three
        // takes a blank and two digits, until q stands on the tab.
        size_t q = c + 7;
        while (item.values.size() < 4 && q < body.size() && body[q] == ' ' && hex_at(body, q + 1, 2) >= 0) {
            item.values.push_back(static_cast<int>(hex_at(body, q + 1, 2)));
            q += 3;
        }
        // Without the closing tab the text could be an operand or remark that merely looks like
        // bytes.
        if (item.values.empty() || q >= body.size() || body[q] != '\t') return false;
    }
    item.length = static_cast<unsigned>(item.values.size());
    return true;
}

// The comment of a data line at body[c]: "; AAAA" and whatever follows.
bool data_comment(const std::string& body, size_t c, ShownItem& item) {
    if (body.compare(c, 2, "; ") != 0) return false;
    long addr = hex_at(body, c + 2, 4);
    if (addr < 0) return false;
    // Something directly after the four digits means they are part of a longer word, not an
    // address.
    if (c + 6 < body.size() && body[c + 6] != ' ' && body[c + 6] != '\t') return false;
    item.start = static_cast<uint32_t>(addr);
    return true;
}

// Column of body[pos] in the line, tabs to multiples of 8.
unsigned column_of(const std::string& line, size_t pos) {
    unsigned col = 0;
    // A tab moves to the next multiple of 8, even from a column that is one already: 3 becomes 8,
    // and 8 becomes 16. Columns count from 0.
    for (size_t k = 0; k < pos && k < line.size(); ++k) col = line[k] == '\t' ? (col + 8) & ~7u : col + 1;
    return col;
}

// Skip is for lines that stand for no bytes; Fault is for lines that should show bytes but do not
// have the expected layout.
enum class Read { Skip, Item, Fault };

// A line of vak or pelk: label field, tab, mnemonic or directive, operands, comment.
Read read_frame_line(const std::string& line, Format format, ShownItem& item) {
    if (line.empty() || line[0] == ';') return Read::Skip;
    size_t tab = line.find('\t');
    if (tab == std::string::npos) return Read::Skip; // a long label alone on its line
    size_t op_end = line.find('\t', tab + 1);
    std::string op = line.substr(tab + 1, op_end == std::string::npos ? std::string::npos : op_end - tab - 1);
    // These directives put no bytes at an address, and an empty op is a label line with nothing
    // but tabs after it.
    if (op == "org" || op == "end" || op == "equ" || op == "macro" || op == "endm" || op.empty()) return Read::Skip;
    size_t p = op_end == std::string::npos ? line.size() : op_end + 1;

    if (op == "dw" || op == "defw") {
        // The match begins at the two tabs, so the semicolon is at c + 2 and the bytes are sought
        // at offsets 9 and 12 from it.
        size_t c = line.find("\t\t; ", p);
        if (c == std::string::npos || !data_comment(line, c + 2, item)) return Read::Fault;
        item.length = 2;
        long b0 = hex_at(line, c + 11, 2), b1 = hex_at(line, c + 14, 2);
        // Both bytes or none: a word line without them still covers its two addresses, but there
        // is nothing to compare with the image.
        if (b0 >= 0 && b1 >= 0) item.values = {static_cast<int>(b0), static_cast<int>(b1)};
        return Read::Item;
    }

    if (op == "db" || op == "defb" || op == "defm" || op == "ascii") {
        unsigned count = 0;
        // A quoted text counts one byte per character, so 'AB' gives 2. A character followed by
        // +80h goes to the other branch, where it is one value of a list.
        if (p < line.size() && line[p] == '\'' && line.find('\'', p + 1) != std::string::npos &&
            line.compare(line.find('\'', p + 1) + 1, 4, "+80h") != 0) {
            // Text: the characters between the apostrophes, none of which is one.
            size_t close = line.find('\'', p + 1);
            count = static_cast<unsigned>(close - p - 1);
            p = close + 1;
        } else {
            // Byte values: numbers, names, 'c'+80h; a comma alone between them.
            for (;;) {
                if (p < line.size() && line[p] == '\'') {
                    if (line.compare(p + 2, 5, "'+80h") != 0) return Read::Fault;
                    // Seven characters: the opening apostrophe, the character itself and the five
                    // of '+80h.
                    p += 7;
                } else {
                    size_t from = p;
                    while (p < line.size() && line[p] != ',' && line[p] != '\t') ++p;
                    // An empty value, as in "1,,2", or no value at all.
                    if (p == from) return Read::Fault;
                }
                // Each value is one byte, whether it is a number or a name.
                ++count;
                if (p < line.size() && line[p] == ',') {
                    ++p;
                    continue;
                }
                break;
            }
        }
        size_t c = line.find_first_not_of('\t', p);
        // At least one tab must part operands and comment. This also rejects a quoted text
        // followed by a comma, as p then stands on the comma.
        if (c == std::string::npos || c == p) return Read::Fault;
        // The comment of a data line stands at column 49 or beyond; a directive whose
        // comment stands before is an instruction line (an undefined opcode).
        if (column_of(line, c) < 49) return code_comment(line, c, format, item) ? Read::Item : Read::Fault;
        if (!data_comment(line, c, item)) return Read::Fault;
        item.code = false;
        item.length = count;
        // Left empty, so the bytes of these lines are judged as data but not compared with the
        // image.
        item.values.clear();
        return Read::Item;
    }

    // An instruction: the first ';' from which the comment field reads.
    for (size_t c = line.find(';', p); c != std::string::npos; c = line.find(';', c + 1))
        if (code_comment(line, c, format, item)) return Read::Item;
    return Read::Fault;
}

// dis51 -l: "  AAAA BYTES\t\tMNEMONIC operands"; DB lines are its data.
Read read_dis51_line(const std::string& line, ShownItem& item) {
    // In "  0123 7401\t\tMOV A,#1" the address is at 2, the bytes run together from 7, and two
    // tabs lead to the mnemonic. The size test makes line[6] valid.
    if (line.size() < 8 || line.compare(0, 2, "  ") != 0) return Read::Skip;
    long addr = hex_at(line, 2, 4);
    if (addr < 0 || line[6] != ' ') return Read::Skip;
    item = ShownItem{static_cast<uint32_t>(addr), 0, true, {}};
    size_t p = 7;
    while (hex_at(line, p, 2) >= 0) {
        item.values.push_back(static_cast<int>(hex_at(line, p, 2)));
        p += 2;
    }
    size_t tabs = line.find("\t\t", p);
    // Only blanks may stand between the last byte and the tabs; a stray single digit there is a
    // fault.
    if (item.values.empty() || tabs == std::string::npos || line.find_first_not_of(' ', p) != tabs) return Read::Fault;
    // Without a blank after the mnemonic, as in RET, find gives npos and the huge count makes
    // substr take the rest.
    std::string mnemonic = line.substr(tabs + 2, line.find(' ', tabs + 2) - tabs - 2);
    item.code = mnemonic != "DB";
    item.length = static_cast<unsigned>(item.values.size());
    return Read::Item;
}

// Rounded to tenths of a percent, down or up.
std::string percent(size_t part, size_t whole, bool up) {
    // No whole to divide by, so a dash is shown.
    if (whole == 0) return "    -";
    // 1 of 3 gives 33.3% rounded down and 33.4% rounded up. Rounding up adds whole - 1 before the
    // division, so even 1 of 5000 shows as 0.1% and not as zero.
    unsigned long long tenths = (part * 1000ull + (up ? whole - 1 : 0)) / whole;
    char buf[32];
    std::snprintf(buf, sizeof buf, "%3llu.%llu%%", tenths / 10, tenths % 10);
    return buf;
}

} // namespace

Image parse_hex(const std::string& text) {
    Image image;
    for (const std::string& line : lines_of(text)) {
        // Eleven characters are the shortest record: colon, count, address, type and checksum.
        if (line.size() < 11 || line[0] != ':') continue;
        long count = hex_at(line, 1, 2), addr = hex_at(line, 3, 4), type = hex_at(line, 7, 2);
        if (count < 0 || addr < 0 || type != 0) continue;
        for (long k = 0; k < count; ++k) {
            long v = hex_at(line, 9 + 2 * static_cast<size_t>(k), 2);
            // Addresses wrap at 64K, and a later record replaces bytes of an earlier one.
            if (v >= 0) image.byte[(addr + k) & 0xFFFF] = static_cast<int16_t>(v);
        }
    }
    return image;
}

bool load_image(const std::string& path, Image& image, std::string& error) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        error = "cannot read " + path;
        return false;
    }
    std::string data((std::istreambuf_iterator<char>(in)), {});
    // The ending of the path decides, in lowercase only. Any other file is taken as raw bytes from
    // address 0, and what lies beyond 64K is ignored.
    if (ends_with(path, ".hex") || ends_with(path, ".ihx")) {
        image = parse_hex(data);
    } else {
        image = Image{};
        for (size_t k = 0; k < data.size() && k < 0x10000; ++k) image.byte[k] = static_cast<uint8_t>(data[k]);
    }
    return true;
}

bool parse_truth(const std::string& text, Truth& truth, std::string& error) {
    truth.items.clear();
    size_t number = 0;
    for (const std::string& line : lines_of(text)) {
        ++number;
        if (line.empty() || line[0] == '#') continue;
        char kind = 0;
        unsigned addr = 0, length = 0;
        char extra = 0;
        // A line reads like "0100 I 3". The fourth field is there to catch trailing text: it would
        // make the result 4 and the line an error.
        if (std::sscanf(line.c_str(), "%x %c %u %c", &addr, &kind, &length, &extra) != 3 || addr > 0xFFFF ||
            (kind != 'I' && kind != 'D') || length == 0) {
            // On failure truth keeps the items read before this line.
            error = "line " + std::to_string(number) + ": " + line;
            return false;
        }
        truth.items.push_back(Item{addr, kind == 'I', length});
    }
    return true;
}

std::string coverage_faults(const Truth& truth, const Image& image) {
    std::ostringstream faults;
    std::vector<uint8_t> covered(0x10000, 0);
    uint32_t next = 0;
    char buf[96];
    for (const Item& item : truth.items) {
        // After an item at 0100 of length 3, next is 0103, so an item at 0102 is reported. A gap
        // is no fault here; the last loop reports it if its bytes are loaded.
        if (item.start < next) {
            std::snprintf(buf, sizeof buf, "%04x: out of order or overlapping the item before\n", item.start);
            faults << buf;
        }
        next = item.start + item.length;
        for (uint32_t a = item.start; a < item.start + item.length; ++a) {
            if (a > 0xFFFF || !image.loaded(a)) {
                std::snprintf(buf, sizeof buf, "%04x: item of %04x on a byte not loaded\n", a & 0xFFFF, item.start);
                faults << buf;
                // One report per item is enough; the rest of it is not marked as covered.
                break;
            }
            covered[a] = 1;
        }
    }
    for (uint32_t a = 0; a < 0x10000; ++a) {
        if (image.loaded(a) && !covered[a]) {
            std::snprintf(buf, sizeof buf, "%04x: loaded byte without an item\n", a);
            faults << buf;
        }
    }
    return faults.str();
}

View read_listing(const std::string& text, Format format) {
    View view;
    for (const std::string& line : lines_of(text)) {
        ShownItem item;
        Read r = format == Format::Dis51 ? read_dis51_line(line, item) : read_frame_line(line, format, item);
        if (r == Read::Skip) continue;
        // A length of 0 would claim no address and vanish without a trace, so it is listed as
        // unread.
        if (r == Read::Fault || item.length == 0) {
            view.unread.push_back(line);
            continue;
        }
        for (unsigned k = 0; k < item.length; ++k) {
            uint32_t a = (item.start + k) & 0xFFFF;
            // The first line to claim an address keeps it. Later claims are counted byte by byte,
            // and the rest of the item is still entered.
            if (view.shown[a] != Shown::Nothing) {
                ++view.overlaps;
                continue;
            }
            view.shown[a] = !item.code ? Shown::Data : k == 0 ? Shown::Start : Shown::Inside;
            // Every byte remembers where its item begins, so score can tell which instruction an
            // inside byte belongs to.
            view.start[a] = static_cast<uint16_t>(item.start);
            if (k < item.values.size()) view.value[a] = static_cast<int16_t>(item.values[k]);
        }
    }
    return view;
}

Score& Score::operator+=(const Score& o) {
    // Adding the raw counts weights a total by size; averaging the percentages would let a tiny
    // image count as much as a large one.
    code_bytes += o.code_bytes;
    code_hit += o.code_hit;
    data_bytes += o.data_bytes;
    data_hit += o.data_hit;
    instructions += o.instructions;
    wrong_starts += o.wrong_starts;
    value_faults += o.value_faults;
    return *this;
}

Score score(const Truth& truth, const Image& image, const View& view) {
    Score s;
    // Marks where real instructions begin, for judging the shown starts below.
    std::vector<uint8_t> true_start(0x10000, 0);
    for (const Item& item : truth.items) {
        if (item.code) true_start[item.start & 0xFFFF] = 1;
        for (uint32_t k = 0; k < item.length; ++k) {
            uint32_t a = (item.start + k) & 0xFFFF;
            Shown shown = view.shown[a];
            if (item.code) {
                ++s.code_bytes;
                // The byte must belong to an instruction with the right start. If a true 3-byte
                // instruction at 0100 is shown as 2 bytes and another begins at 0102, two of the
                // three bytes count.
                if ((shown == Shown::Start || shown == Shown::Inside) && view.start[a] == item.start) ++s.code_hit;
            } else {
                ++s.data_bytes;
                int16_t b = image.byte[a];
                // Data left out of the listing still counts as found when the byte is 00 or FF, as
                // filler may be dropped.
                if (shown == Shown::Data || (shown == Shown::Nothing && (b == 0x00 || b == 0xFF))) ++s.data_hit;
            }
        }
    }
    for (uint32_t a = 0; a < 0x10000; ++a) {
        if (view.shown[a] == Shown::Start) {
            ++s.instructions;
            // A start inside data or in the middle of a true instruction counts as wrong.
            if (!true_start[a]) ++s.wrong_starts;
        }
        // A negative value means the listing gave no byte for this address.
        if (image.loaded(a) && view.value[a] >= 0 && view.value[a] != image.byte[a]) ++s.value_faults;
    }
    return s;
}

std::string format_line(const std::string& name, const Score& s) {
    char buf[160];
    // Hits are rounded down and wrong starts up, so 100.0% means all and 0.0% wrong means none.
    std::snprintf(buf, sizeof buf, "%-16s code %s  data %s  wrong %s (%zu/%zu)", name.c_str(),
                  percent(s.code_hit, s.code_bytes, false).c_str(), percent(s.data_hit, s.data_bytes, false).c_str(),
                  percent(s.wrong_starts, s.instructions, true).c_str(), s.wrong_starts, s.instructions);
    return buf;
}

} // namespace score
