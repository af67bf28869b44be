// mub's knowledge for the code-flow tracer: the vectors and the tables behind
// jmpp @a, on small images built by hand.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "i8048/mub.h"
#include "support/trace_image.h"

namespace {

using frame::ByteRole;

std::vector<uint8_t> image(const std::vector<std::pair<uint32_t, std::vector<uint8_t>>>& pieces) {
    std::vector<uint8_t> bytes;
    for (const auto& [at, piece] : pieces) {
        if (bytes.size() < at + piece.size()) bytes.resize(at + piece.size(), 0x00);
        std::copy(piece.begin(), piece.end(), bytes.begin() + at);
    }
    return bytes;
}

bool has_line(const support::TracedImage& t, const std::string& line) {
    return t.lines().find(line + "\n") != std::string::npos;
}

// An interrupt vector is entered once en i / en tcnti enables its interrupt.
TEST(MubTrace, VectorsOnceTheirInterruptIsEnabled) {
    struct Case {
        uint8_t enable;
        uint32_t entered, left;
        const char* line;
    };
    for (const Case& c : {Case{0x05, 0x003, 0x007, "L 0003 extint"}, Case{0x25, 0x007, 0x003, "L 0007 timer"}}) {
        SCOPED_TRACE(c.line);
        i8048::Mub mub;
        // jmp 010; at 003 and 007 retr; at 010 the enable and jmp 011
        const support::TracedImage t = support::trace_image(
            mub, 0, image({{0x000, {0x04, 0x10}}, {0x003, {0x93}}, {0x007, {0x93}}, {0x010, {c.enable, 0x04, 0x11}}}));
        EXPECT_TRUE(t.traced(c.entered)) << t.lines();
        EXPECT_FALSE(t.traced(c.left)) << t.lines();
        EXPECT_TRUE(has_line(t, c.line)) << t.lines();
        EXPECT_TRUE(has_line(t, "L 0000 reset")) << t.lines();
    }
}

// The same bytes decoded in both banks: more nodes than the space has addresses,
// so the tracer makes room for them while it traces. en i; sel mb1; inc a up to
// jmp $ at ffe: from 001 on in bank 1; from the interrupt vector in bank 0 up to
// 800, where the two ways meet.
TEST(MubTrace, BytesDecodedInBothBanks) {
    std::vector<uint8_t> bytes(0x1000, 0x17);
    bytes[0x000] = 0x05;
    bytes[0x001] = 0xF5;
    bytes[0xFFE] = 0xE4;
    bytes[0xFFF] = 0xFE;
    i8048::Mub mub;
    const support::TracedImage t = support::trace_image(mub, 0, bytes);
    SCOPED_TRACE(t.lines());
    EXPECT_TRUE(has_line(t, "L 0003 extint"));
    EXPECT_EQ(t.result.summary.entry_points, 2u); // reset and the vector, both code
    for (uint32_t a : {0x000, 0x003, 0x7FF, 0x800, 0xFFE}) EXPECT_TRUE(t.traced(a)) << std::hex << a;
}

// A second node at an address (004 in bank 1, once the vector's sel mb1 falls into
// it) comes after a round whose overlaps were all walked: the jump it leads to
// into the middle of mov a,#55h at 010 still loses to it. en i; jmp 004; at 003
// sel mb1; at 004 jmp 010 (810 in bank 1); mov a,#55h; jmp $; at 810 sel mb0 and
// jmp 011.
TEST(MubTrace, OverlapAfterASecondBank) {
    std::vector<uint8_t> bytes = image({{0x000, {0x05, 0x04, 0x04, 0xF5, 0x04, 0x10}},
                                        {0x010, {0x23, 0x55, 0x04, 0x12}},
                                        {0x810, {0xE5, 0x04, 0x11}}});
    i8048::Mub mub;
    const support::TracedImage t = support::trace_image(mub, 0, bytes);
    SCOPED_TRACE(t.lines());
    EXPECT_TRUE(has_line(t, "L 0003 extint"));
    for (uint32_t a : {0x003, 0x004, 0x010, 0x012, 0x810}) EXPECT_TRUE(t.traced(a)) << std::hex << a;
    EXPECT_EQ(t.role(0x011), ByteRole::CodeBody);
}

// mov a,r2; add a,#04h; jmpp @a; at 104 the page offsets of three rets.
TEST(MubTrace, PageTableBehindJmpp) {
    for (bool is_8041 : {false, true}) {
        SCOPED_TRACE(is_8041 ? "8041" : "8048");
        i8048::Mub mub;
        frame::Console console;
        frame::RunContext ctx(mub, console);
        if (is_8041) mub.option(ctx, '1');
        const support::TracedImage t =
            support::trace_image(mub, 0,
                                 image({{0x000, {0x24, 0x00}}, // jmp 100
                                        {0x100, {0xFA, 0x03, 0x04, 0xB3, 0x07, 0x08, 0x09, 0x83, 0x83, 0x83}}}));
        SCOPED_TRACE(t.lines());
        EXPECT_TRUE(t.all(0x104, 0x106, ByteRole::Table));
        for (uint32_t a = 0x107; a <= 0x109; ++a) EXPECT_TRUE(t.traced(a)) << std::hex << a;
        EXPECT_TRUE(has_line(t, "B 0104-0106"));
    }
}

} // namespace
