// A run context without files, for driving vak's writer and Pass 1 step directly.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "frame/console.h"
#include "frame/context.h"
#include "i8051/vak.h"

struct Bench {
    frame::Console console;
    i8051::Vak vak;
    frame::RunContext ctx{vak, console};

    Bench() {
        ctx.load_offset = 0;
        ctx.highest_address = 0xFFFF;
    }

    // Loads bytes at an address (flag 0x00, as the loader leaves them).
    void put(uint32_t at, const std::vector<uint8_t>& bytes) {
        for (size_t i = 0; i < bytes.size(); ++i) {
            ctx.images.set_byte(at + i, bytes[i]);
            ctx.images.set_flag(at + i, 0x00);
        }
    }
    void label(uint16_t value, const std::string& name) { ctx.labels.add_entry(value, name); }
    void symbol(uint16_t value, const std::string& name) { ctx.symbols.add_entry(value, name); }
    void sort() {
        if (ctx.labels.count()) ctx.labels.sort_table(console, [] {});
        if (ctx.symbols.count()) ctx.symbols.sort_table(console, [] {});
    }
    // A control line of code letter, start address and name, as the reader hands it on.
    void control(char code, uint32_t start, const std::string& name, const std::string& text) {
        frame::ControlLine line;
        line.text = text;
        line.code = code;
        line.raw = static_cast<unsigned char>(code);
        line.start = start;
        line.end = start;
        line.mark = name.empty() ? 0 : name[0];
        line.name = name;
        vak.control_line(ctx, line);
    }
    // What write_instruction writes for the instruction at `at`.
    std::string instruction(uint32_t at) {
        const size_t before = ctx.out.pending().size();
        ctx.out.out_column = 8;
        vak.write_instruction(ctx, at);
        return ctx.out.pending().substr(before);
    }
    std::string written() const { return ctx.out.pending(); }
};
