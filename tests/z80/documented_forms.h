// Every documented Z80 instruction, built from the encoding's own structure
// (x = bits 7-6, y = bits 5-3, z = bits 2-0 of the opcode), independently of the
// disassembler's tables.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace z80test {

struct Form {
    std::vector<uint8_t> bytes;
    // Lower-case Zilog text with one blank after the mnemonic. A relative branch
    // target is written "{rel}"; the caller puts the target's name there.
    std::string text;
};

// Operand values used in every form.
inline constexpr uint8_t IMM = 0x3C;     // n: "3ch"
inline constexpr uint8_t PORT = 0x7F;    // (n): "7fh"
inline constexpr uint8_t DISP = 0x85;    // d of (ix+d): "85h"
inline constexpr uint8_t REL = 0x00;     // e of jr: the next instruction
inline constexpr uint16_t WORD = 0x1234; // nn: "X1234"

// All of them: unprefixed, CB, ED, DD, FD, DD CB and FD CB.
std::vector<Form> documented_forms();

// The documented second bytes after ED, and those after DD or FD.
std::vector<uint8_t> documented_ed_codes();
std::vector<uint8_t> documented_index_codes();

// The forms laid out one after another from an origin, in the order above, as
// the listing must show them: a scf goes in front of a nop or rst 38h that would
// otherwise be dropped as filler or cut as a run of 00/ff bytes.
struct PlacedForm {
    uint32_t addr;
    std::vector<uint8_t> bytes;
    std::string text; // with the relative target filled in
};
struct FormImage {
    uint32_t origin = 0;
    std::vector<uint8_t> bytes;
    std::vector<PlacedForm> forms;
};
FormImage layout_forms(uint32_t origin);

// "ld b,3ch" as a listing writes it: the first blank becomes a tab.
std::string listing_text(const std::string& text);

} // namespace z80test
