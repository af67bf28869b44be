/*
 * Turns an 8080/8085 ROM image into assembler source. run parses the arguments, loads the bytes
 * into program_space and makes three passes whose order matters: Pass 1 marks the addresses that
 * operands name, Pass 2 writes the instructions with labels at marked addresses, and Pass 3 writes
 * an equ for marked addresses that got no label line. flag_space and labelled carry these findings
 * from pass to pass. Text gathers in listing and is written out in chunks to a file that is
 * committed at the end of Pass 3. A fatal condition throws Exit, which run catches, discarding the
 * output and returning the code.
 */
#include "i8080/rix.h"

#include <cctype>
#include <new>

#include "i8080/tables.h"

namespace i8080 {
namespace {

// A fatal condition: the message has been printed, the run ends with this code.
struct Exit {
    int code;
};

// Gives 0 to 15, or -1 for another character, which is how callers find the end of a number.
int hex_digit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

std::string hex4(unsigned value) {
    char buf[8];
    std::snprintf(buf, sizeof buf, "%04x", value & 0xFFFFu);
    return buf;
}

// Labels, operands and equates all take their names from here, so they match. The name is five
// characters long, which write_instruction counts on for its column.
std::string x_name(unsigned address) { return "X" + hex4(address); }

// Reads one line with its line end; false at the end of the file.
bool read_line(std::FILE* in, std::string& line) {
    line.clear();
    int c;
    while ((c = std::getc(in)) != EOF) {
        line.push_back(static_cast<char>(c));
        if (c == '\n') break;
    }
    // A last line without a line end still counts. An empty line holds its '\n', so it does not
    // look like the end of the file.
    return !line.empty();
}

// A record field: blanks, then 1..max_digits hex digits. False when no digit stands there.
bool read_field(const std::string& line, std::size_t& pos, int max_digits, unsigned& value) {
    while (pos < line.size() && std::isspace(static_cast<unsigned char>(line[pos]))) ++pos;
    value = 0;
    int digits = 0;
    // The digit limit is what parts fields that stand without blanks: in ":10010000" the count
    // takes "10", 16 bytes, and the address takes "0100".
    while (digits < max_digits && pos < line.size() && hex_digit(line[pos]) >= 0) {
        value = value * 16 + static_cast<unsigned>(hex_digit(line[pos]));
        ++pos;
        ++digits;
    }
    return digits > 0;
}

constexpr std::size_t MAX_RECORD_BYTES = 64;
constexpr std::size_t RECORD_DATA_START = 9; // mark, count, address, type
constexpr std::size_t LISTING_CHUNK = 1 << 16;

} // namespace

std::optional<Settings> scan_command_line(const std::vector<std::string>& args) {
    if (args.empty()) return std::nullopt;
    Settings s;
    s.base = args[0];
    // Starts at 1, so letters in the base name are not taken for options.
    for (std::size_t i = 1; i < args.size(); ++i) {
        const std::string& arg = args[i];
        for (std::size_t k = 0; k < arg.size(); ++k) {
            const char c = static_cast<char>(std::toupper(static_cast<unsigned char>(arg[k])));
            if (c == 'X') {
                // The number takes the rest of the argument, up to the first non-hex character.
                unsigned value = 0;
                // Masking at each step keeps the last four digits: x12345 gives 0x2345. An x with
                // no digits gives 0.
                for (++k; k < arg.size() && hex_digit(arg[k]) >= 0; ++k)
                    value = (value * 16 + static_cast<unsigned>(hex_digit(arg[k]))) & 0xFFFFu;
                s.x_offset = static_cast<std::uint16_t>(value);
                // Ends this argument only; the next one is scanned again. In "-bdx100" b and d are
                // set before the offset 0x100 is taken.
                break;
            }
            if (c == 'D') s.opt_comment = true;
            if (c == 'B') s.opt_binary = true;
        }
    }
    // Built after the scan because b may stand in any later argument.
    s.input_path = s.base + (s.opt_binary ? ".bin" : ".hex");
    s.output_path = s.base + ".rix";
    return s;
}

std::string hex_notation(unsigned value) {
    char buf[16];
    if (value < 10) {
        std::snprintf(buf, sizeof buf, "%x", value);
    } else {
        // True when the leading digit is a to f, for one to four digits. So 10 becomes 0ah and
        // 0xa0 becomes 0a0h, while 0x9f stays 9fh; without the 0 an assembler would read a name.
        const bool letter_first =
            value < 0x10 || (value >= 0xA0 && value < 0x100) || (value >= 0xA00 && value < 0x1000) || value >= 0xA000;
        std::snprintf(buf, sizeof buf, letter_first ? "0%xh" : "%xh", value);
    }
    return buf;
}

char printable_char(std::uint8_t byte) {
    // Bit 7 is dropped first, so 0xC1 shows as 'A'.
    const int c = byte & 0x7F;
    return (c >= 0x20 && c <= 0x7E) ? static_cast<char>(c) : '.';
}

Rix::Rix(std::ostream& console, std::filesystem::path dir) : console_(console), dir_(std::move(dir)) {}

std::string Rix::resolve(const std::string& path) const { return dir_.empty() ? path : (dir_ / path).string(); }

void Rix::print(std::string_view text) { console_ << text; }

// Does not return. run catches the Exit; a step called directly lets it through to its caller.
void Rix::fail(int code, std::string_view message) {
    print(message);
    throw Exit{code};
}

void Rix::usage() {
    print("\nUsage: rix file [options]\n");
    print("Option 'd' will include address and data in the");
    print(" comment field.\n");
    print("Option 'b' will read a binary file instead of ");
    print("a hex file.\n");
    print("Option 'x' will add a hex offset to the program code.\n\n");
    print("Creates assembly source 'file.rix' from 'file.hex'");
    print(" or 'file.bin'.\n");
    print("Options may be entered freeform, ie:\n");
    print("'db' 'd b' '-d -b x100' '-bdx100' are all acceptable.\n");
    print("The 'x<hex number>' option must be entered last.\n");
}

// Clears what an earlier run left, so one object can run again.
int Rix::run(const std::vector<std::string>& args) {
    settings = Settings{};
    load_end = 0;
    walk_to_top = false;
    loaded_top_ = false;
    listing.clear();
    out_.discard();
    out_failed_ = false;
    try {
        char banner[64];
        std::snprintf(banner, sizeof banner, "\nRIX 8080/8085 Disassembler V %d.%d\n", RIX_VERSION_MAJOR,
                      RIX_VERSION_MINOR);
        print(banner);
        print("Assembler source with generated labels from 8080/8085 ROM images\n");

        const auto scanned = scan_command_line(args);
        if (!scanned) {
            usage();
            return EXIT_DONE;
        }
        settings = *scanned;

        // Binary input needs "rb", since text mode may translate line ends on some platforms and
        // change the image.
        std::unique_ptr<std::FILE, FileCloser> in(
            std::fopen(resolve(settings.input_path).c_str(), settings.opt_binary ? "rb" : "r"));
        if (!in) fail(EXIT_FILE, "* Source file '" + settings.input_path + "' not found *\n");

        allocate_images();
        print("Initializing program spaces...");

        print("\nreading " + settings.input_path + "\n");
        if (settings.opt_binary) load_binary(in.get());
        else load_hex(in.get());
        in.reset();
        // Must come before the passes: in_walk relies on the load_end and walk_to_top settled
        // here.
        finish_loading();

        // Has to finish before any line is written, because a jump at 0x0100 back to 0x0010 calls
        // for a label on a line that comes out earlier.
        reference_search();
        write_source_8080();
        write_equates();
        print("\nDone");
        return EXIT_DONE;
    } catch (const Exit& e) {
        out_.discard();
        return e.code;
    }
}

void Rix::allocate_images() {
    try {
        program_space.assign(0x10000, 0xFF);
        // The empty value has each flag bit set, FLAG_REF included, so a test for a reference must
        // also rule out FLAG_VOID or FLAG_UNLOADED.
        flag_space.assign(0x10000, FLAG_EMPTY);
        labelled.assign(0x10000, false);
    } catch (const std::bad_alloc&) {
        fail(EXIT_NO_MEMORY, "* Can't allocate program space *\n");
    }
}

// ---------------------------------------------------------------- loading

void Rix::store(std::uint16_t& address, std::uint8_t byte) {
    program_space[address] = byte;
    // Clears the empty value, which makes the address count as loaded.
    flag_space[address] = 0x00;
    // Noted before the increment, since the address then wraps to 0 and no longer shows that the
    // top was reached.
    if (address == 0xFFFF) loaded_top_ = true;
    ++address;
    if ((address & 0xFF) == 0) print("\r" + hex4(address));
}

void Rix::load_binary(std::FILE* in) {
    std::uint16_t address = settings.x_offset;
    unsigned char buf[128];
    std::size_t n;
    // Only a read that brings bytes moves load_end: an empty file leaves it at 0.
    while ((n = std::fread(buf, 1, sizeof buf, in)) > 0) {
        for (std::size_t i = 0; i < n; ++i) store(address, buf[i]);
        load_end = address;
    }
    // fread gives 0 both at the end of the file and on an error, so the error is asked for
    // separately.
    if (std::ferror(in)) fail(EXIT_FILE, "\n* Can't read file " + settings.input_path + " *\n");
}

void Rix::load_hex(std::FILE* in) {
    std::string line;
    std::vector<std::uint8_t> data;
    while (read_line(in, line)) {
        std::size_t pos = 1; // the record mark, whatever it is
        unsigned count = 0, address = 0;
        // A line without both fields, such as a blank one, is skipped rather than treated as an
        // error.
        if (!read_field(line, pos, 2, count) || !read_field(line, pos, 4, address)) continue;
        if (count == 0) return; // end of file record
        if (count > MAX_RECORD_BYTES) fail(EXIT_FILE, "\ninvalid count in " + line);

        // The whole data field must be there and be hexadecimal before a byte is stored.
        data.clear();
        for (std::size_t i = 0; i < count; ++i) {
            const std::size_t at = RECORD_DATA_START + 2 * i;
            const int hi = at + 1 < line.size() ? hex_digit(line[at]) : -1;
            const int lo = at + 1 < line.size() ? hex_digit(line[at + 1]) : -1;
            // One bad or absent digit ends the run with none of this record's bytes stored.
            if (hi < 0 || lo < 0) fail(EXIT_FILE, "\ninvalid data in " + line);
            data.push_back(static_cast<std::uint8_t>(hi * 16 + lo));
        }
        auto load = static_cast<std::uint16_t>(address);
        for (std::uint8_t byte : data) store(load, byte);
        // Records may come in any order, so only a higher end counts. One that ends at 0xFFFF
        // leaves load at 0 and does not move load_end; loaded_top_ covers that case.
        if (load > load_end) load_end = load;
    }
    if (std::ferror(in)) fail(EXIT_FILE, "\n* Can't read file " + settings.input_path + " *\n");
}

void Rix::finish_loading() {
    // A record that ends at 0xFFFF wraps its end to 0; the walks then run through 0xFFFF.
    if (load_end == 0 || loaded_top_) {
        // One past 0xFFFF does not fit in 16 bits, so the limit stays at 0xFFFF and walk_to_top
        // makes that address part of the walk.
        load_end = 0xFFFF;
        walk_to_top = true;
    }
    print("\rHighest location = " + hex4(load_end) + "\n");
}

std::uint16_t Rix::operand_word(std::uint16_t a) const {
    // The bytes c3 34 12 give 0x1234. The casts wrap the index at the top of the space.
    return static_cast<std::uint16_t>(program_space[static_cast<std::uint16_t>(a + 1)] |
                                      program_space[static_cast<std::uint16_t>(a + 2)] << 8);
}

// With walk_to_top set this is true for each address, so the walks then end through their next < a
// check.
bool Rix::in_walk(std::uint16_t a) const { return walk_to_top || a < load_end; }

void Rix::step_progress(const char* pass, std::uint16_t a, std::uint16_t next) {
    // A smaller low byte means a 256-byte page was crossed: a step from 0x00fe to 0x0101 shows
    // 0100.
    if ((next & 0xFF) < (a & 0xFF)) print(std::string("\r") + pass + " " + hex4(next & 0xFF00));
}

// ---------------------------------------------------------------- Pass 1

void Rix::reference_search() {
    print("Pass 1 0000");
    std::uint16_t a = settings.x_offset;
    while (in_walk(a)) {
        std::uint16_t next;
        if (flag_space[a] & FLAG_UNLOADED) {
            next = static_cast<std::uint16_t>(a + 1);
        } else {
            // A straight sweep that does not follow jumps: the length of each instruction decides
            // where the next begins, so data bytes are read as opcodes too. Pass 2 steps by the
            // same lengths.
            const std::uint8_t attr = attrs_8080[program_space[a]];
            if (operand_is_name(attr)) {
                const std::uint16_t target = operand_word(a);
                // The target need not be loaded. An empty 0xFF becomes 0xF7, still unloaded but no
                // longer void, and so gets its equ in Pass 3; a loaded 0x00 becomes 0x01.
                flag_space[target] = static_cast<std::uint8_t>((flag_space[target] & ~FLAG_VOID) | FLAG_REF);
            }
            next = static_cast<std::uint16_t>(a + instruction_length(attr));
        }
        if (next < a) break; // ran past 0xFFFF
        step_progress("Pass 1", a, next);
        a = next;
    }
    print("\rPass 1 " + hex4(load_end));
}

// ---------------------------------------------------------------- listing output

void Rix::emit(std::string_view text) {
    listing.append(text);
    // Without an open file the text simply stays in listing.
    if (out_.get() && listing.size() >= LISTING_CHUNK) flush_listing();
}

// After a failed write the text is dropped: the file will not be kept.
void Rix::flush_listing() {
    if (!out_.get() || listing.empty()) return;
    // A short write is only noted here; write_equates reports it at the end.
    if (!out_failed_ && std::fwrite(listing.data(), 1, listing.size(), out_.get()) != listing.size())
        out_failed_ = true;
    listing.clear();
}

void Rix::write_hex(unsigned value) {
    const std::string text = hex_notation(value);
    emit(text);
    out_column += static_cast<int>(text.size());
}

void Rix::write_tab() {
    emit("\t");
    // Moves to the next multiple of 8: column 13 gives 21 & 0x78 = 16.
    out_column = (out_column + 8) & 0x78;
}

void Rix::write_mnemonic(std::string_view text) {
    for (char c : text) {
        if (c == ' ') {
            write_tab();
        } else {
            emit(std::string_view(&c, 1));
            ++out_column;
        }
    }
}

void Rix::mark_mid(std::uint16_t a) {
    // A void byte keeps its empty value, so it goes on counting as not loaded.
    if (!(flag_space[a] & FLAG_VOID)) flag_space[a] |= FLAG_MID;
}

void Rix::write_code_comment(std::uint16_t a, int length) {
    // At least one tab is written even past column 32, so the comment never touches the operand.
    do write_tab();
    while (out_column < 32);
    emit("; " + hex4(a) + " ");
    out_column += 7;
    char buf[8];
    for (int i = 0; i < length; ++i) {
        std::snprintf(buf, sizeof buf, " %02x", program_space[static_cast<std::uint16_t>(a + i)]);
        emit(buf);
        out_column += 3;
    }
    // Three bytes end at 32 + 7 + 9 = 48 and one byte at 42; both reach column 56, so the
    // characters line up.
    do write_tab();
    while (out_column < 56);
    for (int i = 0; i < length; ++i) {
        const char c = printable_char(program_space[static_cast<std::uint16_t>(a + i)]);
        emit(std::string_view(&c, 1));
        ++out_column;
    }
}

// ---------------------------------------------------------------- Pass 2

std::uint16_t Rix::write_instruction(std::uint16_t a) {
    const std::uint8_t f = flag_space[a];
    const std::uint8_t op = program_space[a];
    const std::uint8_t attr = attrs_8080[op];
    const auto a1 = static_cast<std::uint16_t>(a + 1);
    const auto a2 = static_cast<std::uint16_t>(a + 2);

    if (org_pending) {
        // A separator just written already stands above the org, so a second one is left out.
        if (!sep_written) emit("\n;");
        emit("\n\torg\t");
        write_hex(a);
        emit("\n;");
        org_pending = false;
    }
    // Kept for write_source_8080, which judges the following fill bytes by the last instruction
    // written.
    last_opcode = op;
    last_attr = attr;
    if (attr & A80_UNDEF) emit("\n;");
    if (f & FLAG_REF) {
        emit("\n" + x_name(a) + ":\t");
        // Tells Pass 3 that this name is defined, so it writes no equ for it.
        labelled[a] = true;
    } else {
        emit("\n\t");
    }
    out_column = 8;
    write_mnemonic(mnemonics_8080[op]);

    // Without A80_NOFALL an address operand is handled alike whether or not control goes on past
    // it.
    switch (attr & KIND_MASK) {
    case KIND_NONE: break;
    case KIND_IMM8:
        write_hex(program_space[a1]);
        mark_mid(a1);
        break;
    case KIND_UNDEF: write_hex(op); break;
    case KIND_ADDR16:
    case KIND_VALUE16:
        emit(x_name(operand_word(a)));
        out_column += 5;
        mark_mid(a1);
        mark_mid(a2);
        break;
    // An attribute outside the known kinds is reported on the console; the line keeps its bare
    // mnemonic and the run goes on.
    default: {
        char buf[64];
        std::snprintf(buf, sizeof buf, "\nOOPS! - optable entry = 0x%02x, opcode = 0x%02x", attr, op);
        print(buf);
    }
    }

    if (settings.opt_comment) write_code_comment(a, instruction_length(attr));
    sep_written = false;
    if (attr & (A80_NOFALL | A80_UNDEF)) {
        emit("\n;");
        sep_written = true;
    }
    return static_cast<std::uint16_t>(a + instruction_length(attr));
}

void Rix::write_source_8080() {
    print("\nPass 2 0000");
    if (!out_.open(resolve(settings.output_path))) fail(EXIT_FILE, "* Can't open file " + settings.output_path + " *");
    // No line end follows: each later line starts with its own "\n", which lets "; data truncated"
    // be added to the line before.
    emit(";\n;  8080/8085 Disassembly of " + settings.input_path);

    org_pending = true;
    sep_written = false;
    last_opcode = 0x01;
    last_attr = 0xEF; // every bit but A80_ADDR: nothing counts as filler at the start

    std::uint16_t a = settings.x_offset;
    while (in_walk(a)) {
        const std::uint8_t f = flag_space[a];
        const std::uint8_t op = program_space[a];
        // Both values are also real opcodes, nop and rst 7, so what came before decides whether
        // they are filler. A referenced byte is always written.
        const bool fill_byte = !(f & FLAG_REF) && (op == 0x00 || op == 0xFF);
        std::uint16_t next = static_cast<std::uint16_t>(a + 1);
        if (f & FLAG_UNLOADED) { // gap
            org_pending = true;
            // Sets A80_ADDR among the rest, so fill bytes right after the gap are dropped.
            last_attr = 0xFF;
        } else if (fill_byte && (last_attr & A80_ADDR)) { // filler: dropped
            flag_space[a] = FLAG_EMPTY;
            org_pending = true;
        } else if (fill_byte && (last_opcode == 0x00 || last_opcode == 0xFF)) { // cut
            // Reached when the last line written was itself 0x00 or 0xFF. After a mov, the bytes
            // 00 00 00 give one nop line, then this cut with its note; the third is dropped
            // silently, because last_attr now has A80_ADDR set.
            flag_space[a] = FLAG_EMPTY;
            org_pending = true;
            emit("\t; data truncated");
            last_attr = 0xFF;
        } else {
            next = write_instruction(a);
        }
        if (next < a) break; // ran past 0xFFFF
        step_progress("Pass 2", a, next);
        a = next;
    }
    print("\rPass 2 " + hex4(load_end));
}

// ---------------------------------------------------------------- Pass 3

void Rix::write_equates() {
    print("\nPass 3 0000");
    bool first = true;
    // Wider than 16 bits, as a 16-bit counter would wrap and never pass 0xFFFF.
    for (unsigned a = 0; a <= 0xFFFF; ++a) {
        if (a != 0 && (a & 0xFFF) == 0) print("\rPass 3 " + hex4(a));
        // The names left over point outside the loaded bytes or into the middle of an instruction.
        const std::uint8_t f = flag_space[a];
        // Every referenced address that has no label line gets its name here, once.
        if ((f & FLAG_REF) && !(f & FLAG_VOID) && !labelled[a]) {
            if (first) emit("\n;");
            first = false;
            emit("\n" + x_name(a) + "\tequ\t");
            write_hex(a);
        }
    }
    print("\rPass 3 ffff");
    emit("\n;\n\tend\n;\n\n");

    // The rest of the text must reach the file before commit.
    flush_listing();
    if (out_.get()) {
        if (out_failed_) out_.discard();
        else if (!out_.commit()) out_failed_ = true;
    }
    // Covers both a failed write and a failed commit.
    if (out_failed_) fail(EXIT_FILE, "* Can't write file " + settings.output_path + " *");
}

} // namespace i8080
