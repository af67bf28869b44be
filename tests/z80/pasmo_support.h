// Assembling a pelk listing with pasmo, to compare its bytes with the image.
#pragma once
#include <cstdint>
#include <map>
#include <set>
#include <string>

namespace pasmo_support {

// The value of a number in the listing's notation: 5, 0ah, 100h, 0c000h.
uint32_t listing_number(std::string text);

struct Assembled {
    bool ok = false;
    std::string messages;
    std::map<uint32_t, uint8_t> bytes; // pasmo's output
    std::set<uint32_t> defined;        // addresses inside the listing's org segments
    std::string overlap;               // an address two segments both define
};

// Assembles the listing as it stands. A definition "name equ $" goes in front of
// each org line and of the end line, so that pasmo's symbol file tells where each
// org segment ends; instruction lines are never touched.
Assembled assemble(const std::string& pasmo, const std::string& listing);

// Assembles the listing and compares: every address it defines holds the image's
// byte (0xFF where nothing was loaded), and every loaded byte it leaves out is 0x00
// or 0xFF. Returns the problems found, "" when there are none.
std::string round_trip_faults(const std::string& pasmo, const std::string& listing,
                              const std::map<uint32_t, uint8_t>& loaded);

} // namespace pasmo_support
