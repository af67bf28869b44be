// A small assembler for mub's listings, built on mub's own opcode tables: there
// is no 8048 assembler to round-trip through. It knows exactly what mub writes:
// org, db (numbers, quoted text, 'c'+80h), dw, equ, labels, and each instruction
// as its table text followed by an operand.
#pragma once
#include <cstdint>
#include <map>
#include <string>

namespace tracetest {

struct MubAssembly {
    bool ok = false;
    std::string error;                 // the first line it could not read, and why
    std::map<uint32_t, uint8_t> bytes; // every address the listing defines
    std::string overlap;               // an address defined twice
};

MubAssembly assemble_mub(const std::string& listing, bool variant_8041);

} // namespace tracetest
