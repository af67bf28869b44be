// Pass 2: the walk that writes the listing: gaps, data items, filler, cut and code.
#include <ctime>

#include "frame/passes.h"

namespace frame {

namespace {

// A pending block is written at this size. As 512 is a multiple of both line lengths, a run of
// plain text or bytes without labels is cut only where a line is full anyway.
constexpr unsigned kBlockLimit = 512;
constexpr unsigned kTextLine = 32;
constexpr unsigned kByteLine = 8;

// Steps through the loaded range and sends each address to gap(), data() or code() by its flag.
// Text characters and single bytes are not written at once but collected in a block, and at most
// one of the two blocks is in use, since each kind flushes the other. Words, gaps and code flush
// both before writing, which keeps the listing in address order.
class Walk {
public:
    explicit Walk(RunContext& ctx) : ctx_(ctx), im_(ctx.images), out_(ctx.out) {}

    void run();

private:
    // Blocks of pending text characters or bytes: consecutive addresses from start.
    struct Block {
        // Only the first address and a count are kept, so every item that is not part of the block
        // has to flush it first, or the addresses would no longer be consecutive.
        uint32_t start = 0;
        unsigned count = 0;
    };

    const std::string& text_directive() const {
        return ctx_.desc.listing.text_uses_byte_directive ? ctx_.settings.byte_directive : ctx_.settings.text_directive;
    }

    // The flush functions only note that a separator is due. gap() and code() write it, so a text
    // block and a byte block that follow each other are not parted.
    void owed_separator() {
        if (!out_.sep_pending) return;
        out_.sep_pending = false;
        out_.separator();
    }
    // Writes the org line once, before the first item after a gap, when that item's address is
    // known.
    void org_line(uint32_t i) {
        if (!out_.org_pending) return;
        if (out_.sep_count == 0) out_.write("\n;");
        out_.write("\n\torg\t");
        out_.write_hex(i);
        out_.write("\n;");
        ++out_.sep_count;
        out_.org_pending = false;
    }
    void flush_pending() {
        if (bytes_.count) flush_bytes();
        if (text_.count) flush_text();
    }
    // A label line in a block: the name or X%04x, a colon and a tab, recorded.
    void block_label(uint32_t a) {
        if (const std::string* name = ctx_.lookup_label(a)) {
            out_.write("\n");
            out_.write(*name);
            out_.write(":\t");
        } else {
            out_.write("\nX");
            out_.write_digits(a & 0xFFFF, 4);
            out_.write(":\t");
        }
        ctx_.label_line_written[a & 0xFFFF] = 1;
    }

    void flush_text();
    void flush_bytes();
    void byte_comment(uint32_t from, uint32_t to, bool leave_out_text);

    void gap(uint32_t& i);
    void data(uint32_t& i, uint8_t f);
    void text_item(uint32_t i);
    void byte_item(uint32_t i);
    void append_byte(uint32_t i);
    void word_item(uint32_t i, bool table);
    void code(uint32_t& i, uint8_t f);

    RunContext& ctx_;
    Images& im_;
    Listing& out_;
    Block text_;
    Block bytes_;
};

// Writes the block in lines of up to 32 characters. An address with FLAG_REF starts a new line
// with its label, so 40 characters with a label on the eleventh give lines of 10 and 30.
void Walk::flush_text() {
    const bool comment = ctx_.settings.opt_comment;
    bool open = false;
    unsigned chars = 0;
    uint32_t line_start = 0;
    auto close = [&] {
        out_.write("'");
        if (comment) {
            out_.tab_to(49, true);
            out_.write("; ");
            out_.write_digits(line_start & 0xFFFF, 4);
        }
        open = false;
    };
    for (unsigned k = 0; k < text_.count; ++k) {
        uint32_t a = text_.start + k;
        if (im_.flag(a) & FLAG_REF) {
            // After a full line open is already false, so a label right behind it does not close
            // the line twice.
            if (open) close();
            block_label(a);
            out_.write(text_directive());
            out_.write("\t'");
            out_.out_column = 17;
            open = true;
            chars = 0;
            line_start = a;
        } else if (!open) {
            out_.write("\n\t");
            out_.write(text_directive());
            out_.write("\t'");
            // The tab leads to column 16 and the apostrophe takes one more. The column is set by
            // hand so that the comment lines up whatever stood before.
            out_.out_column = 17;
            open = true;
            chars = 0;
            line_start = a;
        }
        out_.write_char(static_cast<char>(im_.byte(a)));
        if (++chars == kTextLine) close();
    }
    if (open) close();
    text_.count = 0;
    out_.sep_pending = true;
}

// The -d comment of a byte line: the first address still without comment and the
// characters of the bytes from there to 'to', leaving out bytes that keep FLAG_TEXT
// when asked to.
void Walk::byte_comment(uint32_t from, uint32_t to, bool leave_out_text) {
    out_.tab_to(49, true);
    out_.write("; ");
    out_.write_digits(from & 0xFFFF, 4);
    out_.write(" ");
    for (uint32_t a = from; a <= to; ++a) {
        if (leave_out_text && (im_.flag(a) & FLAG_TEXT)) continue;
        out_.write_char(printable_char(im_.byte(a)));
    }
}

// Writes the block as comma-separated values, with a new line at each label or once the count
// reaches eight. Under high_text_counts_four, a character with bit 7 set counts as four, so two of
// them fill a line.
void Walk::flush_bytes() {
    const bool comment = ctx_.settings.opt_comment;
    const bool four = ctx_.desc.listing.high_text_counts_four;
    const bool all_on_full_line = ctx_.desc.listing.full_line_comment_shows_all;
    const std::string& directive = ctx_.settings.byte_directive;
    bool open = false;
    unsigned values = 0;
    uint32_t uncommented = bytes_.start; // first byte of the open line still without comment
    for (unsigned k = 0; k < bytes_.count; ++k) {
        uint32_t a = bytes_.start + k;
        uint8_t f = im_.flag(a);
        uint8_t b = im_.byte(a);
        if (f & FLAG_REF) {
            // A label cuts the open line short, so the bytes already on it get their comment
            // before the new line begins.
            if (comment && open && values > 0) byte_comment(uncommented, a - 1, false);
            block_label(a);
            out_.write(directive);
            out_.write("\t");
            out_.out_column = 16;
            open = true;
            values = 0;
            uncommented = a;
        } else if (!open) {
            out_.out_column = 16;
            out_.write("\n\t");
            out_.write(directive);
            out_.write("\t");
            out_.out_column = 16;
            open = true;
            values = 0;
            uncommented = a;
        } else {
            out_.write(",");
        }
        unsigned counts = 1;
        // A symbol with this value goes before both the number and the character form.
        if (const std::string* name = ctx_.lookup_symbol(b)) {
            out_.write(*name);
        } else if (!(f & FLAG_TEXT)) {
            out_.write_hex(b);
        } else {
            uint8_t c = b & 0x7F;
            // A character with bit 7 set; the apostrophe would not assemble as '''.
            if ((b & 0x80) && c >= 0x20 && c <= 0x7A && c != 0x27) {
                out_.write("'");
                out_.write_char(static_cast<char>(c));
                out_.write("'+80h");
                if (four) counts = 4;
            } else {
                out_.write_hex(b);
                // Without FLAG_TEXT the byte is no longer left out by byte_comment(), so a value
                // written as a number shows its character there.
                im_.set_flag(a, f & ~FLAG_TEXT);
            }
        }
        values += counts;
        // The test is not for equality because a count of four can step over the limit: five plain
        // bytes and one such character make nine.
        if (values >= kByteLine) {
            if (comment) byte_comment(uncommented, a, !all_on_full_line);
            open = false;
            values = 0;
        }
    }
    // Only a line cut short by the end of the block is left here; a full one has had its comment
    // and cleared open.
    if (comment && open && values > 0) byte_comment(uncommented, bytes_.start + bytes_.count - 1, true);
    bytes_.count = 0;
    out_.sep_pending = true;
}

// The flush has to come first, as it is what makes the separator due. The org line waits for the
// next item, so a long gap gives just one.
void Walk::gap(uint32_t& i) {
    flush_pending();
    owed_separator();
    out_.org_pending = true;
    out_.last_attr = 0xFF;
    i += 1;
}

void Walk::append_byte(uint32_t i) {
    if (bytes_.count == 0) bytes_.start = i;
    if (++bytes_.count == kBlockLimit) flush_bytes();
}

void Walk::text_item(uint32_t i) {
    if (bytes_.count) flush_bytes();
    org_line(i);
    if (is_text_char(im_.byte(i))) {
        if (text_.count == 0) text_.start = i;
        if (++text_.count == kBlockLimit) flush_text();
    } else {
        // FLAG_TEXT stays set beside FLAG_BYTE, so flush_bytes() can still write the value as a
        // character plus 80h.
        im_.set_flag(i, im_.flag(i) | FLAG_BYTE);
        if (text_.count) flush_text();
        append_byte(i);
    }
}

void Walk::byte_item(uint32_t i) {
    if (text_.count) flush_text();
    org_line(i);
    append_byte(i);
}

// Words are written at once, one to a line, after any pending block.
void Walk::word_item(uint32_t i, bool table) {
    flush_pending();
    org_line(i);
    write_label_field(ctx_, i);
    out_.write(ctx_.settings.word_directive);
    out_.write("\t");
    uint8_t b0 = im_.byte(i), b1 = im_.byte(i + 1);
    // Bytes 34 12 give 0x1234 with the low byte first and 0x3412 otherwise.
    uint32_t w = ctx_.desc.words_low_first ? (b0 | b1 << 8) : (b0 << 8 | b1);
    // A table entry is an address, so a label is looked up before a symbol; with neither, the X
    // name is written.
    if (table) {
        if (const std::string* label = ctx_.lookup_label(w)) out_.write(*label);
        else if (const std::string* symbol = ctx_.lookup_symbol(w)) out_.write(*symbol);
        else ctx_.write_xname(w);
    } else {
        ctx_.write_value(w);
    }
    if (ctx_.settings.opt_comment) {
        const ListingRules::ItemComment& form =
            table ? ctx_.desc.listing.table_comment : ctx_.desc.listing.word_comment;
        out_.write("\t\t; ");
        out_.write_digits(i & 0xFFFF, 4);
        out_.write(form.after_address);
        out_.write_digits(b0, 2);
        out_.write_char(' ');
        out_.write_digits(b1, 2);
        out_.write(form.before_chars);
        out_.write_char(printable_char(b0));
        out_.write_char(printable_char(b1));
    }
    // This is the second byte of a two-byte item that follows, so a label on that item's first
    // byte does not upset the exact comparison. A table joins onto a word or another table, but a
    // word behind a table is separated.
    uint8_t next = im_.flag(i + 3);
    bool joined = next == FLAG_ADDR || (!table && next == FLAG_WORD);
    if (!joined) out_.separator();
}

void Walk::data(uint32_t& i, uint8_t f) {
    if (!(out_.last_attr & 0x80) && !out_.org_pending) {
        // Code ran on into data.
        out_.last_attr = 0xFF;
        out_.separator();
    }
    // The reference flag is removed before the kind is compared. Text that also has FLAG_BYTE
    // matches none of the three kinds and so goes to byte_item().
    uint8_t kind = f & ~FLAG_REF;
    if (kind == FLAG_TEXT) {
        text_item(i);
        i += 1;
    } else if (kind == FLAG_WORD) {
        word_item(i, false);
        i += 2;
    } else if (kind == FLAG_ADDR) {
        word_item(i, true);
        i += 2;
    } else {
        byte_item(i);
        i += 1;
    }
    // A character ahead in a text region that cannot be text becomes byte data.
    if (i <= 0xFFFF) {
        uint8_t ahead = im_.flag(i);
        if (ahead != FLAG_EMPTY && (ahead & FLAG_TEXT) && !is_text_char(im_.byte(i)))
            im_.set_flag(i, ahead | FLAG_BYTE);
    }
}

// Drops filler, cuts a run of 0x00 or 0xFF, or has the processor write an instruction. The first
// two mark the byte empty and call for a new org line; a referenced byte is kept from both, so its
// label still gets a line.
void Walk::code(uint32_t& i, uint8_t f) {
    uint8_t b = im_.byte(i);
    bool zero_or_ff = b == 0x00 || b == 0xFF;
    if (ctx_.proc.filler_follows(ctx_) && !(f & FLAG_REF) && zero_or_ff) {
        // Filler behind a jump, a gap or data: dropped.
        flush_pending();
        owed_separator();
        im_.set_flag(i, FLAG_EMPTY);
        out_.org_pending = true;
        i += 1;
        return;
    }
    if ((out_.last_opcode == 0x00 || out_.last_opcode == 0xFF) && !(f & (FLAG_REF | FLAG_VOID | FLAG_CODE)) &&
        zero_or_ff) {
        // A run of 0x00 or 0xFF behind such an instruction: cut. A block pending
        // since (data behind a prefix pair written as data) is written first and
        // takes the comment on its last line.
        flush_pending();
        im_.set_flag(i, FLAG_EMPTY);
        out_.org_pending = true;
        out_.write("\t; data truncated");
        out_.last_attr = 0xFF;
        i += 1;
        return;
    }
    // FLAG_CODE has done its work in the test above, where it keeps the byte from being cut, and
    // is cleared before the line is written.
    im_.set_flag(i, f & ~FLAG_CODE);
    flush_pending();
    owed_separator();
    org_line(i);
    unsigned length = ctx_.proc.write_code_line(ctx_, i);
    // A length of 0 would leave the walk at the same address for good.
    if (length == 0) length = 1;
    // Cleared before the separator, which then counts as the first one since this instruction.
    out_.sep_count = 0;
    if (ctx_.proc.separator_after(ctx_)) out_.separator();
    i += length;
}

void Walk::run() {
    const bool figures = ctx_.desc.progress == ProgressStyle::Figures;
    uint32_t i = ctx_.load_offset;
    while (i <= ctx_.highest_address) {
        uint32_t from = i;
        uint8_t f = im_.flag(i);
        // FLAG_EMPTY is compared as a whole value before the data bits are tested.
        if (f == FLAG_EMPTY) gap(i);
        else if (f & FLAG_DATA) data(i, f);
        else code(i, f);
        ctx_.proc.after_step(ctx_, i);
        // Leaving here also skips the progress figure, which would show 0000 at 0x10000.
        if (i > 0xFFFF) break;
        if (figures) {
            // A step from 0x01ff to 0x0201 still prints 0200, while a dot needs a landing right on
            // the start of a block.
            if ((i >> 8) != (from >> 8)) {
                ctx_.console.print("\rPass 2 ");
                ctx_.console.print_hex4(i & 0xFF00);
            }
        } else if ((i & 0xFF) == 0) {
            ctx_.console.print(".");
        }
    }
    // The range may end in text or bytes, and nothing after the loop would write that block.
    flush_pending();
}

} // namespace

void pass2(RunContext& ctx) {
    const bool figures = ctx.desc.progress == ProgressStyle::Figures;
    ctx.console.print(figures ? "\nPass 2 0000" : "\nPass 2");
    if (!ctx.out.open(ctx.path_of(ctx.settings.output_name))) {
        ctx.console.print("\n* Can't open file ");
        ctx.console.print(ctx.settings.output_name);
        ctx.console.print(" *\n");
        throw Fatal{2};
    }
    if (!ctx.clock_fixed) {
        std::time_t now = std::time(nullptr);
        // If the local time cannot be had, ctx.clock keeps its value.
        if (const std::tm* local = std::localtime(&now)) ctx.clock = *local;
    }
    Listing& out = ctx.out;
    out.write(ctx.proc.header_title(ctx));
    out.writef("\n;  %d/%d/%d %d:%02d", ctx.clock.tm_mon + 1, ctx.clock.tm_mday, ctx.clock.tm_year + 1900,
               ctx.clock.tm_hour, ctx.clock.tm_min);
    if (ctx.settings.opt_ascii && ctx.desc.listing.ascii_macro) {
        out.write("\n;\nascii\tmacro\tx");
        out.write("\n\t");
        out.write(ctx.settings.byte_directive);
        out.write("\t'#x#'");
        out.write("\n\tendm");
    }
    // The start state makes the first item write an org line and keeps data there from being taken
    // as code that ran on.
    out.org_pending = true;
    out.sep_count = 0;
    out.sep_pending = false;
    out.last_opcode = 0;
    out.last_attr = 0xFF;
    ctx.proc.begin_pass(ctx, 2);

    Walk(ctx).run();
    ctx.console.print("\rPass 2 - Source generation complete");
    // The equates come after the walk, when label_line_written shows which addresses were given a
    // label line.
    ctx.proc.write_equate_sections(ctx);
}

} // namespace frame
