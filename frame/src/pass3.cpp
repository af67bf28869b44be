// Pass 3: equates for every name the listing uses but Pass 2 did not define, and the end.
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
    first = true;
    for (uint32_t a = 0; a <= 0xFFFF; ++a) {
        if (!ctx.label_line_written[a] && !ctx.labels.peek(static_cast<uint16_t>(a))) {
            uint8_t f = ctx.images.flag(a);
            bool referenced = (f & FLAG_REF) && !(f & FLAG_VOID) && (!style.misc_needs_mid || (f & FLAG_MID));
            if (referenced || ctx.xname_written[a]) {
                heading(ctx, first, style.misc_heading);
                out.write("\nX");
                out.write_digits(a, 4);
                out.write(style.colon ? ":\tequ\t" : "\tequ\t");
                out.write_hex(a);
            }
        }
        if (show_figures && a < 0xFFFF && ((a + 1) & 0xFFF) == 0) {
            ctx.console.print("\rPass 3 ");
            ctx.console.print_hex4(a + 1);
        }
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
