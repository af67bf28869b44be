// Register, SFR and bit names: defaults, control codes F K M R and the equate sections.
#include <gtest/gtest.h>

#include "bench.h"
#include "i8051/names.h"
#include "i8051/opcodes.h"

using namespace i8051;

// Bank registers are named by bank and number, so 0x1F is bank 3, register 7. Hex that would start
// with a letter gets a leading 0, as in 0a1h against 85h.
TEST(NameDefaults, TablesAsTheListingWritesThem) {
    const NameTables n;
    EXPECT_EQ(n.reg_names[0x00], "rb0r0");
    EXPECT_EQ(n.reg_names[0x1F], "rb3r7");
    EXPECT_EQ(n.reg_names[0x20], "20h");
    EXPECT_EQ(n.reg_names[0x7F], "7fh");
    // Bit n of the bit-addressable RAM lies in byte 20h + n / 8 at position n % 8, so 0x7F is byte
    // 2fh, bit 7.
    EXPECT_EQ(n.mem_bit_names[0x00], "20h.0");
    EXPECT_EQ(n.mem_bit_names[0x7F], "2fh.7");
    // The SFR tables hold addresses 0x80 to 0xFF at index 0 to 0x7F, hence the mask.
    EXPECT_EQ(n.sfr_names[0x85 & 0x7F], "85h");
    EXPECT_EQ(n.sfr_names[0xA1 & 0x7F], "0a1h");
    EXPECT_EQ(n.sfr_bit_names[0xC3 & 0x7F], "0c0h.3");
    for (unsigned a = 0; a < 128; ++a) {
        EXPECT_EQ(n.reg_state[a], a < 0x20 ? REG_NAMED : 0) << a;
        EXPECT_LE(n.sfr_names[a].size(), MAX_NAME);
        EXPECT_LE(n.sfr_bit_names[a].size(), MAX_NAME);
    }
}

namespace {

// Runs instructions at 0 and returns what the equate sections write.
std::string equates(Bench& b, const std::vector<uint8_t>& code) {
    b.put(0, code);
    // Stepping by instruction length keeps operand bytes from being taken for opcodes: E5 05 ED 85
    // 1F 30 is visited at 0, 2 and 3.
    for (uint32_t a = 0; a < code.size();) {
        b.instruction(a);
        a += i8051::instruction_length(code[a]);
    }
    // The bench's output already holds the instructions' own text, so only what is added from here
    // on is returned.
    const size_t before = b.written().size();
    b.vak.write_equate_sections(b.ctx);
    return b.written().substr(before);
}

} // namespace

TEST(NameEquates, RegisterBankNamesOnlyWhenUsedDirectly) {
    Bench b;
    // 85 1F 30 is mov 30h,1fh with the source byte first; rb3r7 gets its equate from there, while
    // 30h is a plain number and gets none.
    EXPECT_EQ(equates(b, {0xE5, 0x05, 0xED, 0x85, 0x1F, 0x30}),
              "\n;\n;\tRegister/Memory Equates\n;\nrb0r5:\tequ\t5\nrb3r7:\tequ\t1fh");
    Bench plain;
    // "mov a,r5" names the register in fixed text; 30h is a number.
    EXPECT_EQ(equates(plain, {0xED, 0xE5, 0x30}), "");
}

TEST(NameEquates, ControlNamedRamNeedsAUse) {
    Bench used;
    used.control('R', 0x30, "count", "R 30 count");
    EXPECT_EQ(equates(used, {0xE5, 0x30}), "\n;\n;\tRegister/Memory Equates\n;\ncount:\tequ\t30h");
    Bench unused;
    unused.control('R', 0x30, "count", "R 30 count");
    EXPECT_EQ(equates(unused, {0xE8}), "");
}

// The SFR and bit names appear although the code touches none of them. Each section follows the
// addresses, not the control lines: led (90h) comes before blink (97h). The 16-character name is
// cut to 15.
TEST(NameEquates, ControlNamedSfrsAndBitsAlwaysAndInOrder) {
    Bench b;
    b.control('K', 0x97, "blink", "K 97 blink");
    b.control('M', 0x00, "busy", "M 00 busy");
    b.control('F', 0x99, "myname1234567890", "F 99 myname1234567890");
    b.control('K', 0x90, "led", "K 90 led");
    b.control('R', 0x05, "ptr", "R 05 ptr");
    EXPECT_EQ(equates(b, {0xE5, 0x05}), "\n;\n;\tRegister/Memory Equates\n;\nptr:\tequ\t5"
                                        "\n;\n;\tSFR Equates\n;\nmyname123456789:\tequ\t99h"
                                        "\n;\n;\tSFR bit Equates\n;\nled:\tequ\t90h\nblink:\tequ\t97h"
                                        "\n;\n;\tMemory bit Equates\n;\nbusy:\tequ\t0");
}

TEST(NameEquates, FirstSectionBreakFollowsTheSeparatorState) {
    Bench b;
    b.control('F', 0xC0, "port4", "F C0 port4");
    // With one separator already counted, the first section leaves out its opening ";" line, and
    // writing the sections brings the count back to 0.
    b.ctx.out.sep_count = 1; // a ";" line was just written
    EXPECT_EQ(equates(b, {}), "\n;\tSFR Equates\n;\nport4:\tequ\t0c0h");
    EXPECT_EQ(b.ctx.out.sep_count, 0u);
}

struct BadAddress {
    char code;
    uint32_t start;
    const char* line;
    const char* message;
};

void PrintTo(const BadAddress& c, std::ostream* os) { *os << c.line; }

class ControlAddressRange : public testing::TestWithParam<BadAddress> {};

TEST_P(ControlAddressRange, RefusedWithAMessage) {
    const BadAddress& c = GetParam();
    Bench b;
    // A full copy, so that the comparisons below show a refused line leaving the tables as they
    // were.
    const NameTables before = b.vak.names;
    b.control(c.code, c.start, "myreg", c.line);
    EXPECT_EQ(b.console.captured(), c.message);
    EXPECT_EQ(b.vak.names.sfr_names, before.sfr_names);
    EXPECT_EQ(b.vak.names.sfr_bit_names, before.sfr_bit_names);
    EXPECT_EQ(b.vak.names.mem_bit_names, before.mem_bit_names);
    EXPECT_EQ(b.vak.names.reg_names, before.reg_names);
    EXPECT_EQ(b.vak.names.reg_state, before.reg_state);
}

// F and K need 0x80 to 0xFF, M and R need 0 to 0x7F. K 7F and M 80 are each one step outside. The
// message gives the parsed address in lower case but quotes the text after the code letter as
// typed.
INSTANTIATE_TEST_SUITE_P(
    Cases, ControlAddressRange,
    testing::Values(BadAddress{'F', 0x70, "F 70 myreg", "\rInvalid SFR address: 0x70 in '70 myreg'\n"},
                    BadAddress{'F', 0x100, "F 100 myreg", "\rInvalid SFR address: 0x100 in '100 myreg'\n"},
                    BadAddress{'K', 0x7F, "K 7F myreg", "\rInvalid SFR bit address: 0x7f in '7F myreg'\n"},
                    BadAddress{'M', 0x80, "M 80 myreg", "\rInvalid memory bit address: 0x80 in '80 myreg'\n"},
                    BadAddress{'R', 0xFFFF, "R FFFF myreg",
                               "\rInvalid register/memory address: 0xffff in 'FFFF myreg'\n"}),
    [](const testing::TestParamInfo<BadAddress>& info) {
        // Test names must be unique and may hold only letters, digits and underscores; the address
        // is in decimal, so F 70 becomes F_112.
        return std::string(1, info.param.code) + "_" + std::to_string(info.param.start);
    });

// An empty name is passed over without a message: 0x99 keeps its default, sbuf, at index 0x19 and
// is not marked as named by a control line.
TEST(ControlNames, WithoutANameNothingChanges) {
    Bench b;
    b.control('F', 0x99, "", "F 99");
    b.control('R', 0x30, "", "R 30");
    EXPECT_EQ(b.vak.names.sfr_names[0x19], "sbuf");
    EXPECT_EQ(b.vak.names.sfr_ctl_named[0x19], 0);
    EXPECT_EQ(b.vak.names.reg_state[0x30], 0);
    EXPECT_EQ(b.console.captured(), "");
}
