/*
 * Turns a listing into a map of addresses to bytes in two passes. The first pass walks the lines,
 * fixes each one's address, collects labels and equates, and queues an Item for whatever yields
 * bytes. The second encodes those items with the finished name table, so operands may refer to
 * labels further down. Both passes find opcodes through the same match lambda and tables, which
 * keeps the sizes counted first in step with the bytes written later.
 */
#include "mub_assembler.h"

#include <optional>
#include <vector>

#include "i8048/tables.h"
#include "support/run.h"

namespace tracetest {

namespace {

// One queued line of output. For data, op is just "db" or "dw" and operand holds the values; for
// an instruction, op holds the whole text, operand included, and operand stays empty.
struct Item {
    std::string op;      // directive or instruction text (tabs as blanks)
    std::string operand; // directive operands
    uint32_t addr = 0;
    size_t line = 0;
};

std::string trim(std::string s) {
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.pop_back();
    size_t k = 0;
    while (k < s.size() && (s[k] == ' ' || s[k] == '\t')) ++k;
    return s.substr(k);
}

// The text before a comment (a ';' outside quotes).
std::string code_part(const std::string& s) {
    bool quoted = false;
    for (size_t k = 0; k < s.size(); ++k) {
        // Each quote flips the state, so the semicolon in db 'a;b' stays part of the data.
        if (s[k] == '\'') quoted = !quoted;
        else if (s[k] == ';' && !quoted) return s.substr(0, k);
    }
    return s;
}

// A number as mub writes it (5, 0ah, 100h) or a name.
std::optional<uint32_t> value_of(const std::string& text, const std::map<std::string, uint32_t>& names) {
    if (text.empty()) return std::nullopt;
    // A leading digit alone decides between number and name: 0ah is 10, while ah would be looked
    // up as a name.
    if (text[0] >= '0' && text[0] <= '9') {
        try {
            size_t used = 0;
            if (text.back() == 'h') {
                uint32_t v = static_cast<uint32_t>(std::stoul(text.substr(0, text.size() - 1), &used, 16));
                // stoul stops quietly at the first character it cannot use, so 12g would pass as
                // 12 without this check on the length consumed.
                if (used != text.size() - 1) return std::nullopt;
                return v;
            }
            uint32_t v = static_cast<uint32_t>(std::stoul(text, &used, 10));
            if (used != text.size()) return std::nullopt;
            return v;
        } catch (...) {
            return std::nullopt;
        }
    }
    auto it = names.find(text);
    if (it == names.end()) return std::nullopt;
    return it->second;
}

// The bytes of db operands: numbers, names, 'text' and 'c'+80h; nullopt when a
// value cannot be read (unknown names are read as 0 with names_known false).
std::optional<std::vector<uint8_t>> db_bytes(const std::string& operands, const std::map<std::string, uint32_t>& names,
                                             bool names_known) {
    // Each field outside quotes gives one byte whatever its value, so a name still unknown in the
    // first pass does not change the count: 'ab',5,later is four bytes in both passes.
    std::vector<uint8_t> out;
    size_t k = 0;
    while (k < operands.size()) {
        if (operands[k] == '\'') {
            size_t close = operands.find('\'', k + 1);
            if (close == std::string::npos) return std::nullopt;
            std::string text = operands.substr(k + 1, close - k - 1);
            k = close + 1;
            // k may equal the operand length here; compare accepts that position and simply finds
            // no match.
            if (operands.compare(k, 4, "+80h") == 0) {
                if (text.size() != 1) return std::nullopt;
                // Sets the top bit of a single character: 'A'+80h gives 0C1h.
                out.push_back(static_cast<uint8_t>(text[0] | 0x80));
                k += 4;
            } else {
                for (char c : text) out.push_back(static_cast<uint8_t>(c));
            }
        } else {
            size_t comma = operands.find(',', k);
            std::string field = operands.substr(k, comma == std::string::npos ? std::string::npos : comma - k);
            k = comma == std::string::npos ? operands.size() : comma;
            auto v = value_of(trim(field), names);
            if (!v && names_known) return std::nullopt;
            out.push_back(static_cast<uint8_t>(v.value_or(0)));
        }
        if (k < operands.size()) {
            if (operands[k] != ',') return std::nullopt;
            ++k;
        }
    }
    return out;
}

} // namespace

MubAssembly assemble_mub(const std::string& listing, bool variant_8041) {
    i8048::OpcodeTables tables = i8048::make_8048_tables();
    // Must come before the first match, since both the mnemonic texts and the lengths are read
    // from these tables.
    if (variant_8041) i8048::apply_8041_variants(tables);
    MubAssembly result;
    std::map<std::string, uint32_t> names;
    std::vector<Item> items;

    // The instruction an item's text stands for: opcode and operand text.
    auto match = [&](const std::string& text, std::string& operand) -> int {
        // The lowest opcode whose text fits wins. Texts without an operand must match whole; the
        // others need only be a prefix with at least one character after it, which becomes the
        // operand.
        for (unsigned op = 0; op < 256; ++op) {
            const std::string_view t = tables.mnemonic_table[op];
            // An empty text is a prefix of every line, so it must never reach the comparison
            // below.
            if (t.empty()) continue;
            if (tables.kind(static_cast<uint8_t>(op)) == i8048::KIND_NONE) {
                if (text == t) return static_cast<int>(op);
            } else if (text.size() > t.size() && text.compare(0, t.size(), t) == 0) {
                operand = text.substr(t.size());
                return static_cast<int>(op);
            }
        }
        return -1;
    };
    auto fail = [&](size_t line, const std::string& why, const std::string& text) {
        result.error = "line " + std::to_string(line) + ": " + why + ": " + text;
        return result;
    };

    // First pass: addresses and names.
    uint32_t addr = 0;
    size_t number = 0;
    bool ended = false;
    for (const std::string& raw : support::split_lines(listing)) {
        ++number;
        if (ended) break;
        std::string line = code_part(raw);
        if (trim(line).empty()) continue;
        if (line[0] != '\t' && line[0] != ' ') {
            const size_t colon = line.find(':');
            const size_t tab = line.find('\t');
            if (colon != std::string::npos && (tab == std::string::npos || colon < tab)) {
                // A label takes the address before anything on its own line is counted, even when
                // an org follows it there.
                names[line.substr(0, colon)] = addr;
                line = line.substr(colon + 1);
            } else if (tab != std::string::npos) {
                // NAME equ VALUE
                std::string rest = trim(line.substr(tab));
                if (rest.compare(0, 4, "equ\t") != 0) return fail(number, "not an equate", raw);
                // Equates are resolved at once, as org is, so they can use only names defined
                // above them.
                auto v = value_of(trim(rest.substr(4)), names);
                if (!v) return fail(number, "equate value", raw);
                names[line.substr(0, tab)] = *v;
                continue;
            }
            if (trim(line).empty()) continue;
        }
        line = trim(line);
        const size_t tab = line.find('\t');
        std::string head = tab == std::string::npos ? line : line.substr(0, tab);
        std::string rest = tab == std::string::npos ? "" : trim(line.substr(tab + 1));
        Item item;
        item.line = number;
        item.addr = addr;
        if (head == "org") {
            auto v = value_of(rest, names);
            if (!v) return fail(number, "org value", raw);
            addr = *v;
            continue;
        }
        if (head == "end") {
            ended = true;
            continue;
        }
        if (head == "db" || head == "defb") {
            // Only the size matters in this pass; fields that cannot be read count as one byte and
            // are reported in the second pass.
            auto bytes = db_bytes(rest, names, false);
            if (!bytes) return fail(number, "byte data", raw);
            item.op = "db";
            item.operand = rest;
            addr += static_cast<uint32_t>(bytes->size());
        } else if (head == "dw" || head == "defw") {
            item.op = "dw";
            item.operand = rest;
            addr += 2;
        } else {
            std::string text = line;
            for (char& c : text)
                if (c == '\t') c = ' ';
            std::string operand;
            const int op = match(text, operand);
            if (op < 0) return fail(number, "no such instruction", raw);
            item.op = text;
            // The second pass writes one byte for KIND_NONE and two for the other kinds, so the
            // table's length has to agree or later addresses drift.
            addr += tables.length_table[op];
        }
        items.push_back(item);
    }

    // Second pass: the bytes.
    auto put = [&](uint32_t a, uint8_t b) {
        // Keeps the first doubly defined address, in decimal. The later byte replaces the earlier
        // one and assembly goes on, so callers must look at overlap as well as ok.
        if (result.bytes.count(a) && result.overlap.empty()) result.overlap = std::to_string(a);
        result.bytes[a] = b;
    };
    for (const Item& item : items) {
        if (item.op == "db") {
            auto bytes = db_bytes(item.operand, names, true);
            if (!bytes) return fail(item.line, "byte data", item.operand);
            for (size_t k = 0; k < bytes->size(); ++k) put(item.addr + static_cast<uint32_t>(k), (*bytes)[k]);
        } else if (item.op == "dw") {
            auto v = value_of(item.operand, names);
            if (!v) return fail(item.line, "word", item.operand);
            // High byte first: 1234h at 100h puts 12h at 100h and 34h at 101h.
            put(item.addr, static_cast<uint8_t>(*v >> 8));
            put(item.addr + 1, static_cast<uint8_t>(*v));
        } else {
            std::string operand;
            // Cannot be -1 here: the first pass accepted the same text against the same tables.
            int op = match(item.op, operand);
            const uint8_t kind = tables.kind(static_cast<uint8_t>(op));
            if (kind == i8048::KIND_NONE) {
                put(item.addr, static_cast<uint8_t>(op));
                continue;
            }
            auto v = value_of(operand, names);
            if (!v) return fail(item.line, "operand", item.op);
            // Example: jmp 345h matches 04h; bits 8-10 are 3, giving 60h, so the opcode becomes
            // 64h and the byte after it 45h. Masking with 1Fh first clears whatever page bits the
            // matched opcode had.
            if (kind == i8048::KIND_LONG) {
                // jmp and call: bits 8-10 of the target in the opcode.
                op = (op & 0x1F) | static_cast<int>(((*v >> 8) & 7) << 5);
            } else if (kind == i8048::KIND_PAGE && ((*v ^ (item.addr + 1)) & 0xF00)) {
                // The page is that of the operand byte, not of the opcode: a jump at 1FFh has its
                // operand at 200h, so it reaches 210h but not 1F0h.
                return fail(item.line, "target off the page", item.op);
            }
            put(item.addr, static_cast<uint8_t>(op));
            put(item.addr + 1, static_cast<uint8_t>(*v));
        }
    }
    // Reached only when both passes got through; after an error ok stays false, though bytes may
    // already hold part of the output.
    result.ok = true;
    return result;
}

} // namespace tracetest
