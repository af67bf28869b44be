// pelk's knowledge for the code-flow tracer: the vectors, the tables behind
// jp (hl) / jp (ix), and data taken from behind a call, each on a small image built
// by hand.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "frame/context.h"
#include "support/trace_image.h"
#include "z80/pelk.h"
#include "z80/tracing.h"

namespace {

using frame::ByteRole;

// jp 0100 at 0000, the pieces at their addresses, 00 between them.
std::vector<uint8_t> image(const std::vector<std::pair<uint32_t, std::vector<uint8_t>>>& pieces) {
    std::vector<uint8_t> bytes = {0xC3, 0x00, 0x01};
    for (const auto& [at, piece] : pieces) {
        if (bytes.size() < at + piece.size()) bytes.resize(at + piece.size(), 0x00);
        std::copy(piece.begin(), piece.end(), bytes.begin() + at);
    }
    return bytes;
}

support::TracedImage trace(const std::vector<uint8_t>& bytes) {
    z80::Pelk pelk;
    return support::trace_image(pelk, 0, bytes);
}

bool has_line(const support::TracedImage& t, const std::string& line) {
    return t.lines().find(line + "\n") != std::string::npos;
}

// rst08 once an rst 8 calls it, rst38 once im 1 enables it, nmi always; rst10
// holds code nothing calls.
TEST(PelkTrace, Vectors) {
    const support::TracedImage t = trace(image({{0x08, {0xC9}},
                                                {0x10, {0xC9}},
                                                {0x38, {0xC9}},
                                                {0x66, {0xED, 0x45}},
                                                {0x100, {0xCF, 0xED, 0x56, 0x18, 0xFE}}})); // rst 8; im 1; jr $
    SCOPED_TRACE(t.lines());
    for (uint32_t a : {0x0000, 0x0008, 0x0038, 0x0066}) EXPECT_TRUE(t.traced(a)) << std::hex << a;
    EXPECT_FALSE(t.traced(0x0010));
    for (const char* line : {"L 0000 reset", "L 0008 rst08", "L 0038 rst38", "L 0066 nmi"})
        EXPECT_TRUE(has_line(t, line)) << line;
    EXPECT_EQ(t.lines().find("rst10"), std::string::npos);
}

// nmi is an entry point only where the code traced from reset leaves 0066 free:
// reset code whose ld hl,1234h runs over it keeps its instructions, and code that
// jumps over it leaves a handler there.
TEST(PelkTrace, NmiOnlyOutsideResetCode) {
    std::vector<uint8_t> bytes = {0xC3, 0x60, 0x00}; // jp 0060
    bytes.resize(0x69, 0x00);
    // ld a,1; ld a,2; ld hl,1234h; jr $
    const std::vector<uint8_t> runs = {0x3E, 0x01, 0x3E, 0x02, 0x21, 0x34, 0x12, 0x18, 0xFE};
    std::copy(runs.begin(), runs.end(), bytes.begin() + 0x60);
    support::TracedImage t = trace(bytes);
    for (uint32_t a : {0x60, 0x62, 0x64, 0x67}) EXPECT_TRUE(t.traced(a)) << std::hex << a << "\n" << t.lines();
    EXPECT_EQ(t.role(0x66), ByteRole::CodeBody) << t.lines();
    EXPECT_EQ(t.lines().find("nmi"), std::string::npos) << t.lines();

    // ld a,1; ld a,2; jr 0069; at 0066 retn; at 0069 jr $
    const std::vector<uint8_t> jumps = {0x3E, 0x01, 0x3E, 0x02, 0x18, 0x03, 0xED, 0x45, 0x00, 0x18, 0xFE};
    bytes.resize(0x6B, 0x00);
    std::copy(jumps.begin(), jumps.end(), bytes.begin() + 0x60);
    t = trace(bytes);
    for (uint32_t a : {0x64, 0x66, 0x69}) EXPECT_TRUE(t.traced(a)) << std::hex << a << "\n" << t.lines();
    EXPECT_TRUE(has_line(t, "L 0066 nmi")) << t.lines();
}

// A ret into what the code pushed: a constant (ld hl,0120h; push hl; ret), or a
// word of a table the byte behind an rst indexes (ex (sp),hl; ld a,(hl); inc hl;
// ex (sp),hl; add a,a ... push de; ret). After inc sp the stack is not known: the
// word pushed last (0130) is no target.
TEST(PelkTrace, RetIntoPushedAddress) {
    support::TracedImage t = trace(image({{0x100, {0x21, 0x20, 0x01, 0xE5, 0xC9}}, {0x120, {0x18, 0xFE}}}));
    EXPECT_TRUE(t.traced(0x120)) << t.lines();

    t = trace(image(
        {{0x10, {0xE3, 0x7E, 0x23, 0xE3, 0x87, 0x5F, 0x16, 0x00, 0x21, 0x30, 0x00, 0x19, 0x5E, 0x23, 0x56, 0xD5, 0xC9}},
         {0x30, {0x40, 0x00, 0x44, 0x00}}, // two words: too few for the table scan
         {0x40, {0xC9}},
         {0x44, {0xC9}},
         {0x100, {0xD7, 0x01, 0x18, 0xFE}}})); // rst 10h; db 1; jr $
    SCOPED_TRACE(t.lines());
    EXPECT_TRUE(has_line(t, "A 0030-0033"));
    for (uint32_t a : {0x40, 0x44, 0x102}) EXPECT_TRUE(t.traced(a)) << std::hex << a;
    EXPECT_EQ(t.role(0x101), ByteRole::Inline);

    // ld hl,0120h; push hl; ld hl,0130h; push hl; inc sp; inc sp; ret
    t = trace(image({{0x100, {0x21, 0x20, 0x01, 0xE5, 0x21, 0x30, 0x01, 0xE5, 0x33, 0x33, 0xC9}},
                     {0x120, {0x18, 0xFE}},
                     {0x130, {0x18, 0xFE}}}));
    EXPECT_FALSE(t.traced(0x130)) << t.lines();
}

struct TableCase {
    const char* name;
    std::vector<uint8_t> code; // at 0100
    uint32_t table_first, table_last;
    unsigned stride;                    // of a table of jumps; 0 for a table of addresses
    uint32_t target_first, target_last; // one-byte rets, each a target
};

void PrintTo(const TableCase& c, std::ostream* os) { *os << c.name; }

class PelkRegisterJump : public ::testing::TestWithParam<TableCase> {};

TEST_P(PelkRegisterJump, TableAndTargetsAreFound) {
    const TableCase& c = GetParam();
    const support::TracedImage t = trace(image({{0x100, c.code}}));
    SCOPED_TRACE(t.lines());
    for (uint32_t a = c.table_first; a <= c.table_last; ++a) {
        if (c.stride == 0) EXPECT_EQ(t.role(a), ByteRole::Table) << std::hex << a;
        else EXPECT_EQ(t.traced(a), (a - c.table_first) % c.stride == 0) << std::hex << a;
    }
    for (uint32_t a = c.target_first; a <= c.target_last; ++a) EXPECT_TRUE(t.traced(a)) << std::hex << a;
    // Behind the last target the bytes are not taken for table entries.
    EXPECT_FALSE(t.traced(c.target_last + 1));
}

// clang-format off
const TableCase table_cases[] = {
    // A switch of sdcc: ld c,a; ld a,2; sub a,c; ret c; ld b,0; ld hl,010e;
    // add hl,bc (3 times); jp (hl); three jp; and a fourth that the bound leaves out
    {"jp_table",
     {0x4F, 0x3E, 0x02, 0x91, 0xD8, 0x06, 0x00, 0x21, 0x0E, 0x01, 0x09, 0x09, 0x09, 0xE9,
      0xC3, 0x1A, 0x01, 0xC3, 0x1B, 0x01, 0xC3, 0x1C, 0x01, 0xC3, 0x1D, 0x01, 0xC9, 0xC9, 0xC9, 0xC9},
     0x10E, 0x116, 3, 0x11A, 0x11C},
    // cp 3; ret nc; add a,a; ld e,a; ld d,0; ld hl,0110; add hl,de; ld a,(hl);
    // inc hl; ld h,(hl); ld l,a; jp (hl); three words, and one more the bound leaves out
    {"word_table",
     {0xFE, 0x03, 0xD0, 0x87, 0x5F, 0x16, 0x00, 0x21, 0x10, 0x01, 0x19, 0x7E, 0x23, 0x66, 0x6F, 0xE9,
      0x18, 0x01, 0x19, 0x01, 0x1A, 0x01, 0x1B, 0x01, 0xC9, 0xC9, 0xC9, 0xC9},
     0x110, 0x115, 0, 0x118, 0x11A},
    // ld ix,0112; add a,a; ld e,a; ld d,0; add ix,de; ld l,(ix+0); ld h,(ix+1);
    // jp (hl); nop; two words (too few for the tracer's own search for tables)
    {"index_word_table",
     {0xDD, 0x21, 0x12, 0x01, 0x87, 0x5F, 0x16, 0x00, 0xDD, 0x19, 0xDD, 0x6E, 0x00, 0xDD, 0x66, 0x01, 0xE9, 0x00,
      0x16, 0x01, 0x17, 0x01, 0xC9, 0xC9},
     0x112, 0x115, 0, 0x116, 0x117},
};
// clang-format on

INSTANTIATE_TEST_SUITE_P(Idioms, PelkRegisterJump, ::testing::ValuesIn(table_cases),
                         [](const auto& info) { return std::string(info.param.name); });

// Routines that take their data from behind the call: a string up to a 00 byte,
// one up to a character with bit 7 set, and one byte behind an rst 10h.
TEST(PelkTrace, DataBehindCalls) {
    const support::TracedImage t = trace(image({
        {0x10, {0xC3, 0x60, 0x01}}, // rst 10h: jp 0160
        // call 0120; "Hi!",0; call 0140; "Hi",'!'+80h; rst 10h; 41h; call 0180; jr $
        {0x100, {0xCD, 0x20, 0x01,       'H',  'i',  '!',  0x00, 0xCD, 0x40, 0x01,
                 'H',  'i',  '!' | 0x80, 0xD7, 0x41, 0xCD, 0x80, 0x01, 0x18, 0xFE}},
        // pop hl; loop: ld a,(hl); inc hl; or a; jr z,done; out (1),a; jr loop; done: jp (hl)
        {0x120, {0xE1, 0x7E, 0x23, 0xB7, 0x28, 0x04, 0xD3, 0x01, 0x18, 0xF7, 0xE9}},
        // pop hl; loop: ld a,(hl); inc hl; bit 7,a; jr nz,last; out (1),a; jr loop;
        // last: and 7fh; out (1),a; jp (hl)
        {0x140, {0xE1, 0x7E, 0x23, 0xCB, 0x7F, 0x20, 0x04, 0xD3, 0x01, 0x18, 0xF6, 0xE6, 0x7F, 0xD3, 0x01, 0xE9}},
        // ex (sp),hl; ld a,(hl); inc hl; ex (sp),hl; out (2),a; ret
        {0x160, {0xE3, 0x7E, 0x23, 0xE3, 0xD3, 0x02, 0xC9}},
        // pop hl; ld a,(hl); ret: reads, but does not go back behind the call
        {0x180, {0xE1, 0x7E, 0xC9}},
    }));
    SCOPED_TRACE(t.lines());
    EXPECT_TRUE(t.all(0x103, 0x106, ByteRole::Inline));
    EXPECT_TRUE(t.all(0x10A, 0x10C, ByteRole::Inline));
    EXPECT_TRUE(t.all(0x10E, 0x10E, ByteRole::Inline));
    for (uint32_t a : {0x107, 0x10D, 0x10F, 0x112}) EXPECT_TRUE(t.traced(a)) << std::hex << a;
    EXPECT_TRUE(has_line(t, "T 0103-0106"));
    EXPECT_TRUE(has_line(t, "T 010a-010c"));
}

// sdcc's call through a table of records (name, handler, help): hl = table +
// index * 6 + 2, the handler's word read through hl, and __sdcc_call_hl's jp (hl).
TEST(PelkTrace, PointerInATableOfRecords) {
    const support::TracedImage t = trace(image({
        {0x100, {0x6F, 0x26, 0x00, 0x4D, 0x44,   // ld l,a; ld h,0; ld c,l; ld b,h
                 0x29, 0x09, 0x29,               // add hl,hl; add hl,bc; add hl,hl
                 0x11, 0x20, 0x01, 0x19,         // ld de,0120; add hl,de
                 0x23, 0x23, 0x4E, 0x23, 0x66,   // inc hl (twice); ld c,(hl); inc hl; ld h,(hl)
                 0x69, 0xCD, 0x2C, 0x01, 0xC9}}, // ld l,c; call 012c; ret
        {0x120, {0x34, 0x12, 0x50, 0x01, 0x78, 0x56, 0x34, 0x12, 0x51, 0x01, 0x78, 0x56}},
        {0x12C, {0xE9}},       // jp (hl)
        {0x150, {0xC9, 0xC9}}, // the handlers
    }));
    SCOPED_TRACE(t.lines());
    EXPECT_TRUE(t.traced(0x150));
    EXPECT_TRUE(t.traced(0x151));
    EXPECT_TRUE(t.all(0x122, 0x123, ByteRole::Table));
    EXPECT_TRUE(t.all(0x128, 0x129, ByteRole::Table));
}

// Routines that keep the return address elsewhere before they go back past the
// data: in memory (a system call number behind rst 10h), or after comparing with
// the byte behind rst 20h.
TEST(PelkTrace, BytesTakenOnTheStraightWay) {
    const support::TracedImage t = trace(image({
        {0x10, {0xC3, 0x70, 0x01}}, // rst 10h: jp 0170
        // rst 20h: ld a,(hl); ex (sp),hl; cp (hl); inc hl; ex (sp),hl; ret
        {0x20, {0x7E, 0xE3, 0xBE, 0x23, 0xE3, 0xC9}},
        {0x100, {0xD7, 0x05, 0xE7, 0x3A, 0x18, 0xFE}}, // rst 10h; 5; rst 20h; ':'; jr $
        // ex (sp),hl; push af; ld a,(hl); inc hl; ld (8000h),hl; pop af; pop hl;
        // push hl; ld hl,(8000h); ex (sp),hl; ret
        {0x170, {0xE3, 0xF5, 0x7E, 0x23, 0x22, 0x00, 0x80, 0xF1, 0xE1, 0xE5, 0x2A, 0x00, 0x80, 0xE3, 0xC9}},
    }));
    SCOPED_TRACE(t.lines());
    EXPECT_EQ(t.role(0x101), ByteRole::Inline);
    EXPECT_EQ(t.role(0x103), ByteRole::Inline);
    EXPECT_TRUE(t.traced(0x102));
    EXPECT_TRUE(t.traced(0x104));
}

// Routines that reach the return address only through ix or iy, or after a call
// of their own: two bytes behind each call are data. One that never pops it
// returns right behind its call.
TEST(PelkTrace, ReturnAddressThroughIndexRegisters) {
    const support::TracedImage t = trace(image({
        // call 0140; 2 bytes; call 0150; 2 bytes; call 0160; 2 bytes; call 0170; jr $
        {0x100, {0xCD, 0x40, 0x01, 0x11, 0x12, 0xCD, 0x50, 0x01, 0x13, 0x14,
                 0xCD, 0x60, 0x01, 0x15, 0x16, 0xCD, 0x70, 0x01, 0x18, 0xFE}},
        // ex (sp),ix; ld de,2; add ix,de; ex (sp),ix; ret
        {0x140, {0xDD, 0xE3, 0x11, 0x02, 0x00, 0xDD, 0x19, 0xDD, 0xE3, 0xC9}},
        // pop iy; ld de,2; add iy,de; push iy; ret
        {0x150, {0xFD, 0xE1, 0x11, 0x02, 0x00, 0xFD, 0x19, 0xFD, 0xE5, 0xC9}},
        // call 0180; pop hl; inc hl; inc hl; jp (hl)
        {0x160, {0xCD, 0x80, 0x01, 0xE1, 0x23, 0x23, 0xE9}},
        // ld hl,2; add hl,sp; ld a,(hl); ret: reads the stack, but pops nothing
        {0x170, {0x21, 0x02, 0x00, 0x39, 0x7E, 0xC9}},
        {0x180, {0xC9}},
    }));
    SCOPED_TRACE(t.lines());
    for (uint32_t a : {0x103, 0x108, 0x10D}) EXPECT_TRUE(t.all(a, a + 1, ByteRole::Inline)) << std::hex << a;
    for (uint32_t a : {0x105, 0x10A, 0x10F, 0x112}) EXPECT_TRUE(t.traced(a)) << std::hex << a;
}

// Callees on one straight way, asked one after the other: each takes the byte
// behind its call only where its whole way, up to the jp (hl), is within the 96
// steps (from 0200, asked first, two steps too many; from 0203 just so, from 0202
// one step too many).
TEST(PelkTrace, CalleesOnOneStraightWay) {
    std::vector<uint8_t> way(0x60, 0x7F);      // ld a,a from 0200 to 025f
    way.insert(way.end(), {0xE1, 0x23, 0xE9}); // pop hl; inc hl; jp (hl)
    const support::TracedImage t = trace(image({
        // call 0200; call 0210; 1 byte; call 0203; 1 byte; call 0202; jr $
        {0x100, {0xCD, 0x00, 0x02, 0xCD, 0x10, 0x02, 0x11, 0xCD, 0x03, 0x02, 0x12, 0xCD, 0x02, 0x02, 0x18, 0xFE}},
        {0x200, way},
    }));
    SCOPED_TRACE(t.lines());
    for (uint32_t a : {0x106, 0x10A}) EXPECT_EQ(t.role(a), ByteRole::Inline) << std::hex << a;
    for (uint32_t a : {0x103, 0x107, 0x10B, 0x10E}) EXPECT_TRUE(t.traced(a)) << std::hex << a;
}

// What a walk notes per address (here from 0300 the ret 65 steps on, noted as 66,
// the code of a B line) is gone when the lines are written.
TEST(PelkTrace, WalkNotesLeaveNoLines) {
    std::vector<uint8_t> way(0x41, 0x7F); // ld a,a from 0300 to 0340; ret
    way.push_back(0xC9);
    const support::TracedImage t =
        trace(image({{0x100, {0xCD, 0x00, 0x03, 0x18, 0xFE}}, {0x300, way}})); // call 0300; jr $
    EXPECT_EQ(t.lines(), "L 0000 reset\nI 0105-02ff\n");
}

// call switch / db key / dw case ... / db 0 / dw default: the records are data,
// every case an entry.
TEST(PelkTrace, CaseTableBehindCall) {
    const support::TracedImage t = trace(image({
        {0x100, {0xCD, 0x90, 0x01, 0x01, 0xB0, 0x01, 0x02, 0xB1, 0x01, 0x00, 0xB2, 0x01, 0x18, 0xFE}},
        // ex (sp),hl; loop: ld b,(hl); inc hl; ld e,(hl); inc hl; ld d,(hl); inc hl;
        // inc b; dec b; jr z,found; cp b; jr nz,loop; found: pop hl; ex de,hl; jp (hl)
        {0x190, {0xE3, 0x46, 0x23, 0x5E, 0x23, 0x56, 0x23, 0x04, 0x05, 0x28, 0x03, 0xB8, 0x20, 0xF3, 0xE1, 0xEB, 0xE9}},
        {0x1B0, {0xC9, 0xC9, 0xC9}},
    }));
    SCOPED_TRACE(t.lines());
    for (uint32_t a = 0x103; a <= 0x10B; ++a) EXPECT_FALSE(t.traced(a)) << std::hex << a;
    for (uint32_t a : {0x10C, 0x1B0, 0x1B1, 0x1B2}) EXPECT_TRUE(t.traced(a)) << std::hex << a;
}

// The tracer asks at a ret into an address the code pushed: the recogniser reads
// the path as for jp (hl). A view of a hand-built path, as the tracer gives it.
struct PathRun { // a base of PathView, so that its images are there before the view
    z80::Pelk pelk_;
    frame::Console console_;
    frame::RunContext ctx_{pelk_, console_};
};
class PathView : private PathRun, public frame::TraceView {
public:
    PathView(const std::vector<uint8_t>& bytes, const std::vector<uint32_t>& path) : TraceView(ctx_.images) {
        ctx_.images.load(0, reinterpret_cast<const char*>(bytes.data()), bytes.size());
        size_ = static_cast<uint32_t>(bytes.size());
        for (uint32_t a : path) {
            frame::FlowState state;
            path_.push_back(frame::PathStep{a, pelk_.decode(ctx_, a, state), state});
        }
    }
    const frame::RunContext& context() const override { return ctx_; }
    bool loaded(uint32_t addr) const override { return addr < size_; }
    frame::ByteRole role(uint32_t) const override { return ByteRole::Unknown; }
    std::span<const frame::PathStep> path() const override { return path_; }

private:
    uint32_t size_ = 0;
    std::vector<frame::PathStep> path_;
};

TEST(PelkTrace, RetIntoAPushedWordOfATable) {
    // add a,a; ld e,a; ld d,0; ld hl,0110; add hl,de; ld e,(hl); inc hl; ld d,(hl);
    // push de; ret; at 0110 two words
    const std::vector<uint8_t> bytes =
        image({{0x100, {0x87, 0x5F, 0x16, 0x00, 0x21, 0x10, 0x01, 0x19, 0x5E, 0x23, 0x56, 0xD5, 0xC9}},
               {0x110, {0x16, 0x01, 0x17, 0x01}},
               {0x116, {0xC9, 0xC9}}});
    const PathView view(bytes, {0x100, 0x101, 0x102, 0x104, 0x107, 0x108, 0x109, 0x10A, 0x10B, 0x10C});
    frame::TraceFindings found;
    z80::recognise_register_jump(view, found);
    ASSERT_EQ(found.tables.size(), 1u);
    EXPECT_EQ(found.tables[0].start, 0x110u);
    EXPECT_EQ(found.tables[0].length, 4u);
    EXPECT_EQ(found.tables[0].kind, frame::TraceTable::Kind::Address);
    std::vector<uint32_t> entries;
    for (const frame::TraceEntry& e : found.entries) entries.push_back(e.address);
    EXPECT_EQ(entries, (std::vector<uint32_t>{0x116, 0x117}));
}

// A ret goes where the path pushed a word: through any register pair that can be
// pushed, or ex (sp),hl. With nothing pushed, or only a call's return address
// left on the stack, it is a plain return and nothing is found.
TEST(PelkTrace, RetIntoTheWordsThePathPushed) {
    struct Case {
        const char* name;
        std::vector<uint8_t> code; // at 0100, ending in ret
        std::vector<uint32_t> path;
        std::vector<uint32_t> entries;
    };
    const Case cases[] = {
        {"push bc", {0x01, 0x20, 0x01, 0xC5, 0xC9}, {0x100, 0x103, 0x104}, {0x120}},
        {"push ix", {0xDD, 0x21, 0x20, 0x01, 0xDD, 0xE5, 0xC9}, {0x100, 0x104, 0x106}, {0x120}},
        {"push iy", {0xFD, 0x21, 0x20, 0x01, 0xFD, 0xE5, 0xC9}, {0x100, 0x104, 0x106}, {0x120}},
        {"ex (sp),hl", {0x21, 0x20, 0x01, 0xE3, 0xC9}, {0x100, 0x103, 0x104}, {0x120}},
        {"ex (sp),ix", {0xDD, 0x21, 0x20, 0x01, 0xDD, 0xE3, 0xC9}, {0x100, 0x104, 0x106}, {0x120}},
        {"nothing pushed", {0x21, 0x20, 0x01, 0xC9}, {0x100, 0x103}, {}},
        {"pushed and popped", {0x01, 0x20, 0x01, 0xC5, 0xC1, 0xC9}, {0x100, 0x103, 0x104, 0x105}, {}},
        // call 0110 and the callee's ld hl,0120 / ret: back to the call
        {"a call's return", {0xCD, 0x10, 0x01}, {0x100, 0x110, 0x113}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<uint8_t> bytes = image({{0x100, c.code}, {0x110, {0x21, 0x20, 0x01, 0xC9}}, {0x120, {0xC9}}});
        const PathView view(bytes, c.path);
        ASSERT_EQ(bytes[c.path.back()], 0xC9);
        frame::TraceFindings found;
        z80::recognise_register_jump(view, found);
        std::vector<uint32_t> entries;
        for (const frame::TraceEntry& e : found.entries) entries.push_back(e.address);
        EXPECT_EQ(entries, c.entries);
    }
}

} // namespace
