// pasmo as the assembler of pelk's listings: a listing assembled as it stands,
// with the addresses each of its org segments covers.
#pragma once
#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace z80test {

// The value of a number in the listing's notation: 5, 0ah, 100h, 0c000h.
uint32_t listing_number(std::string text);

struct Assembled {
    bool ok = false;
    std::string messages;
    std::map<uint32_t, uint8_t> bytes; // pasmo's output
    std::set<uint32_t> defined;        // addresses inside the listing's org segments
    std::string overlap;               // an address two segments both define
};

// Assembles the listing with the pasmo at the given path. The only change made
// to the listing is outside its lines: a definition "name equ $" in front of each
// org line and of the end line, so that pasmo's symbol file tells where each org
// segment ends.
Assembled assemble(const std::string& pasmo, const std::string& listing);

// The faults of a round trip: every address the listing defines holds the image's
// byte (0xFF where nothing was loaded), no address is defined twice, and every
// loaded byte the listing leaves out is a dropped 00 or ff. "" when there are none.
std::string round_trip_faults(const std::string& pasmo, const std::string& listing,
                              const std::map<uint32_t, uint8_t>& loaded);

// Relative branches in a -d listing whose target wraps past 0xffff or 0x0000:
// pasmo refuses them, so round-trip images must hold none.
std::vector<std::string> wrapping_branches(const std::string& listing_with_comments);

} // namespace z80test
