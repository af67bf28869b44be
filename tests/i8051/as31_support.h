// Round trips through as31: a vak listing is put into as31's dialect, assembled,
// and the bytes compared with the image.
//
// The translation is mechanical and touches directives only: org, db, dw, equ
// and end get as31's dotted spellings, the ascii macro becomes .db, quoted text
// becomes byte values (as31 quotes strings differently), and definitions are
// added for the derivative SFR and bit names of vak's default tables that as31
// does not know.
// Instruction lines are passed through unchanged.
#pragma once
#include <cstdint>
#include <map>
#include <set>
#include <string>

namespace as31rt {

// Default SFR and bit names of vak that as31 does not predefine, with their
// addresses.
const std::map<std::string, unsigned>& names_as31_lacks();

// The listing in as31's dialect.
std::string translate(const std::string& listing);

struct Assembly {
    bool ok = false;
    std::string messages;              // what as31 printed
    std::map<uint16_t, uint8_t> bytes; // every address the source defines
};

// Is as31 on PATH? (REQUIRE_AS31 below skips the calling test when not.)
bool have_as31();
// What brings as31.
inline const char* const as31_source = "Debian package as31";

// Assembles source (already in as31's dialect) in a fresh directory.
Assembly assemble(const std::string& source);

// Translates and assembles the listing and compares: every byte as31 produced
// equals the image (0xFF where nothing was loaded), and every loaded byte the
// listing left out is filler (0x00 or 0xFF) unless it is among the ignored
// addresses. Returns the problems found, "" when there are none.
std::string round_trip_faults(const std::string& listing, const std::map<uint16_t, uint8_t>& image,
                              const std::set<uint16_t>& ignored = {});

// Intel HEX text to address/byte pairs (data records only).
std::map<uint16_t, uint8_t> parse_hex(const std::string& text);

} // namespace as31rt

// Skips (or, with CI set, fails) when as31 is missing (needs support/peer_tools.h).
#define REQUIRE_AS31() PEER_TOOL_REQUIRE(as31rt::have_as31(), "as31", as31rt::as31_source)
