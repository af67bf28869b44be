// The control file: each line parsed into fields, then applied.
#include <cctype>

#include "frame/passes.h"

namespace frame {

namespace {

bool is_white(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f'; }
bool is_line_end(char c) { return c == '\r' || c == '\n'; }

int hex_value(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

const char kClearLine[] = "\r                        ";

// The spinner and the line counter it shares with the sorting.
struct Spinner {
    Console& console;
    bool on;
    int counter = 0;
    char ch = '/';

    void step() {
        // The character changes on every 501st step, counted over control lines and later over
        // merges. The backspace makes each character replace the one before it.
        if (!on || ++counter <= 500) return;
        counter = 0;
        console.print("\b");
        console.print_char(ch);
        ch = ch == '/' ? '|' : ch == '|' ? '\\' : ch == '\\' ? '-' : '/';
    }
};

// Sets bit on each address from start to end, both included, then drops the flags outside keep, so
// a later line replaces the kind an earlier one gave. An end below start counts as start: "B 0200"
// parses with end 0 and covers just 0200. The 32-bit counter lets the loop end after ffff instead
// of wrapping to 0.
void set_range(RunContext& ctx, const ControlLine& line, uint8_t bit, uint8_t keep) {
    uint32_t last = line.end < line.start ? line.start : line.end;
    for (uint32_t a = line.start; a <= last && a <= 0xFFFF; ++a) {
        uint8_t f = ctx.images.flag(a);
        ctx.images.set_flag(a, static_cast<uint8_t>((f | bit) & keep));
    }
}

// Sets FLAG_REF and clears bits 0x02 and 0x08, leaving the other flags as they were.
void mark_label(RunContext& ctx, uint32_t a) {
    uint8_t f = ctx.images.flag(a);
    ctx.images.set_flag(a, static_cast<uint8_t>((f | FLAG_REF) & 0xF5));
}

// Reads the range as words and marks each word's target as a label. The first word is read
// whatever the end is; another follows while its first byte lies below the end. "A 0100-0103"
// therefore reads 0100 and 0102, while "A 0100-0102" reads just 0100. The second byte of a word at
// ffff comes from 0000.
void address_table(RunContext& ctx, const ControlLine& line) {
    Images& im = ctx.images;
    uint32_t a = line.start;
    do {
        uint32_t a1 = (a + 1) & 0xFFFF;
        uint8_t b0 = im.byte(a), b1 = im.byte(a1);
        uint32_t target = ctx.desc.words_low_first ? (b0 | b1 << 8) : (b0 << 8 | b1);
        // Such a target has no flags to mark, so the two bytes are shown as a plain data word.
        if (ctx.desc.control.table_words_beyond_space && target >= im.size()) {
            im.set_flag(a, im.flag(a) | FLAG_WORD);
            im.set_flag(a1, im.flag(a1) | FLAG_WORD);
        } else {
            mark_label(ctx, target);
            im.set_flag(a, static_cast<uint8_t>((im.flag(a) | FLAG_ADDR) & 0x49));
            im.set_flag(a1, static_cast<uint8_t>((im.flag(a1) | FLAG_ADDR) & 0x49));
        }
        a += 2;
    } while (a < line.end && a <= 0xFFFF);
}

bool is_letter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

// Does the name of an L or S line enter its table? Only a name of its own does
// (name_is_own), and a label spelled like the generated name of its very address,
// which is what that generated name would be.
bool name_enters(const ControlRules& rules, char code, uint32_t value, std::string_view name) {
    if (name.empty()) return false;
    if (code == 'L' && rules.label_needs_letter && !is_letter(name[0])) return false;
    // "X0100" enters as a label at 0100 but not at 0200, and never as a symbol.
    if (int generated = generated_name_value(name); generated >= 0)
        return code == 'L' && static_cast<uint32_t>(generated) == value;
    return name_is_own(name);
}

bool known_frame_code(char code) {
    switch (code) {
    case 'A':
    case 'B':
    case 'C':
    case 'I':
    case 'L':
    case 'S':
    case 'T':
    case 'W': return true;
    default: return false;
    }
}

} // namespace

// Keeps the last four digits, so "12345" gives 2345. A field without digits gives 0, and then pos
// stops at the first character that is neither white space nor a digit.
uint16_t parse_hex_field(std::string_view line, size_t& pos) {
    while (pos < line.size() && is_white(line[pos])) ++pos;
    unsigned value = 0;
    bool digits = false;
    for (int d; pos < line.size() && (d = hex_value(line[pos])) >= 0; ++pos) {
        value = ((value << 4) | static_cast<unsigned>(d)) & 0xFFFF;
        digits = true;
    }
    if (digits && pos < line.size() && is_white(line[pos])) ++pos;
    return static_cast<uint16_t>(value);
}

bool parse_control_line(std::string_view text, ControlLine& out) {
    // The caller reuses one object for the whole file, so fields left from the previous line must
    // be cleared first.
    out = ControlLine{};
    out.text.assign(text);
    if (text.empty()) return false;
    char first = text[0];
    if (first == ' ' || first == '\t' || first == '\r' || first == '\n' || first == ';' || first == '\0') return false;
    out.raw = static_cast<unsigned char>(first);
    out.code = static_cast<char>(std::toupper(out.raw));

    // The address may follow the code letter directly, as in "L0100".
    size_t pos = 1;
    uint32_t start = parse_hex_field(text, pos);
    while (pos < text.size() && (text[pos] == ' ' || text[pos] == '\t')) ++pos;
    uint32_t end = 0;
    if (pos < text.size() && text[pos] != ';' && !is_line_end(text[pos])) {
        out.mark = text[pos];
        size_t n = pos;
        while (n < text.size() && static_cast<unsigned char>(text[n]) >= 0x21 &&
               static_cast<unsigned char>(text[n]) <= 0x7E)
            ++n;
        // The same text is read twice, as a name and as a mark followed by an end address, because
        // the code letter is not considered here. "L 0100 abc" gives the name "abc" and also the
        // end 00bc, which has no meaning for a label.
        out.name.assign(text.substr(pos, n - pos));
        size_t epos = pos + 1;
        end = parse_hex_field(text, epos);
        // After "+" comes a length: "T 0100+10" ends at 010f. A "-" with no address after it ends
        // the range at its start.
        if (out.mark == '+') end = (start + end - 1) & 0xFFFF;
        else if (out.mark == '-' && end == 0) end = start;
    }
    out.start = start;
    out.end = end;
    return true;
}

void apply_control_line(RunContext& ctx, const ControlLine& line) {
    const ControlRules& rules = ctx.desc.control;
    char code = line.code;
    // The processor is asked first, so a letter it claims never reaches the frame's own handling,
    // even if the frame knows that letter too.
    if (rules.processor_codes.find(code) != std::string::npos && code != 0) {
        ctx.proc.control_line(ctx, line);
        return;
    }
    if (!known_frame_code(code)) {
        unsigned shown = line.raw;
        // Reproduces a sign-extended character: e9 is shown as ffe9.
        if (rules.code_char_signed && shown >= 0x80) shown |= 0xFF00;
        ctx.console.print(rules.unknown_prefix);
        ctx.console.printf("Unknown control code: 0x%02x in '", shown);
        ctx.console.print(line.text);
        ctx.console.print("'\n");
        return;
    }
    // The number on an S line is a value, not an address, so it is exempt from the check.
    if (rules.range_check && code != 'S') {
        // An L line has no end address: what follows its name's first character is
        // part of the name, not an address to check.
        uint32_t limit = ctx.images.size() - 1;
        if (line.start > limit || (code != 'L' && line.end > limit)) {
            ctx.console.printf("\rinvalid address specified: %x, %x\n", line.start, line.end);
            return;
        }
    }
    switch (code) {
    case 'A': address_table(ctx, line); break;
    case 'B': set_range(ctx, line, FLAG_BYTE, 0x19); break;
    case 'C': set_range(ctx, line, FLAG_CODE, 0x89); break;
    // Sets all eight flag bits, and the mask removes none.
    case 'I': set_range(ctx, line, 0xFF, 0xFF); break;
    case 'T': set_range(ctx, line, FLAG_TEXT, 0x0D); break;
    case 'W': set_range(ctx, line, FLAG_WORD, 0x29); break;
    case 'L':
        // The address is marked as referenced even when its name is refused below.
        mark_label(ctx, line.start);
        if (name_enters(rules, code, line.start, line.name))
            ctx.labels.add_entry(static_cast<uint16_t>(line.start), line.name);
        break;
    case 'S':
        if (name_enters(rules, code, line.start, line.name))
            ctx.symbols.add_entry(static_cast<uint16_t>(line.start), line.name);
        break;
    }
}

void read_control_text(RunContext& ctx, std::string_view text) {
    const ControlRules& rules = ctx.desc.control;
    Spinner spin{ctx.console, rules.spinner};
    ctx.console.print("\nReading control file   ");
    size_t at = 0;
    ControlLine line;
    while (at < text.size()) {
        size_t nl = text.find('\n', at);
        // A last line without a line end runs to the end of the text and is handled like the
        // others.
        size_t stop = nl == std::string_view::npos ? text.size() : nl + 1;
        std::string_view raw = text.substr(at, stop - at);
        at = stop;
        // The line end is "\n" or "\r\n"; it is kept as "\n" where the program keeps it.
        bool had_end = !raw.empty() && raw.back() == '\n';
        if (had_end) raw.remove_suffix(1);
        if (had_end && !raw.empty() && raw.back() == '\r') raw.remove_suffix(1);
        std::string kept;
        std::string_view parsed = raw;
        // raw is a view into text and may have lost a "\r" before its "\n", so the plain "\n"
        // needs a copy. kept must live until the line has been applied, since parsed points into
        // it.
        if (rules.keep_line_end && had_end) {
            kept.assign(raw);
            kept.push_back('\n');
            parsed = kept;
        }
        if (parse_control_line(parsed, line)) apply_control_line(ctx, line);
        spin.step();
    }
    // Sorting starts a fresh count, though the spinner character carries on from where reading
    // left it.
    spin.counter = 0;
    auto merge_step = [&spin] { spin.step(); };
    // Sorting waits until all lines are in, because it looks for duplicates and builds the index
    // by value that find relies on. A duplicate throws Fatal, which ends the reading here.
    if (ctx.labels.count()) ctx.labels.sort_table(ctx.console, merge_step);
    if (ctx.symbols.count()) ctx.symbols.sort_table(ctx.console, merge_step);
    if (rules.clear_line_always) ctx.console.print(kClearLine);
}

} // namespace frame
