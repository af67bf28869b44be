#include "frame/listing.h"

#include <cstdarg>

#include "frame/context.h"
#include "frame/text.h"

namespace frame {

namespace {
constexpr size_t kDrainAt = 1 << 16;
}

Listing::~Listing() {
    if (file_) std::fclose(file_);
}

bool Listing::open(const std::string& path) {
    file_ = std::fopen(path.c_str(), "wb");
    failed_ = false;
    buffer_.clear();
    return file_ != nullptr;
}

void Listing::drain() {
    if (!file_ || buffer_.empty()) return;
    if (std::fwrite(buffer_.data(), 1, buffer_.size(), file_) != buffer_.size()) failed_ = true;
    buffer_.clear();
}

bool Listing::close() {
    if (!file_) return false;
    drain();
    if (std::fflush(file_) != 0 || std::ferror(file_)) failed_ = true;
    if (std::fclose(file_) != 0) failed_ = true;
    file_ = nullptr;
    return !failed_;
}

void Listing::write(std::string_view text) {
    for (char c : text) {
        if (c == '\t') out_column = (out_column + 8) & ~7u;
        else if (c == '\n') out_column = 0;
        else ++out_column;
    }
    buffer_.append(text);
    if (file_ && buffer_.size() >= kDrainAt) drain();
}

void Listing::write_char(char c) { write(std::string_view(&c, 1)); }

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

void Listing::write_hex(uint32_t value) { write(hex_notation(value)); }

void Listing::write_mnemonic(std::string_view text) {
    for (char c : text) write_char(c == ' ' ? '\t' : c);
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

std::string hex_notation(uint32_t value) {
    if (value < 10) return std::string(1, static_cast<char>('0' + value));
    std::string digits = strprintf("%x", value);
    if (digits[0] >= 'a') digits.insert(digits.begin(), '0');
    digits.push_back('h');
    return digits;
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
            out.writef("\nX%04x:", addr & 0xFFFF);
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
    Listing& out = ctx.out;
    const Images& im = ctx.images;
    while (out.out_column < 32) out.tab();
    uint8_t op = im.byte(addr), b1 = im.byte(addr + 1), b2 = im.byte(addr + 2);
    out.writef("; %04x   %02x", addr & 0xFFFF, op);
    if (operand_bytes == 0) out.write("      ");
    else if (operand_bytes == 1) out.writef(" %02x   ", b1);
    else out.writef(" %02x %02x", b1, b2);
    out.writef("   %c", printable_char(op));
    if (operand_bytes >= 1) out.write_char(printable_char(b1));
    if (operand_bytes >= 2) out.write_char(printable_char(b2));
}

void section_break(RunContext& ctx) {
    if (ctx.out.sep_count == 0 || ctx.out.sep_pending) ctx.out.write("\n;");
}

} // namespace frame
