// Every opcode in both modes, as Pass 2 writes it: text, operand and length.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "mub_run.h"
#include "opcode_cases.h"

namespace {

using i8048_test::MubRun;
using i8048_test::OpcodeCase;
using i8048_test::RunResult;

std::string line_containing(const std::string& text, const std::string& part) {
    const size_t at = text.find(part);
    if (at == std::string::npos)
        return {};
    const size_t start = text.rfind('\n', at) + 1;
    const size_t end = text.find('\n', at);
    return text.substr(start, end - start);
}

unsigned column_of(const std::string& s) {
    unsigned col = 0;
    for (char c : s)
        col = c == '\t' ? (col + 8) & ~7u : col + 1;
    return col;
}

char shown(uint8_t b) {
    const uint8_t c = b & 0x7F;
    return c >= 0x20 && c <= 0x7E ? char(c) : '.';
}

// The opcode at 0x345 behind clr a (so that 00 and FF are not taken as filler), the
// byte 5Ah behind it, nothing else loaded.
void check_opcode(MubRun& r, const OpcodeCase& c, bool mode_8041) {
    SCOPED_TRACE(testing::Message() << "opcode 0x" << std::hex << unsigned(c.op)
                                    << (mode_8041 ? " (8041)" : " (8048)"));
    r.write_hex_record("prog.hex", 0x344, {0x27, c.op, 0x5A});
    RunResult res = r.run(mode_8041 ? std::vector<std::string>{"-1", "-d"}
                                    : std::vector<std::string>{"-d"});
    ASSERT_EQ(res.exit_code, 0) << res.console;

    char comment[32];
    std::snprintf(comment, sizeof comment, "\t; 0345 - %02x", c.op);
    std::string tail = comment;
    if (c.length == 2)
        tail += " 5a";
    tail += '\t';
    tail += shown(c.op);
    if (c.length == 2)
        tail += shown(0x5A);

    std::string expected = std::string("\t") + c.line;
    unsigned col = column_of(c.line);
    while (col < 16) {
        expected += '\t';
        col = (col + 8) & ~7u;
    }
    expected += tail;
    EXPECT_EQ(line_containing(res.listing, "; 0345 - "), expected);

    // A one-byte instruction leaves 5Ah to be decoded on its own; a two-byte one
    // swallows it.
    const std::string next = line_containing(res.listing, "; 0346 - ");
    if (c.length == 1) {
        EXPECT_EQ(next, "\tanl\ta,r2\t\t; 0346 - 5a\tZ");
    } else {
        EXPECT_EQ(next, "");
    }
    // A line that does not fall through, and an undefined opcode, is followed by ";".
    const size_t at = res.listing.find(expected);
    ASSERT_NE(at, std::string::npos);
    const bool separated = res.listing.compare(at + expected.size(), 3, "\n;\n") == 0;
    if (c.length == 1) {
        EXPECT_EQ(separated, c.nofall || c.kind == i8048::KIND_UNDEF);
    }
}

TEST(MubOpcodes, Mode8048) {
    MubRun r;
    for (const OpcodeCase& c : i8048_test::cases_8048)
        check_opcode(r, c, false);
}

TEST(MubOpcodes, Mode8041) {
    OpcodeCase all[256];
    for (const OpcodeCase& c : i8048_test::cases_8048)
        all[c.op] = c;
    for (const OpcodeCase& c : i8048_test::cases_8041)
        all[c.op] = c;
    MubRun r;
    for (const OpcodeCase& c : all)
        check_opcode(r, c, true);
}

} // namespace
