// The state of one disassembler run, passed to every pass.
#pragma once
#include <cstdint>
#include <cstdlib>
#include <ctime>
#include <memory>
#include <string>
#include <vector>

#include "frame/console.h"
#include "frame/images.h"
#include "frame/listing.h"
#include "frame/program.h"
#include "frame/tables.h"

namespace frame {

struct Settings {
    std::string base;         // the file-name argument as typed
    std::string input_name;   // base + ".hex" / ".bin"
    std::string output_name;  // base + extension
    std::string control_name; // base + ".ctl"
    int input_mode = 0;       // 0 search, 1 forced hex, 2 binary
    uint16_t load_offset = 0;
    bool opt_comment = false;
    bool opt_ascii = false;
    std::string byte_directive = "db";
    std::string word_directive = "dw";
    std::string text_directive = "db";
};

// One parsed control-file line.
struct ControlLine {
    std::string text;      // the line as read (with its line end where the program keeps it)
    char code = 0;         // first character, upper case
    unsigned char raw = 0; // first character as read
    uint32_t start = 0;
    uint32_t end = 0; // after the "+" and "-" rules
    char mark = 0;    // the range mark (first character of the name), 0 when none
    std::string name; // empty when none
};

// How a run is set up besides its command line (tests fix the clock and the folder).
struct RunOptions {
    const std::tm* clock = nullptr; // the header's date; nullptr: the local clock
    std::string directory;          // where the file names are; empty: current folder
};

class RunContext {
public:
    RunContext(Processor& proc, Console& console);

    const ProgramDescription& desc;
    Processor& proc;
    Console& console;

    Settings settings;
    Images images;
    uint16_t load_offset = 0;
    uint16_t highest_address = 0;
    NameTable labels{"label"};
    NameTable symbols{"symbol"};

    // The header's date and time: the local clock at the start of Pass 2 unless a
    // test fixes it first.
    std::tm clock{};
    bool clock_fixed = false;
    std::string directory; // prefix of every file opened; empty for the current folder

    Listing out;

    // What Pass 2 defined and used, so that Pass 3 defines every used name once
    // (one byte per address, 0 or 1). Both lie in one block of zeros from calloc,
    // which one this large takes fresh from the system: a run that writes no
    // listing (romtrace's) touches none of its pages.
    class ByteMap {
    public:
        uint8_t& operator[](size_t a) { return p_[a]; }
        const uint8_t& operator[](size_t a) const { return p_[a]; }
        uint8_t* data() { return p_; }
        const uint8_t* data() const { return p_; }

    private:
        friend class RunContext;
        uint8_t* p_ = nullptr;
    };
    ByteMap label_line_written; // per address
    ByteMap xname_written;      // per 16-bit value written as X%04x

    // Pass 1 bookkeeping: the addresses a walk has stepped from, and whether a
    // reference changed how one of them is stepped (then Pass 1 walks again).
    std::vector<uint8_t> pass1_visited;
    bool pass1_active = false;
    bool pass1_dirty = false;

    bool in_loaded_range(uint32_t t) const;
    void mark_reference(uint32_t t);
    void mark_mid(uint32_t a);

    // Label or symbol by value (marks the entry used); nullptr when none.
    const std::string* lookup_label(uint32_t addr);
    const std::string* lookup_symbol(uint32_t value);

    // Writes the label at addr, else "X%04x" (and records the X name).
    void write_address_name(uint32_t addr);
    // Writes the symbol of value, else write_hex(value).
    void write_value(uint32_t value);
    // Writes "X%04x" of addr and records it.
    void write_xname(uint32_t addr);

    // The file name as the run opens it (with directory).
    std::string path_of(const std::string& name) const;

private:
    struct FreeBlock {
        void operator()(uint8_t* p) const { std::free(p); }
    };
    std::unique_ptr<uint8_t, FreeBlock> written_;
};

// How many bytes a walk steps over a data address with this flag: 2 for a word or
// address-table item, else 1; 0 when the address holds code.
inline unsigned data_step(uint8_t flag) {
    if (!(flag & FLAG_DATA)) return 0; // code; FLAG_EMPTY has the data bits
    if (flag == FLAG_EMPTY) return 1;
    uint8_t kind = flag & ~FLAG_REF;
    return (kind == FLAG_WORD || kind == FLAG_ADDR) ? 2 : 1;
}

// Runs a whole disassembly as the command line asks; returns the exit code.
int run(Processor& proc, const std::vector<std::string>& args, Console& console, const std::tm* fixed_clock = nullptr);
int run(Processor& proc, const std::vector<std::string>& args, Console& console, const RunOptions& options);

} // namespace frame
