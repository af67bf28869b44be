#include "frame/listing.h"

#include <algorithm>
#include <cstdarg>

#include "frame/context.h"
#include "frame/text.h"

namespace frame {

Listing::~Listing() {
    if (file_) std::fclose(file_);
}

bool Listing::open(const std::string& path) {
    file_ = std::fopen(path.c_str(), "wb");
    failed_ = false;
    used_ = 0;
    spill_.clear();
    return file_ != nullptr;
}

void Listing::drain() {
    if (used_ == 0) return;
    if (!file_) {
        spill_.append(buffer_, used_);
    } else if (std::fwrite(buffer_, 1, used_, file_) != used_) {
        failed_ = true;
    }
    used_ = 0;
}

void Listing::overflow(const char* p, size_t n) {
    drain();
    if (n <= kBuffer) {
        std::memcpy(buffer_, p, n);
        used_ = n;
    } else if (!file_) {
        spill_.append(p, n);
    } else if (std::fwrite(p, 1, n, file_) != n) {
        failed_ = true;
    }
}

bool Listing::close() {
    if (!file_) return false;
    drain();
    if (std::fflush(file_) != 0 || std::ferror(file_)) failed_ = true;
    if (std::fclose(file_) != 0) failed_ = true;
    file_ = nullptr;
    return !failed_;
}

void Listing::write_digits(uint32_t value, int digits) {
    static const char hex[] = "0123456789abcdef";
    char buf[8];
    if (digits > 8) digits = 8;
    for (int k = digits - 1; k >= 0; --k) {
        buf[k] = hex[value & 0xF];
        value >>= 4;
    }
    write_plain(std::string_view(buf, static_cast<size_t>(digits)));
}

void Listing::writef(const char* fmt, ...) {
    va_list ap;
    va_start(ap, fmt);
    char small[256];
    va_list copy;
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
    char buf[12];
    size_t n = hex_text(value, buf);
    write_plain(std::string_view(buf, n));
}

void Listing::write_mnemonic(std::string_view text) {
    char buf[64];
    while (!text.empty()) {
        size_t n = std::min(text.size(), sizeof buf);
        unsigned col = out_column;
        for (size_t k = 0; k < n; ++k) {
            char c = text[k] == ' ' ? '\t' : text[k];
            buf[k] = c;
            col = advance(col, c);
        }
        out_column = col;
        put(buf, n);
        text.remove_prefix(n);
    }
}

void Listing::tab() { write_char('\t'); }

void Listing::tab_to(unsigned col, bool always_one) {
    if (always_one) tab();
    while (out_column < col) tab();
}

void Listing::separator() {
    write("\n;");
    ++sep_count;
}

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

char printable_char(uint8_t byte) {
    uint8_t c = byte & 0x7F;
    return (c >= 0x20 && c <= 0x7E) ? static_cast<char>(c) : '.';
}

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
        ctx.label_line_written[addr & 0xFFFF] = true;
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
    while (out.out_column < 32) out.tab();
    char buf[64];
    size_t n = 0;
    auto two = [&](uint8_t v) {
        buf[n++] = hex[v >> 4];
        buf[n++] = hex[v & 0xF];
    };
    uint8_t op = im.byte(addr), b1 = im.byte(addr + 1), b2 = im.byte(addr + 2);
    buf[n++] = ';';
    buf[n++] = ' ';
    two(static_cast<uint8_t>((addr >> 8) & 0xFF));
    two(static_cast<uint8_t>(addr & 0xFF));
    std::memcpy(buf + n, "   ", 3);
    n += 3;
    two(op);
    // "      " with no operand, " %02x   " with one, " %02x %02x" with two.
    buf[n++] = ' ';
    if (operand_bytes >= 1) two(b1);
    else buf[n++] = ' ', buf[n++] = ' ';
    buf[n++] = ' ';
    if (operand_bytes >= 2) two(b2);
    else buf[n++] = ' ', buf[n++] = ' ';
    std::memcpy(buf + n, "   ", 3);
    n += 3;
    buf[n++] = printable_char(op);
    if (operand_bytes >= 1) buf[n++] = printable_char(b1);
    if (operand_bytes >= 2) buf[n++] = printable_char(b2);
    out.write_plain(std::string_view(buf, n));
}

void section_break(RunContext& ctx) {
    if (ctx.out.sep_count == 0 || ctx.out.sep_pending) ctx.out.write("\n;");
}

} // namespace frame
