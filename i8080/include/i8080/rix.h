// rix: 8080/8085 ROM image to assembler source.
//
// A run is one `Rix` object: settings, both images, the loaded range, the pass state and
// the listing sink. Console text goes to the stream given at construction, so a whole run
// can execute in-process and its console be read back.
#pragma once

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "files/replacing_file.h"

namespace i8080 {

// Flag-space bits. FLAG_VOID and FLAG_UNLOADED are present only through the value 0xFF.
inline constexpr std::uint8_t FLAG_REF = 0x01;      // an instruction refers to the address
inline constexpr std::uint8_t FLAG_MID = 0x02;      // operand byte of a written instruction
inline constexpr std::uint8_t FLAG_VOID = 0x08;     // never loaded or dropped, not referenced
inline constexpr std::uint8_t FLAG_UNLOADED = 0x80; // no byte here (or dropped)
inline constexpr std::uint8_t FLAG_EMPTY = 0xFF;

inline constexpr int RIX_VERSION_MAJOR = 1;
inline constexpr int RIX_VERSION_MINOR = 0;

// Exit codes.
inline constexpr int EXIT_DONE = 0;
inline constexpr int EXIT_NO_MEMORY = 1;
inline constexpr int EXIT_FILE = 2; // input, output or a record

struct Settings {
    std::string base;
    std::string input_path;  // base + ".hex", or ".bin" with option b
    std::string output_path; // base + ".rix"
    std::uint16_t x_offset = 0;
    bool opt_comment = false; // d: address and bytes in a comment field
    bool opt_binary = false;  // b: raw binary input
};

// `rix file [options]`, the arguments after the program name. The first is the base name;
// every later one is scanned letter by letter. Empty when there is no argument at all.
std::optional<Settings> scan_command_line(const std::vector<std::string>& args);

// The listing's number notation: 0..9 as one digit, else lower-case hex with "h",
// with a leading 0 when the first digit is a letter.
std::string hex_notation(unsigned value);

// The byte as a character for the comment field, "." when not printable.
char printable_char(std::uint8_t byte);

class Rix {
public:
    // Relative file paths are opened below `dir` when it is given; messages and the
    // listing header show them as typed.
    explicit Rix(std::ostream& console, std::filesystem::path dir = {});

    // A whole run; returns the exit code.
    int run(const std::vector<std::string>& args);

    // ---- state, open to tests ----
    Settings settings;
    std::vector<std::uint8_t> program_space;
    std::vector<std::uint8_t> flag_space;
    std::uint16_t load_end = 0; // one past the highest address loaded
    bool walk_to_top = false;   // the walks include 0xFFFF (empty image, or one reaching 0xFFFF)
    std::vector<bool> labelled; // Pass 2 wrote a label line at the address
    std::string listing;        // generated source not yet written to the file

    // ---- the steps of a run ----
    void allocate_images(); // both images 0xFF, no label lines
    void load_binary(std::FILE* in);
    void load_hex(std::FILE* in);
    void reference_search();  // Pass 1
    void write_source_8080(); // Pass 2
    void write_equates();     // Pass 3, closes the output

    // Pass 2's instruction line at `a`; returns the address after the instruction.
    std::uint16_t write_instruction(std::uint16_t a);

    // Pass 2 state.
    int out_column = 0;
    bool org_pending = true;
    bool sep_written = false;
    std::uint8_t last_opcode = 0x01;
    std::uint8_t last_attr = 0xEF;

private:
    struct FileCloser {
        void operator()(std::FILE* f) const { std::fclose(f); }
    };

    std::ostream& console_;
    std::filesystem::path dir_;
    files::ReplacingFile out_; // the listing, put in place once complete
    bool out_failed_ = false;
    bool loaded_top_ = false; // a byte was stored at 0xFFFF

    std::string resolve(const std::string& path) const;
    void print(std::string_view text);
    void usage();
    [[noreturn]] void fail(int code, std::string_view message);

    void store(std::uint16_t& address, std::uint8_t byte);
    void finish_loading();
    bool in_walk(std::uint16_t a) const;
    std::uint16_t operand_word(std::uint16_t a) const; // bytes a+1, a+2, low byte first
    void step_progress(const char* pass, std::uint16_t a, std::uint16_t next);

    void emit(std::string_view text);
    void flush_listing();
    void write_hex(unsigned value);
    void write_mnemonic(std::string_view text);
    void write_tab();
    void write_code_comment(std::uint16_t a, int length);
    void mark_mid(std::uint16_t a);
};

} // namespace i8080
