// Pass 1: the walk that has the processor mark every target.
#include <cstdint>

#include "frame/passes.h"

namespace frame {

namespace {

// A pathological control file could make every walk reveal one more change;
// the walks stop after this many.
constexpr int kMaxWalks = 256;

void walk(RunContext& ctx, bool show) {
    const bool figures = ctx.desc.progress == ProgressStyle::Figures;
    const Processor& proc = ctx.proc;
    const Images& images = ctx.images;
    const uint32_t highest = ctx.highest_address;
    uint8_t* const visited = ctx.pass1_visited.data();
    uint32_t a = ctx.load_offset;
    FlowState state = proc.entry_state(a);
    // Progress: the figures on entering a new block of 256 bytes, a dot on landing
    // at its start.
    uint32_t next_block = show ? (a | 0xFF) + 1 : UINT32_MAX;
    while (a <= highest) {
        visited[a & 0xFFFF] = 1;
        // Data is stepped over as Pass 2 steps it: a word or address-table item by
        // two bytes, any other data byte or gap by one.
        unsigned step = data_step(images.flag(a));
        if (step == 0) {
            const Instruction in = proc.decode(ctx, a, state);
            // Most instructions name no address.
            if (in.target_count != 0 || in.has_operand_address) mark_references(ctx, in);
            step = in.length != 0 ? in.length : 1;
        }
        uint32_t next = a + step;
        proc.fall_into(state, next);
        if (next > 0xFFFF) break;
        if (next >= next_block) {
            if (figures) {
                ctx.console.print("\rPass 1 ");
                ctx.console.print_hex4(next & 0xFF00);
            } else if ((next & 0xFF) == 0) {
                ctx.console.print(".");
            }
            next_block = (next | 0xFF) + 1;
        }
        a = next;
    }
}

} // namespace

void mark_references(RunContext& ctx, const Instruction& in) {
    // A restart is written with its number (rst 38h), so its target gets no label.
    if (!in.restart)
        for (unsigned k = 0; k < in.target_count; ++k) ctx.mark_reference(in.targets[k]);
    if (in.has_operand_address) ctx.mark_reference(in.operand_address);
}

void pass1(RunContext& ctx) {
    const bool figures = ctx.desc.progress == ProgressStyle::Figures;
    ctx.console.print(figures ? "Pass 1 0000" : "\rPass 1");
    ctx.pass1_visited.assign(0x10000, 0);
    ctx.pass1_active = true;
    for (int n = 0; n < kMaxWalks; ++n) {
        ctx.pass1_dirty = false;
        if (n > 0) std::fill(ctx.pass1_visited.begin(), ctx.pass1_visited.end(), 0);
        ctx.proc.begin_pass(ctx, 1);
        walk(ctx, n == 0);
        if (!ctx.pass1_dirty) break;
    }
    ctx.pass1_active = false;
    ctx.console.print("\rPass 1 - Reference search complete");
}

} // namespace frame
