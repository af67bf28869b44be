/*
 * Buffers the listing text and formats its recurring parts: hexadecimal numbers, label fields and
 * code comments. Text collects in a fixed buffer that drains to the file, or to a string when no
 * file is open. A failed write is remembered until close(), which then discards the file instead
 * of committing it. The formatting functions also keep out_column up to date, since later tabs are
 * worked out from it.
 */
#include "frame/listing.h"

#include <algorithm>
#include <cstdarg>

#include "frame/context.h"
#include "frame/text.h"

namespace frame {

// Works out once where the text leaves the column when it starts at a tab stop. "ld hl" becomes
// "ld", a tab and "hl": the column goes to 2, then 8, then 10. A line break restarts the count at
// 0, so the result no longer depends on the starting column.
MnemonicText::MnemonicText(std::string_view text) : text_(text) {
    unsigned col = 0;
    for (char& c : text_) {
        if (c == ' ') c = '\t';
        if (c == '\n') relative_ = false;
        col = c == '\t' ? (col + 8) & ~7u : c == '\n' ? 0 : col + 1;
    }
    aligned_advance_ = col;
}

bool Listing::open(const std::string& path) {
    failed_ = false;
    used_ = 0;
    spill_.clear();
    return file_.open(path);
}

// Text for the file goes to it until a write fails; after that it is dropped,
// as the file will not be kept.
void Listing::drain() {
    if (used_ == 0) return;
    if (std::FILE* f = file_.get()) {
        if (!failed_ && std::fwrite(buffer_, 1, used_, f) != used_) failed_ = true;
    } else {
        spill_.append(buffer_, used_);
    }
    used_ = 0;
}

// The buffer is drained first to keep the text in order. A piece larger than the whole buffer then
// goes straight to the file or the string.
void Listing::overflow(const char* p, size_t n) {
    drain();
    if (n <= kBuffer) {
        std::memcpy(buffer_, p, n);
        used_ = n;
    } else if (std::FILE* f = file_.get()) {
        if (!failed_ && std::fwrite(p, 1, n, f) != n) failed_ = true;
    } else {
        spill_.append(p, n);
    }
}

bool Listing::close() {
    if (!file_.get()) return false;
    // The last drain can fail as well, so failed_ is tested only after it.
    drain();
    if (failed_) {
        file_.discard();
        return false;
    }
    return file_.commit();
}

void Listing::writef(const char* fmt, ...) {
    va_list ap;
    va_start(ap, fmt);
    char small[256];
    va_list copy;
    // The first vsnprintf uses up ap, so the second try with a larger buffer needs its own copy.
    va_copy(copy, ap);
    int n = std::vsnprintf(small, sizeof small, fmt, ap);
    va_end(ap);
    if (n >= 0 && static_cast<size_t>(n) < sizeof small) {
        write(std::string_view(small, static_cast<size_t>(n)));
    } else if (n >= 0) {
        std::string big(static_cast<size_t>(n) + 1, '\0');
        std::vsnprintf(big.data(), big.size(), fmt, copy);
        big.resize(static_cast<size_t>(n));
        write(big);
    }
    va_end(copy);
}

void Listing::write_hex(uint32_t value) {
    size_t n = hex_text(value, room(12));
    used_ += n;
    out_column += static_cast<unsigned>(n);
}

void Listing::separator() {
    write("\n;");
    ++sep_count;
}

// Values below 10 are written as one decimal digit, others in hexadecimal with an h, and a 0 goes
// before a leading letter: 9 gives "9", 0x38 "38h" and 0xff "0ffh". The longest result is 10
// characters, without a terminating zero.
size_t hex_text(uint32_t value, char* buf) {
    static const char hex[] = "0123456789abcdef";
    if (value < 10) {
        buf[0] = static_cast<char>('0' + value);
        return 1;
    }
    char digits[8];
    size_t n = 0;
    for (uint32_t v = value; v; v >>= 4) digits[n++] = hex[v & 0xF];
    size_t len = 0;
    if (digits[n - 1] >= 'a') buf[len++] = '0';
    while (n) buf[len++] = digits[--n];
    buf[len++] = 'h';
    return len;
}

std::string hex_notation(uint32_t value) {
    char buf[12];
    return std::string(buf, hex_text(value, buf));
}

// Bit 7 is ignored, so 0xC1 shows as 'A'.
char printable_char(uint8_t byte) {
    uint8_t c = byte & 0x7F;
    return (c >= 0x20 && c <= 0x7E) ? static_cast<char>(c) : '.';
}

// The apostrophe is left out because it delimits the text in the listing.
bool is_text_char(uint8_t byte) { return byte >= 0x20 && byte <= 0x7E && byte != 0x27; }

void write_label_field(RunContext& ctx, uint32_t addr) {
    uint8_t f = ctx.images.flag(addr);
    Listing& out = ctx.out;
    if ((f & FLAG_REF) && !(f & FLAG_VOID)) {
        size_t written;
        if (const std::string* name = ctx.lookup_label(addr)) {
            out.write("\n");
            out.write(*name);
            out.write(":");
            written = name->size() + 2;
        } else {
            out.write("\nX");
            out.write_digits(addr & 0xFFFF, 4);
            out.write(":");
            written = 7;
        }
        ctx.label_line_written[addr & 0xFFFF] = 1;
        // The count includes the line break. A name of six letters gives 8 and the tab leads to
        // column 8; with seven, name and colon already fill eight columns, so the instruction goes
        // on a line of its own.
        out.write(written > 8 ? "\n\t" : "\t");
    } else {
        out.write("\n\t");
    }
    out.out_column = 8;
}

void write_code_comment(RunContext& ctx, uint32_t addr, unsigned operand_bytes) {
    static const char hex[] = "0123456789abcdef";
    Listing& out = ctx.out;
    const Images& im = ctx.images;
    out.tab_to(32, false);
    const uint8_t op = im.byte(addr), b1 = im.byte(addr + 1), b2 = im.byte(addr + 2);
    // "; 0123   op b1 b2   ccc": the bytes that are not there are blanks, and so
    // are their characters but that those are left out.
    char* d = out.reserve_plain(24);
    std::memcpy(d, ";                   ", 20);
    d[2] = hex[(addr >> 12) & 0xF];
    d[3] = hex[(addr >> 8) & 0xF];
    d[4] = hex[(addr >> 4) & 0xF];
    d[5] = hex[addr & 0xF];
    d[9] = hex[op >> 4];
    d[10] = hex[op & 0xF];
    d[20] = printable_char(op);
    // The opcode's character ends at place 21, and each operand byte adds one, so at most 23 of
    // the 24 reserved places are used.
    size_t n = 21;
    if (operand_bytes >= 1) {
        d[12] = hex[b1 >> 4];
        d[13] = hex[b1 & 0xF];
        d[n++] = printable_char(b1);
    }
    if (operand_bytes >= 2) {
        d[15] = hex[b2 >> 4];
        d[16] = hex[b2 & 0xF];
        d[n++] = printable_char(b2);
    }
    out.commit_plain(n);
}

void section_break(RunContext& ctx) {
    if (ctx.out.sep_count == 0 || ctx.out.sep_pending) ctx.out.write("\n;");
}

} // namespace frame
