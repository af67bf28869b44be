// Names of 8051 internal RAM, special function registers and bits, as the
// listing writes them, and the equate sections for the names an assembler
// cannot know.
#pragma once
#include <array>
#include <cstdint>
#include <string>

namespace frame {
class Listing;
class RunContext;
struct ControlLine;
} // namespace frame

namespace i8051 {

// reg_state bits.
inline constexpr uint8_t REG_USED = 0x01;  // written as a direct operand
inline constexpr uint8_t REG_NAMED = 0x02; // carries a name the assembler does not know

// Longest name the control file may give an 8051 address or bit.
inline constexpr size_t MAX_NAME = 15;

class NameTables {
public:
    NameTables() { reset(); }

    // Default names and no marks.
    void reset();

    // Direct address 0x00..0xFF; marks internal RAM as used.
    void write_direct(frame::Listing& out, uint8_t address);
    // Bit address 0x00..0xFF.
    void write_bit(frame::Listing& out, uint8_t bit) const;
    // The register/memory, SFR, SFR bit and memory bit equate sections.
    void write_name_equates(frame::RunContext& ctx) const;

    // Control codes F, K, M and R.
    void control_line(frame::RunContext& ctx, const frame::ControlLine& line);

    std::array<std::string, 128> reg_names;
    std::array<std::string, 128> sfr_names;
    std::array<std::string, 128> sfr_bit_names;
    std::array<std::string, 128> mem_bit_names;

    std::array<uint8_t, 128> reg_state{};
    std::array<uint8_t, 128> sfr_ctl_named{};
    std::array<uint8_t, 128> sfr_bit_ctl_named{};
    std::array<uint8_t, 128> mem_bit_ctl_named{};
};

// The default names (index = address AND 0x7F).
extern const char* const default_sfr_names[128];
extern const char* const default_sfr_bit_names[128];

} // namespace i8051
