/*
 * Supplies a generic disassembly frame with the settings, decoding and code lines of the 8048 and
 * 8041. Option '1' patches the opcode tables, and a change to them must be followed by
 * tables_changed(), because decode() starts from the facts cached there. The memory bank travels
 * in a FlowState: the caller's own in decode(), pass2_state_ while lines are written, so lines
 * must be written in the order of the walk. write_instruction leaves the attribute in
 * ctx.out.last_attr, from which filler_follows and separator_after judge the line just written.
 */
#include "i8048/mub.h"

#include "frame/context.h"
#include "frame/listing.h"
#include "i8048/tracing.h"

namespace i8048 {

namespace {

constexpr uint32_t SPACE_SIZE = 0x1000;
// Bit 11 of an address is the memory bank, so the 4096 addresses fall into two halves of 2048.
constexpr uint32_t BANK_1_START = 0x800;

frame::ProgramDescription build_description() {
    frame::ProgramDescription d;
    d.name = "mub";
    d.version_major = 2;
    d.version_minor = 0;
    d.banner = "\nMUB 8048/8041 Disassembler V 2.0\n"
               "Assembler source from 8048 and 8041 ROM images\n";
    d.usage = {
        "Usage: mub <filename> [options]",
        "Options may be entered Unix style (-d) or DOS style (/b)",
        "\t-1 disassemble 8041 code.",
        "\t-d include address and data in comment field.",
        "\t-s change 'db' and 'dw' to 'defb' and 'defw'.",
        "\t-b force .bin extension on input file.",
        "\t-h force .hex extension on input file.",
        "\t   If neither 'b' nor 'h' is specified, MUB will first search",
        "\t   for a .hex file, and if not found, then a .bin file.",
        "",
        "Options may be entered in a freeform fashion as long as a dash (-) or",
        "a slash (/) preceeds any option that preceeds the filename.",
        "Examples:",
        "\tmub filename bd",
        "\tmub -d filename b",
        "\tmub /b -d filename",
    };
    d.extension = ".mub";
    // Of these letters, Mub::option acts on '1' alone.
    d.option_letters = "1dsbh";
    d.space_size = SPACE_SIZE;
    d.loaded_range = false;
    d.announce_init = false;
    d.words_low_first = false;
    d.progress = frame::ProgressStyle::Dots;

    d.loader.max_count = 32;
    d.loader.offset = false;
    d.loader.progress = false;
    d.loader.highest = frame::HighestRule::None;
    d.loader.bounded = true;
    d.loader.line_numbers = false;

    // The one code that Mub::control_line acts on.
    d.control.processor_codes = "R";
    d.control.keep_line_end = true;
    d.control.unknown_prefix = "\n";
    d.control.code_char_signed = false;
    d.control.spinner = false;
    d.control.range_check = true;
    d.control.clear_line_always = true;
    d.control.label_needs_letter = true;
    d.control.table_words_beyond_space = true;

    d.listing.ascii_macro = false;
    d.listing.text_uses_byte_directive = true;
    d.listing.high_text_counts_four = true;
    d.listing.word_comment = {" - ", "  "};
    d.listing.table_comment = {"   ", "  "};

    d.equates = frame::lower_case_equates();
    d.equates.misc_needs_mid = true;
    d.equates.progress = false;
    return d;
}

} // namespace

// Built on the first call; the reference stays valid until the program ends.
const frame::ProgramDescription& mub_description() {
    static const frame::ProgramDescription d = build_description();
    return d;
}

// The page comes from the address of the operand byte, not of the opcode. A jump at 0x1FF has its
// operand at 0x200, so the operand 0x10 means 0x210. The mask also drops bit 12, which takes an
// operand address of 0x1000 to page 0.
uint32_t page_target(const frame::Images& images, uint32_t addr) {
    const uint32_t second = addr + 1;
    return (second & 0xF00) | images.byte(second);
}

// The top three opcode bits become address bits 8 to 10. For example, jmp (0xE4) with operand 0x56
// gives 0x700 + 0x56 = 0x756 in bank 0 and 0xF56 in bank 1.
uint32_t long_target(const frame::Images& images, uint32_t addr, uint8_t op, int mem_bank) {
    return (uint32_t(op & 0xE0) << 3) | images.byte(addr + 1) | (mem_bank ? BANK_1_START : 0);
}

Mub::Mub() : tables_(make_8048_tables()) { tables_changed(); }

const frame::ProgramDescription& Mub::description() const { return mub_description(); }

// Restores the 8048 tables, which undoes option '1'; that option therefore has to be applied after
// a reset to have effect.
void Mub::reset(frame::RunContext&) {
    tables_ = make_8048_tables();
    tables_changed();
    opt_8041_ = false;
    pass2_state_ = {};
}

void Mub::begin_pass(frame::RunContext&, int) { pass2_state_ = entry_state(0); }

void Mub::option(frame::RunContext& ctx, char letter) {
    if (letter != '1') return;
    opt_8041_ = true;
    apply_8041_variants(tables_);
    tables_changed();
    ctx.console.print("8041 disassembly\n");
}

// A register number is only checked against the range 0 to 15. An invalid one is reported with the
// text of its line, and nothing is stored in either case.
void Mub::control_line(frame::RunContext& ctx, const frame::ControlLine& line) {
    if (line.code != 'R') return;
    // Register names are accepted for compatibility with older control files;
    // they do not change the listing.
    if (line.start > 15) {
        ctx.console.printf("\rInvalid register address: 0x%x in '", unsigned(line.start));
        ctx.console.print(line.text);
        ctx.console.print("'\n");
    }
}

// Targets are left out of the facts because they depend on the operand byte and the bank, which
// decode() alone has.
void Mub::tables_changed() {
    for (unsigned op = 0; op < 256; ++op) {
        const uint8_t attr = tables_.attr_table[op];
        const uint8_t flow = tables_.flow_table[op];
        frame::Instruction& in = facts_[op];
        in = {};
        in.length = tables_.length_table[op];
        in.defined = (attr & ATTR_KIND) != KIND_UNDEF;
        // An undefined opcode ends the flow here although its attribute lacks ATTR_NOFALL.
        in.falls_through = in.defined && !(attr & ATTR_NOFALL);
        in.call = flow & FLOW_CALL;
        in.returns = flow & FLOW_RETURN;
        in.conditional = flow & FLOW_COND;
        if (flow & FLOW_PAGE_A) in.indirect = frame::IndirectJump::PageA;
    }
}

// Adds the target to the cached facts and moves the bank state on. After sel mb1 at 0x100, the jmp
// bytes 04 20 at 0x101 give the target 0x820, and the state returns to bank 0 because the jump
// itself lies below 0x800.
frame::Instruction Mub::decode(const frame::RunContext& ctx, uint32_t addr, frame::FlowState& state) const {
    const uint8_t op = ctx.images.byte(addr);
    const uint8_t kind = tables_.attr_table[op] & ATTR_KIND;
    const uint8_t flow = tables_.flow_table[op];
    // Works on a copy, so that the target added below does not end up in the shared facts.
    frame::Instruction in = facts_[op];
    // With neither bit set the bank stays as it was: a selection survives other instructions until
    // the next long jump or call uses it.
    if (flow & (FLOW_SEL_MB0 | FLOW_SEL_MB1)) state.bank = (flow & FLOW_SEL_MB1) ? 1 : 0;
    if (kind == KIND_PAGE) {
        in.add_target(page_target(ctx.images, addr));
    } else if (kind == KIND_LONG) {
        // The target must be computed before the bank is reset below, or a preceding sel mb would
        // be lost.
        in.add_target(long_target(ctx.images, addr, op, state.bank));
        // Behind a call, and after the jump, the bank is that of the code itself.
        state.bank = addr >= BANK_1_START ? 1 : 0;
    }
    return in;
}

// With no path leading to addr, the bank is assumed to be the half that the code lies in.
frame::FlowState Mub::entry_state(uint32_t addr) const {
    frame::FlowState s;
    s.bank = addr >= BANK_1_START ? 1 : 0;
    return s;
}

void Mub::fall_into(frame::FlowState& state, uint32_t addr) const {
    // Code from 0x800 on starts out in bank 1 once control walks onto it.
    if (addr == BANK_1_START) state.bank = 1;
}

// Applies the crossing at 0x800 to the state that write_instruction keeps between lines.
void Mub::after_step(frame::RunContext&, uint32_t addr) { fall_into(pass2_state_, addr); }

std::vector<frame::TraceVector> Mub::trace_vectors() const { return vectors(); }

// Looks at the opcode in the image rather than last_attr, so it does not depend on a line having
// been written. An undefined opcode gives false, although its falls_through is false too.
bool Mub::filler_dropped_after(const frame::RunContext& ctx, uint32_t addr, const frame::Instruction&) const {
    return (tables_.attr_table[ctx.images.byte(addr)] & ATTR_NOFALL) != 0;
}

void Mub::recognise_jump(const frame::TraceView& view, frame::TraceFindings& found) const {
    recognise_page_jump(view, tables_, found);
}

std::string Mub::header_title(const frame::RunContext& ctx) const {
    return std::string(";\n;  ") + (opt_8041_ ? "8041" : "8048") + " Disassembly of " + ctx.settings.input_name;
}

bool Mub::filler_follows(const frame::RunContext& ctx) const { return (ctx.out.last_attr & ATTR_NOFALL) != 0; }

bool Mub::separator_after(const frame::RunContext& ctx) const {
    // The whole attribute can be compared with KIND_UNDEF because undefined entries carry no other
    // bit.
    return (ctx.out.last_attr & ATTR_NOFALL) != 0 || ctx.out.last_attr == KIND_UNDEF;
}

unsigned Mub::write_instruction(frame::RunContext& ctx, uint32_t a) {
    frame::Listing& out = ctx.out;
    const uint8_t op = ctx.images.byte(a);
    const uint8_t b = ctx.images.byte(a + 1);
    const uint8_t attr = tables_.attr_table[op];

    // This moves pass2_state_ on, so call it once per instruction. A second call on a jmp after
    // sel mb1 would find the bank already reset and could name a different target.
    const frame::Instruction in = decode(ctx, a, pass2_state_);
    out.last_opcode = op;
    out.last_attr = attr;
    // An undefined opcode always stands between separator lines.
    if (attr == KIND_UNDEF && out.sep_count == 0) out.separator();

    frame::write_label_field(ctx, a);
    out.out_column = 0; // columns count from the mnemonic

    const std::string_view text = tables_.mnemonic_table[op];
    // An undefined opcode has no text: the byte directive takes its place, and the switch below
    // writes the opcode itself as the data.
    if (text.empty()) {
        out.write(ctx.settings.byte_directive);
        out.write("\t");
    } else {
        out.write_mnemonic(text);
    }

    switch (attr & ATTR_KIND) {
    case KIND_UNDEF: out.write_hex(op); break;
    case KIND_IMM:
        ctx.write_value(b);
        ctx.mark_mid(a + 1);
        break;
    case KIND_PAGE:
    case KIND_LONG:
        // decode() adds exactly one target for these two kinds, so targets[0] is set.
        ctx.write_address_name(in.targets[0]);
        ctx.mark_mid(a + 1);
        break;
    default: break;
    }
    return in.length;
}

// With the comment option on, the line ends in address, bytes and characters: for 23 41 at 0x100,
// the address, " - 23 41", then '#' and 'A'.
unsigned Mub::write_code_line(frame::RunContext& ctx, uint32_t a) {
    const unsigned length = write_instruction(ctx, a);
    if (ctx.settings.opt_comment) {
        frame::Listing& out = ctx.out;
        const uint8_t op = ctx.images.byte(a);
        const uint8_t b = ctx.images.byte(a + 1);
        out.tab_to(16, false);
        out.write("\t; ");
        out.write_digits(a, 4);
        out.write_plain(" - ");
        out.write_digits(op, 2);
        // For a one-byte instruction, b already belongs to the next address and is left out.
        if (length == 2) {
            out.write_char(' ');
            out.write_digits(b, 2);
        }
        out.tab();
        out.write_char(frame::printable_char(op));
        if (length == 2) out.write_char(frame::printable_char(b));
    }
    return length;
}

} // namespace i8048
