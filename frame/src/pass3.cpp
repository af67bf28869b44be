// Pass 3: equates for every name the listing uses but Pass 2 did not define, and the end.
#include <algorithm>

#include "frame/passes.h"

namespace frame {

namespace {

void equate_line(RunContext& ctx, const std::string& name, uint32_t value) {
    Listing& out = ctx.out;
    out.write("\n");
    out.write(name);
    out.write(ctx.desc.equates.colon ? ":\tequ\t" : "\tequ\t");
    out.write_hex(value);
}

void heading(RunContext& ctx, bool& first, const std::string& text) {
    if (!first) return;
    first = false;
    section_break(ctx);
    ctx.out.write(text);
    ctx.out.sep_count = 0;
}

} // namespace

void pass3(RunContext& ctx) {
    const EquateStyle& style = ctx.desc.equates;
    const bool figures = ctx.desc.progress == ProgressStyle::Figures;
    const bool show_figures = figures && style.progress;
    Listing& out = ctx.out;
    ctx.console.print(figures ? "\nPass 3 0000" : "\nPass 3");

    // Labels of the control file that the listing uses and no label line defines.
    bool first = true;
    for (const name_entry* e : ctx.labels.index()) {
        if (!e->used || ctx.label_line_written[e->value]) continue;
        heading(ctx, first, style.label_heading);
        equate_line(ctx, e->name, e->value);
        out.sep_count = 0;
    }

    first = true;
    for (const name_entry* e : ctx.symbols.index()) {
        if (!e->used) continue;
        heading(ctx, first, style.symbol_heading);
        equate_line(ctx, e->name, e->value);
        out.sep_count = 0;
    }

    // X names: referenced addresses without a label line, and every X name written.
    // The labels of the control file are met in value order alongside the walk.
    first = true;
    const std::vector<name_entry*>& labels = ctx.labels.index();
    size_t next_label = 0;
    auto has_label = [&](uint32_t a) {
        while (next_label < labels.size() && labels[next_label]->value < a) ++next_label;
        return next_label < labels.size() && labels[next_label]->value == a;
    };
    const uint8_t* flags = ctx.images.flags().data();
    const uint32_t space = ctx.images.size();
    const uint8_t* xname = ctx.xname_written.data();
    const uint8_t* labelled = ctx.label_line_written.data();
    auto equate = [&](uint32_t a) {
        if (labelled[a] || has_label(a)) return;
        heading(ctx, first, style.misc_heading);
        out.write("\nX");
        out.write_digits(a, 4);
        out.write(style.colon ? ":\tequ\t" : "\tequ\t");
        out.write_hex(a);
    };
    const uint8_t need = style.misc_needs_mid ? FLAG_REF | FLAG_MID : FLAG_REF;
    for (uint32_t block = 0; block < 0x10000; block += 0x1000) {
        if (show_figures && block > 0) {
            ctx.console.print("\rPass 3 ");
            ctx.console.print_hex4(block);
        }
        // Inside the space an address counts when referenced (FLAG_VOID clear) or
        // written as an X name; beyond it, only as an X name.
        const uint32_t end = block + 0x1000;
        const uint32_t inside = std::min(end, std::max(block, space));
        for (uint32_t a = block; a < inside; ++a) {
            uint8_t f = flags[a];
            if ((f & (need | FLAG_VOID)) == need || xname[a]) equate(a);
        }
        for (uint32_t a = inside; a < end; ++a)
            if (xname[a]) equate(a);
    }
    ctx.console.print("\rPass 3 - Equate generation complete");

    bool owed = out.sep_count == 0 || out.sep_pending;
    if (style.double_semicolon_end) {
        if (owed) out.write("\n");
        out.write(";\n\tend\n;\n\n");
    } else {
        if (owed) out.write("\n;");
        out.write("\n\tend\n;\n\n");
    }
    if (!out.close()) {
        ctx.console.print("\n* Can't write file ");
        ctx.console.print(ctx.settings.output_name);
        ctx.console.print(" *\n");
        throw Fatal{2};
    }
}

} // namespace frame
