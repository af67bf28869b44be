// Every opcode in both modes, as Pass 2 writes it: text, operand and length.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "mub_run.h"
#include "opcode_cases.h"

namespace {

using i8048_test::MubRun;
using i8048_test::OpcodeCase;
using i8048_test::RunResult;

std::string line_containing(const std::string& text, const std::string& part) {
    const size_t at = text.find(part);
    if (at == std::string::npos) return {};
    const size_t start = text.rfind('\n', at) + 1;
    const size_t end = text.find('\n', at);
    return text.substr(start, end - start);
}

unsigned column_of(const std::string& s) {
    unsigned col = 0;
    for (char c : s) col = c == '\t' ? (col + 8) & ~7u : col + 1;
    return col;
}

char shown(uint8_t b) {
    const uint8_t c = b & 0x7F;
    return c >= 0x20 && c <= 0x7E ? char(c) : '.';
}

std::string comment_of(unsigned addr, const std::string& bytes) {
    char buf[24];
    std::snprintf(buf, sizeof buf, "; %04x - %s", addr, bytes.c_str());
    return buf;
}

// Every opcode gets a slot of four bytes: clr a (so that 00 and FF are not taken as
// filler), the opcode, FEh, clr a. Slots of opcodes with in-page targets fill page 3,
// the others pages 1, 2, 4 and 5; the last four bytes of each page stay unloaded, so
// that every target (offset FEh of a page, bank 0) lies outside the code.
struct Layout {
    std::vector<uint8_t> bytes; // 0x100 to 0x5ff, 0xff where nothing is loaded
    unsigned slot_of[256] = {}; // address of the opcode
};

Layout lay_out(const OpcodeCase (&cases)[256]) {
    Layout l;
    l.bytes.assign(0x500, 0xFF);
    unsigned page3 = 0x300, other = 0x100;
    for (const OpcodeCase& c : cases) {
        unsigned& at = c.kind == i8048::KIND_PAGE ? page3 : other;
        if ((at & 0xFF) > 0xF8) at = (at | 0xFF) + 1;
        if (at == 0x300 && c.kind != i8048::KIND_PAGE) at = 0x400;
        const uint8_t slot[4] = {0x27, c.op, 0xFE, 0x27};
        for (unsigned k = 0; k < 4; ++k) l.bytes[at - 0x100 + k] = slot[k];
        l.slot_of[c.op] = at + 1;
        at += 4;
    }
    return l;
}

std::string hex_of(const std::vector<uint8_t>& bytes) {
    std::string hex;
    for (unsigned a = 0; a < bytes.size(); a += 16) {
        const unsigned n = (a & 0xFF) == 0xF0 ? 12 : 16; // the page ends are left out
        hex +=
            i8048_test::hex_record(uint16_t(0x100 + a), std::vector<uint8_t>(bytes.begin() + a, bytes.begin() + a + n));
    }
    return hex + ":00000001FF\n";
}

void check_all(const OpcodeCase (&cases)[256], bool mode_8041) {
    const Layout l = lay_out(cases);
    MubRun r;
    r.write_file("prog.hex", hex_of(l.bytes));
    RunResult res = r.run(mode_8041 ? std::vector<std::string>{"-1", "-d"} : std::vector<std::string>{"-d"});
    ASSERT_EQ(res.exit_code, 0) << res.console;

    for (const OpcodeCase& c : cases) {
        SCOPED_TRACE(testing::Message() << "opcode 0x" << std::hex << unsigned(c.op));
        const unsigned a = l.slot_of[c.op];
        char bytes[8];
        std::snprintf(bytes, sizeof bytes, c.length == 2 ? "%02x fe" : "%02x", c.op);
        std::string expected = std::string("\t") + c.line;
        for (unsigned col = column_of(c.line); col < 16; col = (col + 8) & ~7u) expected += '\t';
        expected += '\t' + comment_of(a, bytes) + '\t' + shown(c.op);
        if (c.length == 2) expected += shown(0xFE);
        EXPECT_EQ(line_containing(res.listing, comment_of(a, "")), expected);

        // A one-byte instruction leaves FEh to be decoded on its own; a two-byte one
        // swallows it.
        const std::string next = line_containing(res.listing, comment_of(a + 1, ""));
        if (c.length == 1) {
            EXPECT_EQ(next, "\tmov\ta,r6\t\t" + comment_of(a + 1, "fe") + "\t~");
            // A line that does not fall through, and an undefined opcode, is followed by ";".
            const size_t at = res.listing.find(expected);
            ASSERT_NE(at, std::string::npos);
            EXPECT_EQ(res.listing.compare(at + expected.size(), 3, "\n;\n") == 0,
                      c.nofall || c.kind == i8048::KIND_UNDEF);
        } else {
            EXPECT_EQ(next, "");
        }
    }
}

TEST(MubOpcodes, Mode8048) { check_all(i8048_test::cases_8048, false); }

TEST(MubOpcodes, Mode8041) {
    OpcodeCase all[256];
    for (const OpcodeCase& c : i8048_test::cases_8048) all[c.op] = c;
    for (const OpcodeCase& c : i8048_test::cases_8041) all[c.op] = c;
    check_all(all, true);
}

} // namespace
