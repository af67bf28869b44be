// Scores what a disassembler's listing shows against the exact truth of an image:
// which bytes it shows as instructions, from which start, and which as data.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace score {

// The bytes of an image: the value at each address, -1 where nothing was loaded.
struct Image {
    std::vector<int16_t> byte = std::vector<int16_t>(0x10000, -1);
    bool loaded(uint32_t a) const { return byte[a & 0xFFFF] >= 0; }
};

// Data records of Intel HEX text.
Image parse_hex(const std::string& text);
// An Intel HEX file (name ending in .hex or .ihx) or a binary file loaded at 0.
bool load_image(const std::string& path, Image& image, std::string& error);

// One item of the truth: an instruction of `length` bytes, or `length` data bytes.
struct Item {
    uint32_t start = 0;
    bool code = false;
    unsigned length = 0;
};

struct Truth {
    std::vector<Item> items;
};

// Lines "AAAA I N" and "AAAA D N" (hexadecimal address, decimal count), '#' comments.
bool parse_truth(const std::string& text, Truth& truth, std::string& error);

// What is wrong with a truth for its image: items out of address order or
// overlapping, items on bytes that were not loaded, loaded bytes that no item
// covers. Empty when the truth covers every loaded byte exactly once.
std::string coverage_faults(const Truth& truth, const Image& image);

// The listing forms read: vak's and pelk's with the d option, dis51's with -l.
enum class Format { Vak, Pelk, Dis51 };

enum class Shown : uint8_t { Nothing, Start, Inside, Data };

// What a listing shows at each address.
struct View {
    std::vector<Shown> shown = std::vector<Shown>(0x10000, Shown::Nothing);
    std::vector<uint16_t> start = std::vector<uint16_t>(0x10000, 0); // of the instruction a byte is in
    std::vector<int16_t> value = std::vector<int16_t>(0x10000, -1);  // the byte as the listing gives it
    std::vector<std::string> unread;                                 // lines that hold an item but could not be read
    size_t overlaps = 0; // bytes shown by a second item (the first one counts)
};

View read_listing(const std::string& text, Format format);

struct Score {
    size_t code_bytes = 0;   // true instruction bytes
    size_t code_hit = 0;     // ... shown inside an instruction that starts at the true start
    size_t data_bytes = 0;   // true data bytes
    size_t data_hit = 0;     // ... shown as data, or dropped as 00/ff filler
    size_t instructions = 0; // instructions the listing shows
    size_t wrong_starts = 0; // ... starting where no true instruction starts
    size_t value_faults = 0; // loaded bytes the listing gives otherwise than the image holds

    Score& operator+=(const Score& other);
    bool exact() const { return code_hit == code_bytes && data_hit == data_bytes && wrong_starts == 0; }
};

Score score(const Truth& truth, const Image& image, const View& view);

// "name  code 99.8%  data 97.0%  wrong 0.1% (3/2801)". Recalls are rounded down
// and the wrong share up, so that 100.0% and 0.0% are only ever shown when exact.
std::string format_line(const std::string& name, const Score& s);

} // namespace score
