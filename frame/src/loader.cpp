// Intel HEX and binary loaders.
#include <algorithm>
#include <string>

#include "frame/passes.h"

namespace frame {

namespace {

int hex_value(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

bool is_space(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f'; }

// Up to max_digits hexadecimal digits after optional white space; false when none.
bool read_field(std::string_view s, size_t& pos, int max_digits, unsigned& value) {
    while (pos < s.size() && is_space(s[pos])) ++pos;
    value = 0;
    int n = 0;
    for (int d; n < max_digits && pos < s.size() && (d = hex_value(s[pos])) >= 0; ++n, ++pos)
        value = (value << 4) | static_cast<unsigned>(d);
    return n > 0;
}

// A line without its line end ("\n" or "\r\n"), and whether it had one.
std::string_view strip_end(std::string_view line, bool& had_end) {
    had_end = false;
    if (!line.empty() && line.back() == '\n') {
        had_end = true;
        line.remove_suffix(1);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    }
    return line;
}

[[noreturn]] void bad_record(RunContext& ctx, const char* what, int count, int line_no, std::string_view line,
                             bool had_end) {
    Console& con = ctx.console;
    if (ctx.desc.loader.line_numbers) {
        if (count >= 0) con.printf("invalid %s (%d) in line %d:\n", what, count, line_no);
        else con.printf("invalid %s in line %d:\n", what, line_no);
    } else {
        con.printf("\ninvalid %s in ", what);
    }
    con.print(line);
    if (had_end) con.print("\n");
    throw Fatal{2};
}

void progress(RunContext& ctx, uint32_t addr) {
    if (ctx.desc.loader.progress && (addr & 0xFF) == 0) {
        ctx.console.print("\r");
        ctx.console.print_hex4(addr & 0xFFFF);
    }
}

void print_highest(RunContext& ctx, uint32_t shown) {
    if (!ctx.desc.loader.progress || ctx.desc.loader.highest == HighestRule::None) return;
    ctx.console.print("\rHighest location = ");
    ctx.console.print_hex4(shown & 0xFFFF);
    ctx.console.print("\n");
}

void announce(RunContext& ctx) {
    ctx.console.print("\nreading ");
    ctx.console.print(ctx.settings.input_name);
    ctx.console.print("\n");
}

} // namespace

void load_hex(RunContext& ctx, std::string_view data) {
    const LoaderRules& rules = ctx.desc.loader;
    announce(ctx);
    const uint32_t offset = rules.offset ? ctx.load_offset : 0;
    uint32_t highest = 0;    // last loaded byte
    uint32_t next_shown = 0; // address after it (NextAddress rule)
    int line_no = 0;
    size_t at = 0;
    while (at < data.size()) {
        size_t nl = data.find('\n', at);
        size_t stop = nl == std::string_view::npos ? data.size() : nl + 1;
        bool had_end;
        std::string_view line = strip_end(data.substr(at, stop - at), had_end);
        at = stop;
        ++line_no;

        if (line.empty()) continue;
        size_t pos = 1; // the record mark, whatever it is
        unsigned count, address;
        if (!read_field(line, pos, 2, count) || !read_field(line, pos, 4, address)) continue;
        if (count == 0) break;
        if (rules.bounded && address >= ctx.images.size()) bad_record(ctx, "address", -1, line_no, line, had_end);
        if (static_cast<int>(count) > rules.max_count)
            bad_record(ctx, "count", static_cast<int>(count), line_no, line, had_end);
        // The data field: two hexadecimal digits per byte from the tenth character on.
        if (line.size() < 9 + 2 * count) bad_record(ctx, "data", -1, line_no, line, had_end);
        for (size_t k = 9; k < 9 + 2 * count; ++k)
            if (hex_value(line[k]) < 0) bad_record(ctx, "data", -1, line_no, line, had_end);

        const uint32_t first = (address + offset) & 0xFFFF;
        uint32_t addr = first;
        for (unsigned k = 0; k < count; ++k) {
            if (rules.bounded && addr >= ctx.images.size()) bad_record(ctx, "address", -1, line_no, line, had_end);
            uint8_t value = static_cast<uint8_t>(hex_value(line[9 + 2 * k]) * 16 + hex_value(line[10 + 2 * k]));
            ctx.images.set_byte(addr, value);
            ctx.images.set_flag(addr, 0x00);
            addr = (addr + 1) & 0xFFFF;
            progress(ctx, addr);
        }
        // A record that runs on past 0xFFFF ends the range at 0xFFFF, so that its
        // bytes up to there stay in the listing (its next address counts as 0x10000,
        // shown as ffff); one that ends at 0xFFFF has the wrapped next address 0.
        const uint32_t end = first + count; // not wrapped
        const uint32_t last = std::min<uint32_t>(end - 1, 0xFFFF);
        const uint32_t next = end > 0x10000 ? 0x10000 : end & 0xFFFF;
        if (last > highest) highest = last;
        if (next > next_shown) next_shown = next;
    }
    if (rules.highest == HighestRule::None || !ctx.desc.loaded_range) {
        ctx.load_offset = 0;
        ctx.highest_address = static_cast<uint16_t>(ctx.images.size() - 1);
    } else {
        ctx.highest_address = static_cast<uint16_t>(highest);
    }
    next_shown &= 0xFFFF;
    if (rules.highest == HighestRule::NextAddress) print_highest(ctx, next_shown == 0 ? 0xFFFF : next_shown);
    else print_highest(ctx, ctx.highest_address);
}

void load_binary(RunContext& ctx, std::string_view data) {
    const LoaderRules& rules = ctx.desc.loader;
    announce(ctx);
    const uint32_t offset = rules.offset ? ctx.load_offset : 0;
    size_t length = data.size();
    bool extra = false;
    if (rules.bounded && length > ctx.images.size()) {
        length = ctx.images.size();
        extra = true;
    }
    uint32_t addr = offset;
    for (size_t k = 0, n; k < length; k += n) {
        // Up to the next multiple of 256, where the progress figure is due.
        n = std::min<size_t>(0x100 - (addr & 0xFF), length - k);
        ctx.images.load(addr, data.data() + k, n);
        addr = (addr + static_cast<uint32_t>(n)) & 0xFFFF;
        progress(ctx, addr);
    }
    if (extra) ctx.console.print("extra data in binary file ignored");
    if (rules.highest == HighestRule::None || !ctx.desc.loaded_range) {
        ctx.load_offset = 0;
        ctx.highest_address = static_cast<uint16_t>(ctx.images.size() - 1);
    } else if (length > 0 && offset + length > 0xFFFF) {
        // A file that reaches 0xFFFF ends the range there, so that every byte from
        // load_offset up stays in the listing; bytes that wrapped to 0 and lie below
        // load_offset stay outside.
        ctx.highest_address = 0xFFFF;
        addr = 0;
    } else {
        ctx.highest_address = static_cast<uint16_t>((addr - 1) & 0xFFFF);
    }
    if (rules.highest == HighestRule::NextAddress) print_highest(ctx, addr == 0 ? 0xFFFF : addr);
    else print_highest(ctx, ctx.highest_address);
}

} // namespace frame
