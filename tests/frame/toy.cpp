/*
 * Gives the frame a small instruction set to disassemble and a description for each of three
 * flavours. attr() packs an opcode's operand count and its end-of-flow flag into one byte;
 * decode() turns that into flow and write_code_line() into text, so the two agree on lengths.
 * target() likewise serves both, which keeps the operands printed in step with the addresses
 * followed. write_code_line() leaves the attribute in ctx.out.last_attr, where filler_follows()
 * and separator_after() read it, so their answers concern the line written last. The option and
 * control hooks record what they receive for tests to inspect.
 */
#include "toy.h"

namespace toy {

using namespace frame;

namespace {

const char* kUsage[] = {
    "Usage: toy <filename> [options]",
    "Options may be entered Unix style (-d) or DOS style (/b)",
    "\t-d include address and data in the comment field.",
    "Examples:",
    "\ttoy filename bd",
};

} // namespace

// Works in layers: common settings first, then those Pelk and Mub share, then Mub's own. Vak and
// Pelk return early. A setting put in the middle layer therefore reaches Mub too, unless the last
// layer sets it again, as it does with words_low_first and processor_codes.
ProgramDescription description(Flavour flavour) {
    ProgramDescription d;
    d.name = "toy";
    d.version_major = 1;
    d.version_minor = 0;
    d.banner = "\nTOY Test Disassembler V1.0\nA processor of the frame's tests\n";
    d.usage.assign(std::begin(kUsage), std::end(kUsage));
    d.extension = ".toy";
    d.option_letters = "adbhsx";
    d.control.processor_codes = "FKMR";
    d.listing.ascii_macro = true;
    d.equates = capitalised_equates();
    if (flavour == Flavour::Vak) return d;

    d.words_low_first = true;
    d.listing.ascii_macro = false;
    d.listing.high_text_counts_four = true;
    d.listing.full_line_comment_shows_all = true;
    d.control.processor_codes = "";
    d.control.keep_line_end = true;
    d.control.label_needs_letter = true;
    d.equates = lower_case_equates();
    if (flavour == Flavour::Pelk) {
        d.loader.highest = HighestRule::NextAddress;
        return d;
    }

    // Back to high byte first, so 10 01 00 is a jump to 0100h for Mub as for Vak, and to 0001h for
    // Pelk.
    d.words_low_first = false;
    d.space_size = 0x1000;
    d.loaded_range = false;
    d.announce_init = false;
    // The letters a and x are gone and 1 is new. Dropping x goes with loader.offset being false
    // below.
    d.option_letters = "1dsbh";
    d.progress = ProgressStyle::Dots;
    d.loader.max_count = 32;
    d.loader.offset = false;
    d.loader.progress = false;
    d.loader.highest = HighestRule::None;
    d.loader.bounded = true;
    d.loader.line_numbers = false;
    d.control.processor_codes = "R";
    d.control.unknown_prefix = "\n";
    d.control.code_char_signed = false;
    d.control.spinner = false;
    d.control.range_check = true;
    d.control.clear_line_always = true;
    d.control.table_words_beyond_space = true;
    d.listing.text_uses_byte_directive = true;
    d.listing.word_comment = {" - ", "  "};
    d.listing.table_comment = {"   ", "  "};
    d.equates.misc_needs_mid = true;
    d.equates.progress = false;
    return d;
}

// Bits 0 and 1 count the operand bytes, and 0x80 says that control does not run on to the next
// instruction. A jump gives 0x82: three bytes, no fall-through.
uint8_t ToyProcessor::attr(uint8_t op) {
    // Has to precede the switch, where 00 would otherwise get the one operand of the 01 to 0f
    // group.
    if (op == 0x00 || op == 0xFF) return 0x00;
    switch (op >> 4) {
    case 0x0: return 0x01;
    case 0x1: return 0x82;
    case 0x2: return 0x02;
    case 0x3: return 0x80;
    case 0x4: return 0x01;
    case 0x5: return 0x02;
    // 60 takes the byte behind it as the second half of a pair; 61 to 6f are plain one-byte
    // instructions.
    case 0x6: return op == 0x60 ? 0x81 : 0x00;
    default: return 0x00;
    }
}

void ToyProcessor::option(RunContext& ctx, char letter) {
    options_seen += letter;
    ctx.console.print("toy option\n");
}

// The code is recorded before the address is checked, so a refused line is recorded as well. The
// message leaves out the first two characters of the line, which must therefore be at least that
// long.
void ToyProcessor::control_line(RunContext& ctx, const ControlLine& line) {
    control_codes_seen += line.code;
    if (line.start < 0x80)
        ctx.console.printf("\rInvalid toy address: 0x%x in '%s'\n", line.start, line.text.c_str() + 2);
}

uint32_t ToyProcessor::target(const RunContext& ctx, uint32_t a, uint8_t op) const {
    uint8_t b1 = ctx.images.byte(a + 1), b2 = ctx.images.byte(a + 2);
    // The offset is signed and counts from the byte after the two-byte branch. 40 fe at 10h gives
    // 10h + 2 - 2, a branch to itself. The mask wraps a result below 0 or above ffffh.
    if ((op >> 4) == 0x4) return (a + 2 + static_cast<int8_t>(b1)) & 0xFFFF;
    return desc_.words_low_first ? (b1 | b2 << 8) : (b1 << 8 | b2);
}

Instruction ToyProcessor::decode(const RunContext& ctx, uint32_t a, FlowState&) const {
    uint8_t op = ctx.images.byte(a);
    unsigned kind = op >> 4;
    Instruction in;
    in.length = (attr(op) & 0x03) + 1;
    in.falls_through = !(attr(op) & 0x80);
    in.call = kind == 0x2;
    in.returns = kind == 0x3;
    in.conditional = kind == 0x4;
    // The 50 to 5f group also carries a 16-bit operand but is left out, so its value is not
    // followed as code.
    if (kind == 0x1 || kind == 0x2 || kind == 0x4) in.add_target(target(ctx, a, op));
    return in;
}

std::string ToyProcessor::header_title(const RunContext& ctx) const {
    return ";\n;  TOY V1.0 Disassembly of " + ctx.settings.input_name;
}

// A jump leaves 0x82, which has the default bit 0x80 set, so padding behind it is filler. After a
// call, with 0x02, the same bytes are kept as code.
bool ToyProcessor::filler_follows(const RunContext& ctx) const { return ctx.out.last_attr & filler_bit; }

// Tests a fixed 0x80 and not filler_bit, so a test that changes the filler rule does not move the
// separators.
bool ToyProcessor::separator_after(const RunContext& ctx) const { return ctx.out.last_attr & 0x80; }

unsigned ToyProcessor::write_code_line(RunContext& ctx, uint32_t a) {
    Listing& out = ctx.out;
    uint8_t op = ctx.images.byte(a);
    uint8_t at = attr(op);
    unsigned operands = at & 0x03;
    out.last_opcode = op == 0x60 ? ctx.images.byte(a + 1) : op;
    out.last_attr = at;
    write_label_field(ctx, a);
    out.out_column = 8;
    unsigned kind = op == 0xFF ? 0xF : op >> 4;
    // 00 shares its high digit with the "ld a,#" group and needs a case of its own. 0x10 is free
    // for that because a high digit is at most 0xf; it has nothing to do with opcode 10, which
    // arrives here as 0x1.
    switch (op == 0x00 ? 0x10u : kind) {
    case 0x10: out.write_mnemonic("nop"); break;
    case 0x0:
        out.write_mnemonic("ld a,#");
        ctx.write_value(ctx.images.byte(a + 1));
        break;
    case 0x1:
        out.write_mnemonic("jmp ");
        ctx.write_address_name(target(ctx, a, op));
        break;
    case 0x2:
        out.write_mnemonic("call ");
        ctx.write_address_name(target(ctx, a, op));
        break;
    case 0x3: out.write_mnemonic("ret"); break;
    case 0x4:
        out.write_mnemonic("br ");
        ctx.write_address_name(target(ctx, a, op));
        break;
    case 0x5:
        out.write_mnemonic("lxi ");
        ctx.write_value(target(ctx, a, op));
        break;
    case 0x6:
        if (op != 0x60) {
            out.write_mnemonic("inc");
            break;
        }
        out.write(ctx.settings.byte_directive);
        out.write("\t60h,");
        out.write_hex(ctx.images.byte(a + 1));
        break;
    case 0xF: out.write_mnemonic(op == 0xFF ? "mov r,a" : "inc"); break;
    default: out.write_mnemonic("inc"); break;
    }
    // Marks the operand bytes as the inside of an instruction: a jump at 0 marks 1 and 2.
    for (unsigned k = 1; k <= operands; ++k) ctx.mark_mid(a + k);
    if (ctx.settings.opt_comment) write_code_comment(ctx, a, operands);
    // Equals the length decode() reports, the opcode plus its operands.
    return operands + 1;
}

void ToyProcessor::write_equate_sections(RunContext& ctx) {
    if (!processor_section) return;
    section_break(ctx);
    ctx.out.write("\n;\tToy Equates\n;");
    ctx.out.sep_count = 0;
    ctx.out.write("\ntoyreg:\tequ\t5");
}

// The flavour and the bit are captured by value, so the factory can be kept after this call
// returns. It makes a new processor each time it is called, so the records of one run do not leak
// into the next.
support::ProcessorFactory factory(Flavour flavour, uint8_t filler_bit) {
    return [flavour, filler_bit] {
        auto proc = std::make_unique<ToyProcessor>(flavour);
        proc->filler_bit = filler_bit;
        return proc;
    };
}

} // namespace toy
