#include "i8051/vak.h"

#include <array>

#include "frame/context.h"
#include "frame/listing.h"
#include "frame/text.h"
#include "i8051/opcodes.h"
#include "i8051/tracing.h"

namespace i8051 {

// Built on the first call and shared from then on, so the returned reference stays valid for the
// rest of the program.
const frame::ProgramDescription& vak_description() {
    static const frame::ProgramDescription desc = [] {
        frame::ProgramDescription d;
        d.name = "vak";
        // header_title prints these two numbers, while the banner below spells the version out
        // itself, so a version change has to touch both.
        d.version_major = 2;
        d.version_minor = 6;
        d.banner = "\nVAK 8051/8052 Disassembler V2.6\n"
                   "ROM image to assembler source, Intel HEX or binary input\n"
                   "\n";
        d.usage = {
            "Usage: vak <filename> [options]",
            "Options may be entered Unix style (-d) or DOS style (/b)",
            "\t-a use ascii macro instead of db/defb for text.",
            "\t-d include address and data in the comment field.",
            "\t-b force .bin extension on input file.",
            "\t-h force .hex extension on input file.",
            "\t   If neither 'b' nor 'h' is specified, VAK will first search",
            "\t   for a .hex file, and if not found, then a .bin file",
            "\t-s use 'defb' and 'defw' instead of 'db' and 'dw' for binary data.",
            "\t-x add a hexadecimal offset to file addresses.",
            "",
            "Options may be entered in a freeform fashion as long as a dash (-) or",
            "a slash (/) preceeds any option that preceeds the filename.",
            "Examples:",
            "\tvak filename bd",
            "\tvak -d filename x100",
            "\tvak /h filename d -x100",
        };
        d.extension = ".vak";
        d.option_letters = "adbhsx";
        d.space_size = 0x10000;
        d.announce_init = true;
        // Agrees with the operand order in with_address and write_instruction, which take the high
        // byte first.
        d.words_low_first = false;
        d.progress = frame::ProgressStyle::Figures;
        d.control.processor_codes = "FKMR";
        d.listing.ascii_macro = true;
        d.equates = frame::capitalised_equates();
        return d;
    }();
    return desc;
}

const frame::ProgramDescription& Vak::description() const { return vak_description(); }

void Vak::reset(frame::RunContext&) { names.reset(); }

void Vak::control_line(frame::RunContext& ctx, const frame::ControlLine& line) { names.control_line(ctx, line); }

namespace {

// What the opcode alone tells of an instruction; decode adds the addresses.
constexpr frame::Instruction opcode_facts(uint8_t op) {
    const uint8_t attr = attr_table[op];
    const uint8_t flow = flow_table[op];
    frame::Instruction in;
    in.length = (attr & ATTR_OPBYTES) + 1u;
    in.defined = op != OP_RESERVED;
    in.falls_through = in.defined && !(attr & ATTR_NOFALL);
    in.call = flow & FLOW_CALL;
    in.returns = flow & FLOW_RETURN;
    in.conditional = flow & FLOW_COND;
    if (flow & FLOW_TABLE) in.indirect = frame::IndirectJump::TableA;
    return in;
}

// Worked out as the program is compiled: read-only data, whose pages a run reads
// only when it decodes 8051 code.
constexpr std::array<frame::Instruction, 256> facts_table = [] {
    std::array<frame::Instruction, 256> t;
    for (unsigned op = 0; op < 256; ++op) t[op] = opcode_facts(static_cast<uint8_t>(op));
    return t;
}();

// An instruction that names an address: a code target or, for mov dptr,#, data.
frame::Instruction with_address(const frame::Images& images, uint32_t a, uint8_t op, uint8_t flow) {
    // Works on a copy, so the address added below belongs to this one instruction and the shared
    // entry stays as it is.
    frame::Instruction in = facts_table[op];
    const uint8_t attr = attr_table[op];
    // The mask takes off bit 7, so the kind matches whether or not that bit is set.
    if ((attr & 0x7F) == KIND_IMM16) {
        // High byte first: operand bytes 12 34 give 0x1234.
        const uint32_t value = images.byte(a + 1) * 256u + images.byte(a + 2);
        if (flow & FLOW_TARGET) in.add_target(value);
        else in.set_operand_address(value);
    } else {
        // The opcode goes along because an 11-bit absolute branch keeps its top three address bits
        // there.
        in.add_target(branch_target(images, a, op, attr));
    }
    return in;
}

} // namespace

// The flow state goes unused: an 8051 instruction decodes the same whatever ran before it.
frame::Instruction Vak::decode(const frame::RunContext& ctx, uint32_t a, frame::FlowState&) const {
    const uint8_t op = ctx.images.byte(a);
    const uint8_t flow = flow_table[op];
    if (flow & (FLOW_TARGET | FLOW_VALUE)) return with_address(ctx.images, a, op, flow);
    return facts_table[op];
}

std::string Vak::header_title(const frame::RunContext& ctx) const {
    const frame::ProgramDescription& d = description();
    return frame::strprintf(";\n;  VAK V%d.%d 8051 Disassembly of ", d.version_major, d.version_minor) +
           ctx.settings.input_name;
}

bool Vak::filler_follows(const frame::RunContext& ctx) const { return (ctx.out.last_attr & ATTR_NOFALL) != 0; }

// Unlike filler_follows this also holds after the reserved opcode, which gives that line its
// closing separator.
bool Vak::separator_after(const frame::RunContext& ctx) const {
    return (ctx.out.last_attr & ATTR_NOFALL) != 0 || ctx.out.last_opcode == OP_RESERVED;
}

// Returns the number of bytes used, opcode included, so the caller can step to the next address.
unsigned Vak::write_code_line(frame::RunContext& ctx, uint32_t a) {
    frame::Listing& out = ctx.out;
    const uint8_t op = ctx.images.byte(a);
    const uint8_t attr = attr_table[op];
    out.last_opcode = op;
    // The reserved opcode stands between separator lines like data.
    if (op == OP_RESERVED && out.sep_count == 0) out.separator();
    frame::write_label_field(ctx, a);
    out.out_column = 8;
    out.last_attr = attr;
    write_instruction(ctx, a);
    if (op == OP_RESERVED) out.write_hex(OP_RESERVED);
    // Takes the count of operand bytes, 0 for a one-byte instruction, not the length returned
    // below.
    if (ctx.settings.opt_comment) frame::write_code_comment(ctx, a, attr & ATTR_OPBYTES);
    return (attr & ATTR_OPBYTES) + 1u;
}

void Vak::write_equate_sections(frame::RunContext& ctx) { names.write_name_equates(ctx); }

std::vector<frame::TraceVector> Vak::trace_vectors() const { return vectors(); }

// Looks at the image at addr instead of the last line written, so the answer does not depend on
// listing progress.
bool Vak::filler_dropped_after(const frame::RunContext& ctx, uint32_t addr, const frame::Instruction&) const {
    return (attr_table[ctx.images.byte(addr)] & ATTR_NOFALL) != 0;
}

void Vak::recognise_jump(const frame::TraceView& view, frame::TraceFindings& found) const {
    recognise_table_jump(view, found);
}

void Vak::write_instruction(frame::RunContext& ctx, uint32_t a) {
    frame::Listing& out = ctx.out;
    a &= 0xFFFF;
    const uint8_t op = ctx.images.byte(a);
    const uint8_t attr = attr_table[op];
    // Both operand bytes are fetched for each opcode, used or not. The mask wraps them, so an
    // instruction at 0xFFFF takes them from 0x0000 and 0x0001.
    const uint8_t b1 = ctx.images.byte((a + 1) & 0xFFFF);
    const uint8_t b2 = ctx.images.byte((a + 2) & 0xFFFF);

    static const std::vector<frame::MnemonicText> mnemonics = frame::prepare_mnemonics(mnemonic_table);
    out.write_mnemonic(mnemonics[op]);
    const unsigned operands = attr & ATTR_OPBYTES;
    // Marks just the operand bytes this opcode really has.
    if (operands >= 1) ctx.mark_mid((a + 1) & 0xFFFF);
    if (operands >= 2) ctx.mark_mid((a + 2) & 0xFFFF);

    const uint16_t target = (attr & (ATTR_ABS11 | ATTR_REL)) ? branch_target(ctx.images, a, op, attr) : 0;
    // Target of a two-byte-operand relative branch, written after a comma.
    auto comma_target = [&] {
        out.write(",");
        ctx.write_address_name(target);
    };

    switch (attr & 0x7F) {
    case KIND_NONE: break;
    case KIND_IMM: ctx.write_value(b1); break;
    case KIND_IMM16: {
        // A label at the value wins over a symbol; a value with neither goes to
        // write_address_name.
        const uint16_t v = static_cast<uint16_t>(b1 * 256u + b2);
        if (const std::string* label = ctx.lookup_label(v)) out.write(*label);
        else if (const std::string* symbol = ctx.lookup_symbol(v)) out.write(*symbol);
        else ctx.write_address_name(v);
        break;
    }
    case KIND_DIRECT:
        names.write_direct(out, b1);
        // These forms have the direct address as destination, so the source must follow it: 0x42
        // is orl direct,a and 0xF5 is mov direct,a. Forms that end with the address, such as 0xE5,
        // mov a,direct, add nothing.
        if ((op & 0x0F) == 0x02 || op == 0xF5) {
            out.write(",a");
        } else if (op == 0x86 || op == 0x87) {
            out.write(op & 1 ? ",@r1" : ",@r0");
        } else if (op >= 0x88 && op <= 0x8F) {
            out.write(",r");
            // The low three opcode bits are the register number: 0x8B gives r3.
            out.write_char(static_cast<char>('0' + (op & 7)));
        }
        break;
    // The bytes 85 30 40 therefore name 0x40 first and 0x30 after the comma.
    case KIND_DIR_DIR:
        // Destination (second byte) first, as the assembler writes it.
        names.write_direct(out, b2);
        out.write(",");
        names.write_direct(out, b1);
        break;
    case KIND_DIR_IMM:
        names.write_direct(out, b1);
        out.write(",#");
        ctx.write_value(b2);
        break;
    case KIND_BIT:
        names.write_bit(out, b1);
        // 0x92 is mov bit,c, where the carry is the source and follows the bit.
        if (op == 0x92) out.write(",c");
        break;
    case KIND_REL:
    case KIND_ABS11: ctx.write_address_name(target); break;
    case KIND_IMM_REL:
        ctx.write_value(b1);
        comma_target();
        break;
    case KIND_DIR_REL:
        names.write_direct(out, b1);
        comma_target();
        break;
    case KIND_BIT_REL:
        names.write_bit(out, b1);
        comma_target();
        break;
    default: break;
    }
}

} // namespace i8051
