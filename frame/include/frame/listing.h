// The generated source: output file, column counting and Pass 2 state.
#pragma once
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "files/replacing_file.h"

namespace frame {

class RunContext;

// A table text made ready for Listing::write_mnemonic once: blanks already tabs,
// and how far it moves the column when it starts on a multiple of 8.
class MnemonicText {
public:
    MnemonicText() = default;
    explicit MnemonicText(std::string_view text);
    const std::string& text() const { return text_; }
    // The column after it from column 0; only for a text without line feeds
    // (relative()) it is the advance from any multiple of 8.
    unsigned aligned_advance() const { return aligned_advance_; }
    bool relative() const { return relative_; }

private:
    std::string text_;
    unsigned aligned_advance_ = 0;
    bool relative_ = true;
};

// Prepared texts of a table of 256 mnemonics, one per opcode.
template <size_t Width> std::vector<MnemonicText> prepare_mnemonics(const char (&table)[256][Width]) {
    std::vector<MnemonicText> prepared;
    prepared.reserve(256);
    for (const auto& text : table) {
        size_t n = 0;
        while (n < Width && text[n]) ++n;
        prepared.emplace_back(std::string_view(text, n));
    }
    return prepared;
}

class Listing {
public:
    Listing() = default;
    Listing(const Listing&) = delete;
    Listing& operator=(const Listing&) = delete;

    // Creates the output file, under a temporary name beside path until close();
    // false when it cannot be created.
    bool open(const std::string& path);
    // Flushes, closes and puts the file in place of path; false on a write or
    // close error, and then whatever path held before is kept.
    bool close();

    // Raw text, counted into out_column (a tab moves to the next multiple of 8,
    // a line feed back to 0).
    void write(std::string_view text) {
        const size_t n = text.size();
        if (n > kBuffer) {
            out_column = column_after(out_column, text.data(), n);
            overflow(text.data(), n);
            return;
        }
        // Copied and counted in one go.
        char* d = room(n);
        unsigned col = out_column;
        for (char c : text) {
            *d++ = c;
            col = advance(col, c);
        }
        used_ += n;
        out_column = col;
    }
    // Text without tabs and line feeds: the column just moves on by its length.
    void write_plain(std::string_view text) {
        out_column += static_cast<unsigned>(text.size());
        put(text.data(), text.size());
    }
    void write_char(char c) {
        out_column = advance(out_column, c);
        put_char(c);
    }
    // Fixed-width plain text written in place: reserve_plain(n) gives room for up
    // to n characters (n at most 256), commit_plain(k) takes the first k of them,
    // which hold no tab or line feed.
    char* reserve_plain(size_t n) { return room(n); }
    void commit_plain(size_t k) {
        used_ += k;
        out_column += static_cast<unsigned>(k);
    }
    // Formatted text; fmt is always a literal of the program, never outside text.
    void writef(const char* fmt, ...) __attribute__((format(printf, 2, 3)));
    // The listing's number notation: 5, 0ah, 3fh, 0ffh, 1234h, 0c000h.
    void write_hex(uint32_t value);
    // Exactly digits lowercase hexadecimal digits ("%02x", "%04x"), at most 8.
    void write_digits(uint32_t value, int digits) {
        static const char hex[] = "0123456789abcdef";
        if (digits > 8) digits = 8;
        char* d = room(8);
        for (int k = digits - 1; k >= 0; --k) {
            d[k] = hex[value & 0xF];
            value >>= 4;
        }
        used_ += static_cast<size_t>(digits);
        out_column += static_cast<unsigned>(digits);
    }
    // Mnemonic text with every blank written as a tab.
    void write_mnemonic(std::string_view text) {
        if (text.size() > kBuffer) {
            for (char c : text) write_char(c == ' ' ? '\t' : c);
            return;
        }
        char* d = room(text.size());
        unsigned col = out_column;
        for (char c : text) {
            if (c == ' ') c = '\t';
            *d++ = c;
            col = advance(col, c);
        }
        used_ += text.size();
        out_column = col;
    }
    // The same for a prepared text: copied whole, the column moved on at once.
    void write_mnemonic(const MnemonicText& m) {
        const std::string& t = m.text();
        const bool aligned = (out_column & 7) == 0 && m.relative();
        out_column = aligned ? out_column + m.aligned_advance() : column_after(out_column, t.data(), t.size());
        put(t.data(), t.size());
    }
    // One tab.
    void tab() {
        out_column = (out_column + 8) & ~7u;
        put_char('\t');
    }
    // Tabs until the column is at least col (at least one tab when always_one).
    void tab_to(unsigned col, bool always_one) {
        if (always_one) tab();
        while (out_column < col) tab();
    }

    unsigned out_column = 0;

    // Pass 2 state.
    bool org_pending = true;
    unsigned sep_count = 0;
    bool sep_pending = false;
    uint8_t last_opcode = 0;
    uint8_t last_attr = 0xFF;

    // "\n;" and one more separator counted.
    void separator();

    // Everything written so far when no file is open (tests of the writer).
    std::string pending() const { return spill_ + std::string(buffer_, used_); }

private:
    static unsigned advance(unsigned col, char c) {
        if (c == '\t') return (col + 8) & ~7u;
        if (c == '\n') return 0;
        return col + 1;
    }
    static unsigned column_after(unsigned col, const char* p, size_t n) {
        for (size_t k = 0; k < n; ++k) col = advance(col, p[k]);
        return col;
    }
    void put(const char* p, size_t n) {
        if (n > kBuffer - used_) {
            overflow(p, n);
            return;
        }
        std::memcpy(buffer_ + used_, p, n);
        used_ += n;
    }
    void put_char(char c) {
        if (used_ == kBuffer) drain();
        buffer_[used_++] = c;
    }
    // Room for n more bytes (n at most kBuffer) at the end of the buffer; the caller
    // fills it and adds what it wrote to used_.
    char* room(size_t n) {
        if (n > kBuffer - used_) drain();
        return buffer_ + used_;
    }
    void overflow(const char* p, size_t n);
    void drain();

    static constexpr size_t kBuffer = 1 << 16;
    files::ReplacingFile file_;
    bool failed_ = false;
    char buffer_[kBuffer];
    size_t used_ = 0;
    std::string spill_; // text beyond the buffer when no file is open
};

// Text of n in the listing's notation.
std::string hex_notation(uint32_t value);
// The same into buf (at least 12 characters); returns the length.
size_t hex_text(uint32_t value, char* buf);
// byte AND 0x7F when printable, else '.'.
char printable_char(uint8_t byte);
// 0x20..0x7E except the apostrophe.
bool is_text_char(uint8_t byte);

// Listing operations that need the run.
// Label field of an instruction, word or address-table line: "\nNAME:" and a tab
// (or a new line and a tab for a long name) when referenced, else "\n\t".
// Leaves out_column at 8 and records the label line.
void write_label_field(RunContext& ctx, uint32_t addr);
// The -d comment field of an instruction line in the frame's layout
// ("; %04x   %02x ..." from column 32 on).
void write_code_comment(RunContext& ctx, uint32_t addr, unsigned operand_bytes);
// "\n;" when sep_count is 0 or a block has just been written.
void section_break(RunContext& ctx);

} // namespace frame
