// The generated source: output file, column counting and Pass 2 state.
#pragma once
#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>

namespace frame {

class RunContext;

class Listing {
public:
    Listing() = default;
    Listing(const Listing&) = delete;
    Listing& operator=(const Listing&) = delete;
    ~Listing();

    // Creates the output file; false when it cannot be created.
    bool open(const std::string& path);
    // Flushes and closes; false on a write or close error.
    bool close();

    // Raw text, counted into out_column (a tab moves to the next multiple of 8,
    // a line feed back to 0).
    void write(std::string_view text);
    void write_char(char c);
    // Formatted text; fmt is always a literal of the program, never outside text.
    void writef(const char* fmt, ...) __attribute__((format(printf, 2, 3)));
    // The listing's number notation: 5, 0ah, 3fh, 0ffh, 1234h, 0c000h.
    void write_hex(uint32_t value);
    // Mnemonic text with every blank written as a tab.
    void write_mnemonic(std::string_view text);
    // One tab.
    void tab();
    // Tabs until the column is at least col (at least one tab when always_one).
    void tab_to(unsigned col, bool always_one);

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
    const std::string& pending() const { return buffer_; }

private:
    void drain();

    std::FILE* file_ = nullptr;
    bool failed_ = false;
    std::string buffer_;
};

// Text of n in the listing's notation.
std::string hex_notation(uint32_t value);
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
