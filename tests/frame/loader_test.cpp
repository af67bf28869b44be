// The Intel HEX and binary loaders: bytes, flags, highest location, messages.
#include <gtest/gtest.h>

#include "frame/passes.h"
#include "frame/text.h"
#include "support/run.h"
#include "toy.h"

namespace {

using frame::RunContext;
using toy::Flavour;

// What one load leaves behind, kept together so that a test can look at the context, the console
// text and the exit code after the loader has returned or thrown.
struct Loaded {
    toy::ToyProcessor proc;
    frame::Console console;
    // Built from proc and console, so it has to stay declared after both: members are initialised
    // in declaration order, whatever the constructor's list says.
    RunContext ctx;
    // Stays -1 unless load() catches a frame::Fatal, which lets a test tell a finished load from
    // one that gave up.
    int fatal = -1;
    explicit Loaded(Flavour f) : proc(f), ctx(proc, console) {}
};

// Runs one loader on data held in memory; the input name only feeds the "reading ..." message.
// Name and offset are set before the loader is called, as it works from the context. Only
// frame::Fatal is turned into a result, so another exception escapes and fails the test.
std::unique_ptr<Loaded> load(const std::string& data, bool binary, Flavour flavour = Flavour::Vak,
                             uint16_t offset = 0) {
    auto l = std::make_unique<Loaded>(flavour);
    l->ctx.settings.input_name = binary ? "prog.bin" : "prog.hex";
    l->ctx.load_offset = offset;
    try {
        if (binary) frame::load_binary(l->ctx, data);
        else frame::load_hex(l->ctx, data);
    } catch (const frame::Fatal& f) {
        l->fatal = f.exit_code;
    }
    return l;
}

// Builds one record line with data bytes counting up from first and wrapping after ff. The
// checksum is a fixed 00, not a computed one, so tests built on this rely on the loader not
// checking it. For example record(2, 0x20, 2, 0xA) gives ":020020020A0B00" and a line end.
std::string record(unsigned count, unsigned addr, unsigned type, uint8_t first = 0) {
    std::string r = frame::strprintf(":%02X%04X%02X", count, addr, type);
    for (unsigned k = 0; k < count; ++k) r += frame::strprintf("%02X", (first + k) & 0xFF);
    return r + "00\n";
}

std::string progress_to(unsigned from, unsigned to) { // "\r%04x" at each multiple of 256 after from
    std::string s;
    // Rounding down before adding 0x100 makes the first mark lie strictly after from, even when
    // from is itself a multiple: 0 to 0x1000 gives 0100, 0200 and so on up to 1000. The mask
    // prints 0x10000 as 0000.
    for (unsigned a = (from & ~0xFFu) + 0x100; a <= to; a += 0x100) s += frame::strprintf("\r%04x", a & 0xFFFF);
    return s;
}

TEST(HexLoader, LoadsRecordsAndReportsTheLastByte) {
    std::string hex = support::to_hex(0, std::string(0x1000, '\x11'));
    auto l = load(hex, false);
    ASSERT_EQ(l->fatal, -1);
    EXPECT_EQ(l->ctx.highest_address, 0x0FFF);
    // The progress marks run to 1000, the address after the last byte, while the closing line
    // names the last byte itself, 0fff.
    EXPECT_EQ(l->console.captured(), "\nreading prog.hex\n" + progress_to(0, 0x1000) + "\rHighest location = 0fff\n");
    EXPECT_EQ(l->ctx.images.byte(0xFFF), 0x11);
    EXPECT_EQ(l->ctx.images.flag(0xFFF), 0x00);
    // One address past the data: a byte that was not loaded keeps the empty flag and reads as ff.
    EXPECT_EQ(l->ctx.images.flag(0x1000), frame::FLAG_EMPTY);
    EXPECT_EQ(l->ctx.images.byte(0x1000), 0xFF);
}

TEST(HexLoader, OffsetMovesEveryRecord) {
    auto l = load(support::to_hex(0, std::string(0x1000, '\x11')), false, Flavour::Vak, 0x100);
    EXPECT_EQ(l->ctx.highest_address, 0x10FF);
    EXPECT_EQ(l->ctx.images.flag(0xFF), frame::FLAG_EMPTY);
    EXPECT_EQ(l->ctx.images.flag(0x100), 0);
}

// One input that must load without a fatal error. The name becomes part of the test's name, so it
// may hold only letters, digits and underscores and must be unique in the suite.
struct HexCase {
    const char* name;
    std::string hex;
    unsigned highest;
    std::vector<std::pair<unsigned, int>> bytes; // address -> value (-1: not loaded)
};

class HexRecords : public ::testing::TestWithParam<HexCase> {};

TEST_P(HexRecords, Load) {
    const HexCase& c = GetParam();
    auto l = load(c.hex, false);
    ASSERT_EQ(l->fatal, -1) << l->console.captured();
    EXPECT_EQ(l->ctx.highest_address, c.highest);
    for (auto [addr, value] : c.bytes) {
        if (value < 0) {
            EXPECT_EQ(l->ctx.images.flag(addr), frame::FLAG_EMPTY) << std::hex << addr;
        } else {
            // The flag is checked as well as the value, because an address that was not loaded
            // reads as ff and the byte alone could not show that it was loaded.
            EXPECT_EQ(l->ctx.images.flag(addr), 0) << std::hex << addr;
            EXPECT_EQ(l->ctx.images.byte(addr), value) << std::hex << addr;
        }
    }
}

// Highest is the largest last address, not the last one seen: 64 bytes at 0x100 end at 0x13F, with
// the value 1 + 63 = 64 there. A record that runs past 0xFFFF continues at 0 yet leaves the
// highest at 0xFFFF. In the long line, substr(0, 13) keeps the colon, eight header digits and two
// data bytes; the 5000 zeros after them are not loaded, since the count is 2. With no records the
// highest is 0, although address 0 stays empty.
INSTANTIATE_TEST_SUITE_P(
    Records, HexRecords,
    ::testing::Values(
        HexCase{"count_64_accepted", record(64, 0x100, 0, 1), 0x13F, {{0x100, 1}, {0x13F, 64}}},
        HexCase{"count_zero_ends_whatever_the_type",
                record(1, 0, 0, 5) + record(0, 0, 5) + record(1, 0x10, 0, 7),
                0,
                {{0, 5}, {0x10, -1}}},
        HexCase{"type_02_and_04_are_data",
                record(2, 0x20, 2, 0xA) + record(2, 0x30, 4, 0xC),
                0x31,
                {{0x20, 0xA}, {0x21, 0xB}, {0x30, 0xC}, {0x31, 0xD}}},
        HexCase{"empty_lines_and_no_end_record", "\n" + record(1, 5, 0, 9) + "\n\n", 5, {{5, 9}}},
        // The range ends at 0xFFFF so that the bytes at 0xFFFE and 0xFFFF are listed.
        HexCase{"wraps_past_ffff", record(4, 0xFFFE, 0, 1), 0xFFFF, {{0xFFFE, 1}, {0xFFFF, 2}, {0, 3}, {1, 4}}},
        HexCase{"wraps_past_ffff_after_a_low_record",
                record(1, 0x10, 0, 9) + record(3, 0xFFFF, 0, 1),
                0xFFFF,
                {{0x10, 9}, {0xFFFF, 1}, {0, 2}, {1, 3}}},
        HexCase{"highest_is_largest_last_address",
                record(1, 0x2000, 0, 1) + record(1, 0x1000, 0, 2),
                0x2000,
                {{0x1000, 2}, {0x2000, 1}}},
        HexCase{"lowercase_digits", ":02000000abcd00\n", 1, {{0, 0xAB}, {1, 0xCD}}},
        HexCase{"checksum_not_examined", ":0100000041FF\n", 0, {{0, 0x41}}},
        HexCase{"line_without_fields_is_passed_over", "garbage\n:\n" + record(1, 3, 0, 1), 3, {{3, 1}}},
        HexCase{"crlf_line_ends", ":0100000041BE\r\n:00000001FF\r\n", 0, {{0, 0x41}}},
        HexCase{"long_line_is_one_record",
                record(2, 0, 0, 1).substr(0, 13) + std::string(5000, '0') + "\n",
                1,
                {{0, 1}, {1, 2}}},
        HexCase{"no_records_at_all", "", 0, {{0, -1}}}),
    [](const auto& info) { return std::string(info.param.name); });

struct BadHexCase {
    const char* name;
    Flavour flavour;
    std::string hex;
    std::string message; // after "\nreading prog.hex\n"
};

class BadHex : public ::testing::TestWithParam<BadHexCase> {};

// The whole console text is compared, so nothing may follow the error message, neither progress
// marks nor a highest location.
TEST_P(BadHex, IsFatalWithExitCodeTwo) {
    const BadHexCase& c = GetParam();
    auto l = load(c.hex, false, c.flavour);
    EXPECT_EQ(l->fatal, 2);
    EXPECT_EQ(l->console.captured(), "\nreading prog.hex\n" + c.message);
}

// One byte more than the 64 that count_64_accepted allows. The same string serves as input and as
// the line quoted in the expected message.
const std::string kRecord65 = record(65, 0, 0);

INSTANTIATE_TEST_SUITE_P(
    Records, BadHex,
    ::testing::Values(
        BadHexCase{"count_65", Flavour::Vak, record(1, 0, 0) + "\n" + kRecord65,
                   "invalid count (65) in line 3:\n" + kRecord65},
        BadHexCase{"short_data", Flavour::Vak, ":04000000AABB\n", "invalid data in line 1:\n:04000000AABB\n"},
        BadHexCase{"non_hex_data", Flavour::Vak, ":02000000AXBB00\n", "invalid data in line 1:\n:02000000AXBB00\n"},
        BadHexCase{"last_line_without_end", Flavour::Vak, ":0200000041", "invalid data in line 1:\n:0200000041"},
        BadHexCase{"binary_junk", Flavour::Vak, std::string(":10000000\x01\x02\xff\x00zz", 15),
                   std::string("invalid data in line 1:\n:10000000\x01\x02\xff\x00zz", 39)},
        BadHexCase{"mub_address_ff80", Flavour::Mub, ":01FF800000\n", "\ninvalid address in :01FF800000\n"},
        BadHexCase{"mub_count_33", Flavour::Mub, record(33, 0, 0), "\ninvalid count in " + record(33, 0, 0)},
        BadHexCase{"mub_record_crosses_1000", Flavour::Mub, record(16, 0xFF8, 0),
                   "\ninvalid address in " + record(16, 0xFF8, 0)},
        BadHexCase{"mub_bad_data", Flavour::Mub, ":010000000G00\n", "\ninvalid data in :010000000G00\n"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(HexLoader, MubTakesThirtyTwoBytesAndLoadsAtTheRecordAddress) {
    // The first record fills 0xFE0 to 0xFFF with 1 to 32, ending exactly at the top of the space
    // that mub_record_crosses_1000 oversteps. The second has type 4 and is still loaded as data.
    auto l = load(record(32, 0xFE0, 0, 1) + record(2, 0, 4, 0x55), false, Flavour::Mub);
    ASSERT_EQ(l->fatal, -1) << l->console.captured();
    EXPECT_EQ(l->console.captured(), "\nreading prog.hex\n");
    EXPECT_EQ(l->ctx.images.byte(0xFFF), 32);
    EXPECT_EQ(l->ctx.images.byte(1), 0x56);
    EXPECT_EQ(l->ctx.load_offset, 0);
    EXPECT_EQ(l->ctx.highest_address, 0xFFF);
}

// The stored and the printed highest location are separate expectations because they can differ by
// flavour.
struct BinaryCase {
    const char* name;
    Flavour flavour;
    size_t length;
    uint16_t offset;
    unsigned highest;
    const char* shown; // printed highest location, nullptr: none
};

class BinaryLoader : public ::testing::TestWithParam<BinaryCase> {};

TEST_P(BinaryLoader, HighestLocation) {
    const BinaryCase& c = GetParam();
    std::string data(c.length, '\x42');
    auto l = load(data, true, c.flavour, c.offset);
    ASSERT_EQ(l->fatal, -1);
    EXPECT_EQ(l->ctx.highest_address, c.highest);
    const std::string& out = l->console.captured();
    if (c.shown) {
        // The leading return and the trailing line end pin the whole number, so a longer or
        // shorter one does not match.
        EXPECT_NE(out.find(std::string("\rHighest location = ") + c.shown + "\n"), std::string::npos) << out;
    } else {
        EXPECT_EQ(out.find("Highest"), std::string::npos) << out;
    }
}

// An empty file leaves the address before the offset, in 16 bits: offset 0 gives 0xFFFF and 0x100
// gives 0xFF. Pelk prints the address after the last byte, so 256 bytes at 0x100 show 0200, but it
// shows ffff once that address would reach 0x10000. Mub stores 0xFFF even for a file of 10 bytes
// and prints no location.
INSTANTIATE_TEST_SUITE_P(Files, BinaryLoader,
                         ::testing::Values(BinaryCase{"vak_4096", Flavour::Vak, 4096, 0, 0xFFF, "0fff"},
                                           BinaryCase{"vak_empty", Flavour::Vak, 0, 0, 0xFFFF, "ffff"},
                                           BinaryCase{"vak_empty_offset", Flavour::Vak, 0, 0x100, 0xFF, "00ff"},
                                           BinaryCase{"vak_wraps", Flavour::Vak, 0x200, 0xFF00, 0xFFFF, "ffff"},
                                           BinaryCase{"vak_three_at_fffe", Flavour::Vak, 3, 0xFFFE, 0xFFFF, "ffff"},
                                           BinaryCase{"vak_one_at_ffff", Flavour::Vak, 1, 0xFFFF, 0xFFFF, "ffff"},
                                           BinaryCase{"pelk_4096", Flavour::Pelk, 4096, 0, 0xFFF, "1000"},
                                           BinaryCase{"pelk_256_at_100", Flavour::Pelk, 256, 0x100, 0x1FF, "0200"},
                                           BinaryCase{"pelk_empty", Flavour::Pelk, 0, 0, 0xFFFF, "ffff"},
                                           BinaryCase{"pelk_empty_offset", Flavour::Pelk, 0, 0x100, 0xFF, "0100"},
                                           BinaryCase{"pelk_full_space", Flavour::Pelk, 0x10000, 0, 0xFFFF, "ffff"},
                                           BinaryCase{"pelk_three_at_fffe", Flavour::Pelk, 3, 0xFFFE, 0xFFFF, "ffff"},
                                           BinaryCase{"pelk_longer_than_the_space", Flavour::Pelk, 0x10010, 0, 0xFFFF,
                                                      "ffff"},
                                           BinaryCase{"mub_4096", Flavour::Mub, 4096, 0, 0xFFF, nullptr},
                                           BinaryCase{"mub_short", Flavour::Mub, 10, 0, 0xFFF, nullptr}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(BinaryLoader, WrapsAndOverwritesTheStart) {
    // One byte more than the 64K space; the last one differs from the rest so that its arrival at
    // address 0 can be seen.
    std::string data(0x10001, '\x01');
    data.back() = '\x02';
    auto l = load(data, true);
    EXPECT_EQ(l->ctx.images.byte(0), 2);
    // The whole space stays in the range, not just the wrapped byte at 0.
    EXPECT_EQ(l->ctx.highest_address, 0xFFFF);
}

TEST(BinaryLoader, MubCutsALongFileWithAMessage) {
    std::string data(4097, '\x07');
    auto l = load(data, true, Flavour::Mub);
    EXPECT_EQ(l->console.captured(), "\nreading prog.bin\nextra data in binary file ignored");
    EXPECT_EQ(l->ctx.images.byte(0xFFF), 7);
    // The boundary from the other side: exactly 4096 bytes fill the space and bring no message.
    auto exact = load(std::string(4096, '\x07'), true, Flavour::Mub);
    EXPECT_EQ(exact->console.captured(), "\nreading prog.bin\n");
}

// Follows two values that part ways: highest_address, the last byte's address, and the printed
// location, which is the address after it.
TEST(HexLoader, PelkShowsTheAddressAfterTheLastByte) {
    auto l = load(support::to_hex(0, std::string(0x1000, '\x11')), false, Flavour::Pelk);
    EXPECT_EQ(l->ctx.highest_address, 0x0FFF);
    EXPECT_NE(l->console.captured().find("\rHighest location = 1000\n"), std::string::npos);
    // The address after 0xFFFF does not fit in 16 bits, and ffff is printed instead of 0000.
    auto top = load(record(2, 0xFFFE, 0), false, Flavour::Pelk);
    EXPECT_EQ(top->ctx.highest_address, 0xFFFF);
    EXPECT_NE(top->console.captured().find("\rHighest location = ffff\n"), std::string::npos);
    // A record ending at 0xFFFF has the next address 0: a later record's is larger.
    auto ends = load(record(2, 0xFFFE, 0) + record(2, 0x10, 0), false, Flavour::Pelk);
    // The stored highest stays at 0xFFFF from the first record, while the printed one comes from
    // the second: 0x10 + 2 = 0x12.
    EXPECT_EQ(ends->ctx.highest_address, 0xFFFF);
    EXPECT_NE(ends->console.captured().find("\rHighest location = 0012\n"), std::string::npos);
    // One that runs past 0xFFFF ends the range there, whatever follows it.
    auto past = load(record(3, 0xFFFE, 0) + record(2, 0x10, 0), false, Flavour::Pelk);
    EXPECT_EQ(past->ctx.highest_address, 0xFFFF);
    EXPECT_NE(past->console.captured().find("\rHighest location = ffff\n"), std::string::npos);
}

// Here the offset carries the start address round before the first byte is placed, unlike a record
// that crosses 0xFFFF midway and sets the highest to 0xFFFF. The second record, at 0 + 0x100,
// therefore decides the result.
TEST(HexLoader, ARecordThatWrapsBeforeItStartsKeepsItsAddress) {
    // 0xFFF0 + 0x100 starts at 0x00F0, below the offset: the range is not widened.
    auto l = load(record(4, 0xFFF0, 0, 1) + record(1, 0, 0, 7), false, Flavour::Vak, 0x100);
    EXPECT_EQ(l->ctx.highest_address, 0x100);
    EXPECT_EQ(l->ctx.images.byte(0xF0), 1);
}

// Writes beyond a small space are dropped, and reads there give 0, not the ff of an empty address
// inside the space.
TEST(Images, SmallSpaceReadsZeroAndEmptyBeyondItsEnd) {
    frame::Images im(0x1000);
    im.clear();
    im.set_byte(0x1000, 5);
    im.set_flag(0x1000, 0);
    EXPECT_EQ(im.byte(0x1000), 0);
    EXPECT_EQ(im.flag(0x1000), frame::FLAG_EMPTY);
    frame::Images full;
    // The default space wraps instead of dropping: 0x10005 lands on address 5.
    full.set_byte(0x10005, 9);
    EXPECT_EQ(full.byte(5), 9);
}

} // namespace
