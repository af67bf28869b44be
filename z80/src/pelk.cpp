// pelk's description for the frame, its Pass 1 step and its instruction writer.
#include "z80/pelk.h"

#include <array>

#include "frame/context.h"
#include "frame/listing.h"
#include "z80/tables.h"
#include "z80/tracing.h"

namespace z80 {

using frame::RunContext;

namespace {

// The sum wraps at 64K, so an instruction that starts at 0ffffh takes its next byte from 0000h:
// (0ffffh + 1) AND 0ffffh = 0. Every byte read past the first goes through here, which keeps the
// address within the space.
uint32_t at(uint32_t a, uint32_t k) { return (a + k) & 0xFFFF; }

uint32_t word(uint8_t low, uint8_t high) { return low + 256u * high; }

// Target of a relative branch at a with displacement byte d.
uint32_t relative_target(uint32_t a, uint8_t d) { return (a + 2 + static_cast<int8_t>(d)) & 0xFFFF; }

// The version stands here twice, as the two numbers and again as "V 2.0" inside the banner text.
// Neither is derived from the other, so change them together.
frame::ProgramDescription make_description() {
    frame::ProgramDescription d;
    d.name = "pelk";
    d.version_major = 2;
    d.version_minor = 0;
    d.banner = "\nPELK Z80 Disassembler V 2.0\n"
               "ROM images of the Z80 back to assembler source\n"
               "\n";
    d.usage = {
        "Usage: pelk file [options]",
        "Options may be entered Unix style (-d) or DOS style (/b)",
        "\t-d include address and data in comment field.",
        "\t-x add hexadecimal offset to program addresses.",
        "\t-s change 'db' and 'dw' to 'defb' and 'defw'.",
        "\t-b force .bin extension on input file.",
        "\t-h force .hex extension on input file.",
        "\t   If neither 'b' nor 'h' is specified, PELK will first search",
        "\t   for a .hex file, and if not found, then a .bin file.",
        "",
        "Options may be entered in a freeform fashion as long as a dash (-) or",
        "a slash (/) preceeds any option that preceeds the filename.",
        "Examples:",
        "\tpelk filename bd",
        "\tpelk -d filename b",
        "\tpelk /b -d filename",
    };
    d.extension = ".z80";
    d.option_letters = "adbhsx";
    // 10000h addresses, the same limit that at() and relative_target() wrap to with their 0ffffh
    // mask.
    d.space_size = 0x10000;
    d.words_low_first = true;
    d.loader.highest = frame::HighestRule::NextAddress;
    d.control.processor_codes = "";
    d.control.keep_line_end = true;
    d.control.label_needs_letter = true;
    d.listing.ascii_macro = false;
    d.listing.high_text_counts_four = true;
    d.listing.full_line_comment_shows_all = true;
    d.equates = frame::lower_case_equates();
    return d;
}

} // namespace

const frame::ProgramDescription& pelk_description() {
    // Built on the first call and kept until the program ends, so the reference may be held.
    // Pelk::description() hands out this same object.
    static const frame::ProgramDescription desc = make_description();
    return desc;
}

const frame::ProgramDescription& Pelk::description() const { return pelk_description(); }

std::string Pelk::header_title(const RunContext& ctx) const {
    return ";\n;  Z80 Disassembly of " + ctx.settings.input_name;
}

namespace {

// What the bytes that select an instruction tell of it, without its addresses:
// the unprefixed opcode, or the second byte after CB, ED and DD/FD. decode reads
// these tables and adds the addresses.
constexpr frame::Instruction main_facts(uint8_t op) {
    // Only the opcode is looked at here; the result is worked out per opcode at compile time, so
    // nothing that depends on the memory image or the address may be added to it.
    const uint8_t attr = attr_table[op];
    const uint8_t flow = flow_table[op];
    frame::Instruction in;
    in.length = 1 + (attr & ATTR_OPBYTES);
    in.falls_through = !(flow & FLOW_STOP);
    in.call = flow & FLOW_CALL;
    in.returns = flow & FLOW_RETURN;
    in.conditional = flow & FLOW_COND;
    in.restart = flow & FLOW_RESTART;
    // ld hl,(nn) and ld a,(nn) read, ld (nn),hl and ld (nn),a write.
    if (attr == KIND_MEM16) in.operand_use = op & 0x08 ? frame::OperandUse::Read : frame::OperandUse::Write;
    // The restart address is in bits 3 to 5 of the opcode itself: 0dfh AND 38h = 18h. This is the
    // one target that needs no operand byte, so it can already be in the table.
    if (in.restart) in.add_target(op & 0x38);
    if (flow & FLOW_REGISTER) in.indirect = frame::IndirectJump::Register;
    // ret: to the caller, or to an address the code pushed (push de / ret).
    if (op == 0xC9) in.indirect = frame::IndirectJump::StackReturn;
    return in;
}

// An undefined pair: written as its two bytes of data.
constexpr frame::Instruction undefined_pair() {
    // Length 2 and no fall-through match what the writer does with such a pair: write_prefix_data
    // puts out two bytes and ATTR_NOFALL is set in last_attr. Both sides have to agree, or the
    // walk and the listing would step differently.
    frame::Instruction in;
    in.length = 2;
    in.defined = false;
    in.falls_through = false;
    return in;
}

constexpr frame::Instruction cb_facts(uint8_t op) {
    // One row of cb_op_table covers eight codes, one for each operand in the low three bits: code
    // 46h is in row 8. An empty text makes all eight codes of the row undefined.
    if (!cb_op_table[op >> 3][0]) return undefined_pair();
    frame::Instruction in;
    in.length = 2;
    return in;
}

constexpr frame::Instruction ed_facts(uint8_t op) {
    const uint8_t e = ed_attr_table[op];
    if (e == 0) return undefined_pair();
    frame::Instruction in;
    // The table counts the bytes after the ED byte, hence the 1 for ED itself: a count of 1 gives
    // length 2, a count of 3 gives length 4.
    in.length = 1 + (e & ED_LENGTH);
    in.returns = e & ED_RETURN;
    in.falls_through = !in.returns;
    in.has_operand_address = e & ED_ADDR;
    // A register pair number in ED_PAIR marks the store ld (nn),rr. Zero there leaves the load,
    // whose register is already part of its mnemonic text.
    if (e & ED_ADDR) in.operand_use = e & ED_PAIR ? frame::OperandUse::Write : frame::OperandUse::Read;
    return in;
}

// DD or FD and op; a DD CB form is checked against its fourth byte by decode.
constexpr frame::Instruction index_facts(uint8_t op) {
    const uint8_t x = index_attr_table[op];
    if (x == 0) return undefined_pair();
    const unsigned form = x & 0x0F, variant = x >> 4;
    frame::Instruction in;
    // The form numbers are chosen so that their low two bits count the bytes after the prefix:
    // FORM_ARITH, 6, gives 6 AND 3 = 2 and length 3; FORM_BIT, 7, gives 3 and length 4. A new form
    // number has to keep to this.
    in.length = 1 + (x & 0x03);
    // Variants from LONG_ADDRESSES up carry a displacement and an immediate byte in the same two
    // places, which must not be taken for an address.
    in.has_operand_address = form == FORM_LONG && variant < LONG_ADDRESSES;
    if (in.has_operand_address && variant == LONG_STORE) in.operand_use = frame::OperandUse::Write;
    if (in.has_operand_address && variant == LONG_FETCH) in.operand_use = frame::OperandUse::Read;
    if (form == FORM_SHORT && variant == SHORT_JUMP) {
        in.indirect = frame::IndirectJump::Register;
        in.falls_through = false;
    }
    return in;
}

using FactsTable = std::array<frame::Instruction, 256>;

// Taking the function as a parameter lets the four tables share one loop. The counter is unsigned
// and not uint8_t, which would wrap from 255 to 0 and never end the loop.
constexpr FactsTable facts_of(frame::Instruction (*facts)(uint8_t)) {
    FactsTable t;
    for (unsigned op = 0; op < 256; ++op) t[op] = facts(static_cast<uint8_t>(op));
    return t;
}

// Worked out as the program is compiled: read-only data, whose pages a run reads
// only when it decodes Z80 code.
constexpr FactsTable main_table = facts_of(main_facts);
constexpr FactsTable cb_table = facts_of(cb_facts);
constexpr FactsTable ed_table = facts_of(ed_facts);
constexpr FactsTable index_table = facts_of(index_facts);

// A CB, ED, DD or FD form: the facts of its second byte and its address. Out of
// line, so that the common unprefixed path of decode saves no registers.
[[gnu::noinline]] frame::Instruction decode_prefixed(const frame::Images& img, uint32_t a, uint8_t b1) {
    const uint8_t b2 = img.byte(at(a, 1));
    // A CB form is complete with its second byte: no address, and no further byte to check.
    if (b1 == 0xCB) return cb_table[b2];
    frame::Instruction in = b1 == 0xED ? ed_table[b2] : index_table[b2];
    // Pass 2 writes an unknown DD CB operation as the two-byte pair.
    if (b1 != 0xED && (index_attr_table[b2] & 0x0F) == FORM_BIT && !index_bit_defined(img.byte(at(a, 3))))
        return undefined_pair();
    // The address of an ED or index form is in its third and fourth bytes.
    if (in.has_operand_address) in.set_operand_address(word(img.byte(at(a, 2)), img.byte(at(a, 3))));
    return in;
}

// An unprefixed opcode: its facts and its address.
frame::Instruction decode_unprefixed(const frame::Images& img, uint32_t a, uint8_t b1, uint8_t attr) {
    // A copy of the table entry, since the targets and addresses added below belong to this one
    // instruction.
    frame::Instruction in = main_table[b1];
    if (attr & ATTR_ADDR16) {
        const uint32_t value = word(img.byte(at(a, 1)), img.byte(at(a, 2)));
        // The same two bytes mean different things: for a jp or call they are a place where code
        // goes on, for a load only an address that is used.
        if (flow_table[b1] & FLOW_TARGET) in.add_target(value);
        else in.set_operand_address(value);
    } else if (attr & ATTR_REL) {
        // The displacement counts from the end of the two-byte instruction: feh, that is -2, at
        // 0100h gives 0100h + 2 - 2 = 0100h, a jump to itself.
        in.add_target(relative_target(a, img.byte(at(a, 1))));
    }
    return in;
}

} // namespace

frame::Instruction decode_at(const frame::Images& img, uint32_t a) {
    const uint8_t b1 = img.byte(a);
    const uint8_t attr = attr_table[b1];
    // ATTR_PREFIX is set in KIND_CB (41h) as well as in KIND_PREFIX (40h), so this one test
    // catches all four prefixes.
    if (attr & ATTR_PREFIX) return decode_prefixed(img, a, b1);
    return decode_unprefixed(img, a, b1, attr);
}

frame::Instruction Pelk::decode(const RunContext& ctx, uint32_t a, frame::FlowState&) const {
    return decode_at(ctx.images, a);
}

std::vector<frame::TraceVector> Pelk::trace_vectors() const { return vectors(); }

void Pelk::recognise_jump(const frame::TraceView& view, frame::TraceFindings& found) const {
    recognise_register_jump(view, found);
}

frame::InlineData Pelk::inline_data(const frame::TraceView& view, uint32_t callee) const {
    return inline_data_of(view, callee);
}

// Relies on last_attr as write_instruction left it, so it answers for the instruction written
// last. An index or ED form with an address does not count, as its prefix byte has no ATTR_ADDR16.
bool Pelk::filler_follows(const RunContext& ctx) const { return (ctx.out.last_attr & ATTR_ADDR16) != 0; }

// filler_follows after the instruction: last_attr holds the first byte's attribute.
bool Pelk::filler_dropped_after(const RunContext& ctx, uint32_t addr, const frame::Instruction&) const {
    // This gives the same answer as filler_follows without anything having been written:
    // write_instruction only adds ATTR_NOFALL to last_attr later, never ATTR_ADDR16.
    return (attr_table[ctx.images.byte(addr)] & ATTR_ADDR16) != 0;
}

// Also true after an undefined pair, retn, reti and jp (ix), because write_instruction adds
// ATTR_NOFALL for these once it has seen their later bytes.
bool Pelk::separator_after(const RunContext& ctx) const { return (ctx.out.last_attr & ATTR_NOFALL) != 0; }

unsigned Pelk::write_code_line(RunContext& ctx, uint32_t addr) {
    frame::write_label_field(ctx, addr);
    // Set after the label field and before the instruction, so that the instruction's text is
    // counted from column 8 whatever the label field left there.
    ctx.out.out_column = 8;
    unsigned length = write_instruction(ctx, addr);
    if (ctx.settings.opt_comment) write_code_comment(ctx, addr, length);
    return length;
}

unsigned Pelk::write_instruction(RunContext& ctx, uint32_t a) {
    frame::Listing& out = ctx.out;
    const frame::Images& img = ctx.images;
    uint8_t b1 = img.byte(a);
    // All four bytes are fetched whatever the length turns out to be; at() keeps the addresses
    // valid at the top of memory.
    uint8_t b2 = img.byte(at(a, 1));
    uint8_t b3 = img.byte(at(a, 2));
    uint8_t b4 = img.byte(at(a, 3));
    uint8_t attr = attr_table[b1];

    out.last_opcode = b1;
    out.last_attr = attr;
    // Reset for each instruction, because the member still holds the value of the one before. For
    // unprefixed and CB codes it stays 1 and stands for the first byte.
    length_extra_ = 1;
    static const std::vector<frame::MnemonicText> mnemonics = frame::prepare_mnemonics(mnemonic_table);
    out.write_mnemonic(mnemonics[b1]);

    // The mask takes off ATTR_NOFALL, so that instructions with the same operand share a case
    // whether or not control goes on after them: 96h and 16h both reach KIND_ADDR16.
    switch (attr & 0x7F) {
    case KIND_NONE: break;
    case KIND_IMM8: ctx.write_value(b2); break;
    case KIND_PORT:
        out.write_char('(');
        ctx.write_value(b2);
        out.write_char(')');
        // Bit 3 tells the two port instructions apart: 0d3h has it clear and is out (n),a; 0dbh
        // has it set and is in a,(n), whose register is in the mnemonic already.
        if (!(b1 & 0x08)) out.write(",a");
        break;
    case KIND_ADDR16: ctx.write_address_name(word(b2, b3)); break;
    case KIND_MEM16:
        out.write_char('(');
        ctx.write_address_name(word(b2, b3));
        // Only the stores need a register after the bracket. The loads 2ah and 3ah have theirs in
        // the mnemonic text, "ld hl," and "ld a,".
        out.write(b1 == 0x22 ? "),hl" : b1 == 0x32 ? "),a" : ")");
        break;
    case KIND_REL: ctx.write_address_name(relative_target(a, b2)); break;
    case KIND_CB:
        if (cb_op_table[b2 >> 3][0]) {
            out.write_mnemonic(cb_op_table[b2 >> 3]);
            out.write_mnemonic(cb_reg_table[b2 & 0x07]);
        } else {
            write_prefix_data(ctx, 0xCB, b2);
            out.last_attr |= ATTR_NOFALL;
        }
        break;
    case KIND_PREFIX:
        // The attribute of a prefix byte counts no operand bytes, so for these forms length_extra_
        // is the whole length. 2 is the shortest; longer forms raise it.
        length_extra_ = 2;
        if (b1 == 0xDD || b1 == 0xFD) {
            out.last_attr |= write_index_instruction(ctx, a, b1 == 0xDD ? 'x' : 'y');
            break;
        }
        // ED
        out.last_opcode = b2;
        // The test for zero must come before ed_mnemonic is called, which has a text only for two
        // ranges of codes.
        if (uint8_t e = ed_attr_table[b2]; e == 0) {
            write_prefix_data(ctx, 0xED, b2);
            out.last_attr |= ATTR_NOFALL;
        } else {
            out.write_mnemonic(ed_mnemonic(b2));
            if (e == 0x81) out.last_attr |= ATTR_NOFALL;
            if (e & ED_ADDR) {
                out.write_char('(');
                ctx.write_address_name(word(b3, b4));
                out.write_char(')');
                // Indexed by the pair number of the store: 20h >> 4 = 2 gives ",de". A load has 0
                // there and gets nothing more.
                static const char* const pair_text[4] = {"", ",bc", ",de", ",sp"};
                out.write(pair_text[(e & ED_PAIR) >> 4]);
                length_extra_ = 4;
            }
        }
        break;
    }

    // Must come after the switch, which settles length_extra_: ld a,n has 1 + 1 = 2, ld ix,nn has
    // 0 + 4 = 4. The result has to equal the length that decode gives for the same bytes.
    unsigned length = (attr & ATTR_OPBYTES) + length_extra_;
    // Starts at 1, as the first byte is the instruction's own address; the others are recorded as
    // lying inside it, wrapped like the reads.
    for (unsigned k = 1; k < length; ++k) ctx.mark_mid(at(a, k));
    return length;
}

uint8_t Pelk::write_index_instruction(RunContext& ctx, uint32_t a, char letter) {
    frame::Listing& out = ctx.out;
    const frame::Images& img = ctx.images;
    uint8_t prefix = img.byte(a);
    uint8_t s = img.byte(at(a, 1));
    uint8_t d = img.byte(at(a, 2));
    uint8_t x = index_attr_table[s];
    // The high nibble picks the instruction within its form and indexes the text tables below, so
    // the order of those tables and the numbers in index_attr_table belong together.
    unsigned variant = x >> 4;
    const char ireg[3] = {'i', letter, 0};

    // The letter, "+" and the displacement of "(ix+d)" and its relatives.
    auto displacement = [&] {
        out.write_char(letter);
        out.write_char('+');
        ctx.write_value(d);
    };

    if (x == 0) {
        write_prefix_data(ctx, prefix, s);
        length_extra_ = 2;
        return ATTR_NOFALL;
    }

    switch (x & 0x0F) {
    case FORM_SHORT: {
        length_extra_ = 2;
        out.write_mnemonic(index_short_table[variant]);
        out.write(ireg);
        // One tail for each entry of index_short_table: variant 0 is "add ", ix, ",bc"; variant 9
        // is "jp (", ix, ")".
        static const char* const tail[11] = {",bc", ",de", "", "", "", ",sp", "", "", "", ")", ""};
        // add ix,ix names the index register twice. Its second operand depends on the prefix, so
        // it cannot stand in the fixed tail table.
        if (variant == 3) {
            out.write_char(',');
            out.write(ireg);
        }
        out.write(tail[variant]);
        if (variant == 9) return ATTR_NOFALL;
        break;
    }
    case FORM_DISP: {
        length_extra_ = 3;
        // Variants 2 to 7 load b, c, d, e, h, l and 8 to 13 store them. For a the order is turned
        // round: 14 stores and 15 loads, which is why 15 is tested separately below. Entries 0 and
        // 1 are inc and dec and never read.
        static const char regs[16] = {0, 0, 'b', 'c', 'd', 'e', 'h', 'l', 'b', 'c', 'd', 'e', 'h', 'l', 'a', 'a'};
        if (variant <= 1) {
            out.write_mnemonic(variant == 0 ? "inc (i" : "dec (i");
            displacement();
            out.write_char(')');
        } else if (variant <= 7 || variant == 15) {
            write_index_load(ctx, a, regs[variant], letter);
        } else {
            write_index_store(ctx, a, regs[variant], letter);
        }
        break;
    }
    case FORM_LONG: {
        length_extra_ = 4;
        out.write_mnemonic("ld ");
        // Used only by the three address variants. In ld (ix+d),n the same bytes are displacement
        // and immediate, and the default case reads them one by one.
        uint32_t v = word(d, img.byte(at(a, 3)));
        switch (variant) {
        case 0:
            out.write(ireg);
            out.write_char(',');
            ctx.write_address_name(v);
            break;
        case 1:
            out.write_char('(');
            ctx.write_address_name(v);
            out.write("),");
            out.write(ireg);
            break;
        case 2:
            out.write(ireg);
            out.write(",(");
            ctx.write_address_name(v);
            out.write_char(')');
            break;
        default:
            // The "i" is written here and the lambda goes on with the letter and "+", together
            // "(ix+".
            out.write("(i");
            displacement();
            out.write("),");
            ctx.write_value(img.byte(at(a, 3)));
            break;
        }
        break;
    }
    case FORM_ARITH:
        length_extra_ = 3;
        out.write_mnemonic(index_arith_table[variant]);
        displacement();
        out.write_char(')');
        break;
    case FORM_BIT: {
        uint8_t op = img.byte(at(a, 3));
        // The displacement comes before the operation byte, so whether the form exists is known
        // only from the fourth byte. If it does not, just the prefix and 0cbh become data and the
        // next line starts at the displacement, as in decode_prefixed.
        if (!index_bit_defined(op)) {
            write_prefix_data(ctx, prefix, 0xCB);
            length_extra_ = 2;
            return ATTR_NOFALL;
        }
        length_extra_ = 4;
        // Below 40h the rows follow bits 3 to 5: 3eh >> 3 = 7, "srl ". From 40h on the top two
        // bits choose: 46h >> 6 = 1, plus 7 is row 8, "bit ", and bits 3 to 5 become the bit
        // number.
        if (op < 0x40) {
            out.write_mnemonic(index_bit_table[op >> 3]);
        } else {
            out.write_mnemonic(index_bit_table[(op >> 6) + 7]);
            out.write_char(static_cast<char>('0' + ((op >> 3) & 0x07)));
            out.write_char(',');
        }
        out.write("(i");
        displacement();
        out.write_char(')');
        break;
    }
    }
    return 0;
}

void Pelk::write_index_load(RunContext& ctx, uint32_t a, char reg, char letter) {
    frame::Listing& out = ctx.out;
    out.write_mnemonic("ld ");
    out.write_char(reg);
    out.write(",(i");
    out.write_char(letter);
    out.write_char('+');
    ctx.write_value(ctx.images.byte(at(a, 2)));
    out.write_char(')');
}

void Pelk::write_index_store(RunContext& ctx, uint32_t a, char reg, char letter) {
    frame::Listing& out = ctx.out;
    out.write_mnemonic("ld ");
    out.write("(i");
    out.write_char(letter);
    out.write_char('+');
    ctx.write_value(ctx.images.byte(at(a, 2)));
    out.write("),");
    out.write_char(reg);
}

void Pelk::write_prefix_data(RunContext& ctx, uint8_t prefix, uint8_t second) {
    frame::Listing& out = ctx.out;
    // The directive comes from the settings, so this line follows the user's choice between db and
    // defb like other data.
    out.write(ctx.settings.byte_directive);
    out.write_char('\t');
    out.write_hex(prefix);
    out.write_char(',');
    out.write_hex(second);
}

void Pelk::write_code_comment(RunContext& ctx, uint32_t a, unsigned length) {
    // From column 32 on: the address and the bytes, at least one tab and on to
    // column 56, the characters.
    static const char hex[] = "0123456789abcdef";
    frame::Listing& out = ctx.out;
    uint8_t bytes[4];
    // Keeps the loops inside bytes[4] and inside the 19 and 4 characters reserved below.
    length = length < 4 ? length : 4;
    for (unsigned k = 0; k < length; ++k) bytes[k] = ctx.images.byte(at(a, k));
    out.tab_to(32, false);
    // Room for the longest case: "; ", four address digits, a blank, then three characters for
    // each of four bytes, 7 + 12 = 19.
    char* d = out.reserve_plain(19);
    d[0] = ';';
    d[1] = ' ';
    // Highest digit first: the shifts are 12, 8, 4, 0, so 1234h comes out as 1, 2, 3, 4.
    for (unsigned k = 0; k < 4; ++k) d[2 + k] = hex[(a >> (12 - 4 * k)) & 0xF];
    d[6] = ' ';
    for (unsigned k = 0; k < length; ++k) {
        d[7 + 3 * k] = ' ';
        d[8 + 3 * k] = hex[bytes[k] >> 4];
        d[9 + 3 * k] = hex[bytes[k] & 0xF];
    }
    // Only what was filled in is committed: 7 + 3 * 2 = 13 characters for two bytes.
    out.commit_plain(7 + 3 * length);
    out.tab_to(56, true);
    // A fresh pointer is taken, because the tabs written in between have moved the end of the
    // line.
    d = out.reserve_plain(4);
    for (unsigned k = 0; k < length; ++k) d[k] = frame::printable_char(bytes[k]);
    out.commit_plain(length);
}

} // namespace z80
