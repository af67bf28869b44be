// The tracer's flow rules on small hand-built images.
#include <gtest/gtest.h>

#include <map>
#include <random>
#include <string>

#include "frame/src/sparse_table.h"
#include "trace_support.h"

using namespace tracetest;
using frame::ByteRole;

namespace {

// An image of a given size filled with one byte, with pieces put in at addresses.
struct Image {
    std::vector<uint8_t> bytes;
    explicit Image(size_t size, uint8_t fill = 0xA5) : bytes(size, fill) {}
    Image& at(uint32_t addr, std::initializer_list<uint8_t> piece) {
        std::copy(piece.begin(), piece.end(), bytes.begin() + addr);
        return *this;
    }
};

// 8051 encodings used below.
constexpr uint8_t LJMP = 0x02, LCALL = 0x12, SJMP = 0x80, JZ = 0x60, JNZ = 0x70, RET = 0x22, MOV_A = 0x74, NOP = 0x00,
                  UNDEFINED = 0xA5;

} // namespace

TEST(TraceFlow, FollowsJumpsCallsAndBranchesOnly) {
    Image im(0x40);
    im.at(0x00, {LJMP, 0x00, 0x10})
        .at(0x10, {LCALL, 0x00, 0x20}) // 0010 call 0020
        .at(0x13, {JZ, 0x03})          // 0013 jz 0018
        .at(0x15, {SJMP, 0xFE})        // 0015 sjmp $
        .at(0x18, {RET})
        .at(0x20, {MOV_A, 0x01, RET});
    auto t = trace_bytes(Cpu::I8051, 0, im.bytes, "L 0000\n");
    EXPECT_TRUE(t->is_code(0x00, 0x02));
    EXPECT_TRUE(t->is_code(0x10, 0x16));
    EXPECT_TRUE(t->code_at(0x18));
    EXPECT_TRUE(t->is_code(0x20, 0x22));
    // Behind the jump, between the pieces: not reached, not code.
    for (uint32_t a : {0x03u, 0x0Fu, 0x17u, 0x19u, 0x23u}) EXPECT_FALSE(t->is_code(a, a)) << std::hex << a;
}

// A path that meets an undefined opcode, runs off the image, into data or into the
// middle of an instruction reached first: none of its bytes back to the entry is
// code on that evidence, nor is what only it reaches.
TEST(TraceFlow, SuspectPathsAreNotCode) {
    struct Case {
        const char* what;
        Image image;
        std::string control;
        uint32_t suspect_from, suspect_to;
    };
    std::vector<Case> cases;
    cases.push_back({"undefined opcode", Image(0x30), "L 0000\nL 0010\n", 0x10, 0x14});
    cases.back().image.at(0x00, {SJMP, 0xFE}).at(0x10, {JNZ, 0x0E, MOV_A, 0x01, UNDEFINED}).at(0x20, {RET});
    cases.push_back({"runs off the image", Image(0x15), "L 0000\nL 0010\n", 0x10, 0x13});
    cases.back().image.at(0x00, {SJMP, 0xFE}).at(0x10, {NOP, NOP, NOP, MOV_A, 0x01});
    cases.push_back({"into data", Image(0x30), "L 0000\nL 0010\nB 0014-0017\n", 0x10, 0x13});
    cases.back().image.at(0x00, {SJMP, 0xFE}).at(0x10, {NOP, NOP, MOV_A, 0x01}).at(0x18, {RET});
    // 000e: nop, 000f: mov a,#90h takes the first byte of the instruction at 0010.
    cases.push_back({"into the middle of an instruction", Image(0x30), "L 0000\nL 000e\n", 0x0E, 0x0F});
    cases.back().image.at(0x00, {LJMP, 0x00, 0x10}).at(0x0E, {NOP, MOV_A}).at(0x10, {0x90, 0x12, 0x34, RET});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto t = trace_bytes(Cpu::I8051, 0, c.image.bytes, c.control);
        EXPECT_TRUE(t->code_at(0x00));
        for (uint32_t a = c.suspect_from; a <= c.suspect_to; ++a)
            EXPECT_FALSE(t->code_at(a) && t->role(a) == ByteRole::CodeStart) << std::hex << a << "\n" << t->lines();
    }
}

TEST(TraceFlow, WhatOnlyASuspectPathReachesIsNotCode) {
    Image im(0x30);
    im.at(0x00, {SJMP, 0xFE}).at(0x10, {JNZ, 0x0E, MOV_A, 0x01, UNDEFINED}).at(0x20, {RET});
    auto t = trace_bytes(Cpu::I8051, 0, im.bytes, "L 0000\nL 0010\n");
    EXPECT_NE(t->role(0x20), ByteRole::CodeStart);
    // Reached from good code as well, it is code.
    im.at(0x00, {LJMP, 0x00, 0x20});
    t = trace_bytes(Cpu::I8051, 0, im.bytes, "L 0000\nL 0010\n");
    EXPECT_EQ(t->role(0x20), ByteRole::CodeStart);
    EXPECT_NE(t->role(0x10), ByteRole::CodeStart);
}

// The return behind a call is a sure point: what follows it may be bad (a callee
// that does not return) without taking the call or the callee along.
TEST(TraceFlow, BadPathBehindACallKeepsTheCall) {
    Image im(0x16);
    im.at(0x00, {LCALL, 0x00, 0x10, UNDEFINED}).at(0x10, {SJMP, 0xFE});
    auto t = trace_bytes(Cpu::I8051, 0, im.bytes, "L 0000\n");
    EXPECT_TRUE(t->is_code(0x00, 0x02));
    EXPECT_TRUE(t->code_at(0x10));
    EXPECT_FALSE(t->is_code(0x03, 0x03));
}

TEST(TraceFlow, UserRangesAreObeyed) {
    Image im(0x40);
    im.at(0x00, {LJMP, 0x00, 0x20})                // into a C range
        .at(0x20, {MOV_A, 0x05, LJMP, 0x00, 0x30}) // C 0020-0024
        .at(0x30, {LJMP, 0x00, 0x38})              // 0030 jumps into the user's bytes
        .at(0x38, {RET, RET, RET, RET});
    auto t = trace_bytes(Cpu::I8051, 0, im.bytes, "L 0000\nC 0020-0024\nB 0038-003b\nT 0010-001f\n");
    EXPECT_TRUE(t->code_at(0x30)) << "a target reached from a C range is traced";
    EXPECT_EQ(t->role(0x38), ByteRole::UserData);
    EXPECT_EQ(t->role(0x10), ByteRole::UserData);
    // No traced line touches the user's ranges.
    for (const std::string& line : t->result.lines) {
        unsigned first = 0, last = 0;
        char code = 0;
        const int n = std::sscanf(line.c_str(), "%c %x-%x", &code, &first, &last);
        ASSERT_GE(n, 2) << line;
        if (n == 2 || code == 'L') last = first;
        for (unsigned a = first; a <= last; ++a) EXPECT_TRUE(a < 0x10 || (a > 0x24 && a < 0x38) || a > 0x3b) << line;
    }
}

// The walk decodes a C range instruction by instruction: a last instruction that
// runs past the range takes the bytes behind it along (found by the random round
// trips), and the trace starts nothing there.
TEST(TraceFlow, InstructionRunningOutOfACRange) {
    Image im(0x40);
    im.at(0x00, {SJMP, 0x0F})         // sjmp 0011
        .at(0x10, {LJMP, 0x00, 0x30}) // C 0010: its ljmp takes 0011-0012
        .at(0x30, {SJMP, 0xFE});
    auto t = trace_bytes(Cpu::I8051, 0, im.bytes, "L 0000\nC 0010\n");
    EXPECT_EQ(t->role(0x11), ByteRole::UserCode);
    EXPECT_EQ(t->role(0x12), ByteRole::UserCode);
    EXPECT_TRUE(t->code_at(0x30)) << t->lines();
}

// A W range of odd length makes the walk take the byte behind it as well.
TEST(TraceFlow, ByteTakenByAnOddWordRangeIsNotCode) {
    Image im(0x20);
    im.at(0x00, {LJMP, 0x00, 0x13}).at(0x10, {0x12, 0x34, 0x56, RET});
    auto t = trace_bytes(Cpu::I8051, 0, im.bytes, "L 0000\nW 0010-0012\n");
    EXPECT_EQ(t->role(0x13), ByteRole::UserData);
}

TEST(TraceFlow, EntryNamesAndClashes) {
    Image im(0x20);
    im.at(0x00, {SJMP, 0xFE}).at(0x10, {RET}).at(0x18, {RET});
    auto t =
        trace_bytes(Cpu::I8051, 0, im.bytes, "L 0018 start\n", {{0x10, "handler"}, {0x18, "other"}, {0x00, "START"}});
    EXPECT_TRUE(t->has_line("L 0010 handler")) << t->lines();
    // 0018 is the user's already; START is the user's name (as the assembler reads it).
    EXPECT_FALSE(t->has_line("L 0018 other"));
    EXPECT_FALSE(t->has_line("L 0000 START"));
    EXPECT_EQ(t->result.notes.size(), 2u);
}

// What stays unreached: text, filler left to the walk behind a jump and left out
// behind data, a clean routine with its label, and byte data for the rest.
TEST(TraceClassify, UnreachedBytes) {
    Image im(0x60, 0x00);
    im.at(0x00, {SJMP, 0xFE})                                                                     // 0002-000f: filler
        .at(0x10, {'H', 'e', 'l', 'l', 'o', ',', ' ', 'w', 'o', 'r', 'l', 'd', 0x0D, 0x0A, 0x00}) // 0010-001e
        .at(0x1F, {'O', 'K', '?', '!' | 0x80})                                                    // 001f-0022
        .at(0x30, {MOV_A, 0x01, RET})                                                             // 0030-0032
        .at(0x33, {0x12, 0x9A, 0x07, 0x81, 0x44, 0x05});                                          // 0033-0038
    auto t = trace_bytes(Cpu::I8051, 0, im.bytes, "L 0000\n");
    EXPECT_EQ(t->role(0x02), ByteRole::Filler);
    EXPECT_TRUE(t->has_line("T 0010-0022")) << t->lines();
    EXPECT_TRUE(t->has_line("I 0023-002f")) << t->lines();
    EXPECT_TRUE(t->has_line("L 0030 X0030")) << t->lines();
    EXPECT_EQ(t->role(0x30), ByteRole::RoutineStart);
    EXPECT_TRUE(t->has_line("B 0033-0038")) << t->lines();
    // Behind the jump the walk drops the filler itself: no line.
    for (const std::string& line : t->result.lines) EXPECT_EQ(line.find(" 0002"), std::string::npos) << line;
}

// Filler behind byte data is left out as an I range wherever it lies against the
// words of 64 addresses and the groups of eight, and a byte of it that code loads
// stays byte data, splitting the range or joining the bytes before it.
TEST(TraceClassify, LeftOutFillerAroundAReferencedByte) {
    struct Case {
        uint32_t from, to, referenced;
        std::vector<std::string> lines;
    };
    const std::vector<Case> cases = {
        {0x45, 0xC3, 0x91, {"B 0041-0044", "I 0045-0090", "B 0091", "I 0092-00c3", "B 00c4-00c7"}},
        {0x40, 0xBF, 0x80, {"B 003c-003f", "I 0040-007f", "B 0080", "I 0081-00bf", "B 00c0-00c3"}},
        {0x47, 0x88, 0x47, {"B 0043-0047", "I 0048-0088", "B 0089-008c"}},
    };
    for (const Case& c : cases) {
        // mov dptr,#referenced; sjmp $; then 00 filler the walk drops, byte data,
        // the ff filler and byte data again.
        Image im(c.to + 5, 0x00);
        im.at(0x00, {0x90, 0x00, static_cast<uint8_t>(c.referenced), SJMP, 0xFE})
            .at(c.from - 4, {0x12, 0x9A, 0x07, 0x81})
            .at(c.to + 1, {0x12, 0x9A, 0x07, 0x81});
        std::fill(im.bytes.begin() + c.from, im.bytes.begin() + c.to + 1, 0xFF);
        auto t = trace_bytes(Cpu::I8051, 0, im.bytes, "L 0000\n");
        std::vector<std::string> lines;
        for (const std::string& line : t->result.lines)
            if (line[0] != 'L') lines.push_back(line);
        EXPECT_EQ(lines, c.lines) << std::hex << c.from << ": " << t->lines();
    }
}

// Words in unreached data that each start a clean path become an address table,
// and their targets code.
TEST(TraceTables, AddressTableInUnreachedData) {
    Image im(0x70, 0xFF);
    im.at(0x00, {SJMP, 0xFE})
        .at(0x10, {0x00, 0x40, 0x00, 0x50, 0x00, 0x60})
        .at(0x40, {MOV_A, 0x01, RET})
        .at(0x50, {MOV_A, 0x02, RET})
        .at(0x60, {MOV_A, 0x03, RET});
    auto t = trace_bytes(Cpu::I8051, 0, im.bytes, "L 0000\n");
    EXPECT_TRUE(t->has_line("A 0010-0015")) << t->lines();
    for (uint32_t a : {0x40u, 0x50u, 0x60u}) EXPECT_TRUE(t->code_at(a)) << std::hex << a;
    EXPECT_GE(t->result.summary.tables, 1u);

    // Two words are not enough, nor words that are all alike.
    im.at(0x14, {0xA5, 0xA5});
    t = trace_bytes(Cpu::I8051, 0, im.bytes, "L 0000\n");
    EXPECT_FALSE(t->has_line("A 0010-0013")) << t->lines();
    im.at(0x10, {0x00, 0x40, 0x00, 0x40, 0x00, 0x40});
    t = trace_bytes(Cpu::I8051, 0, im.bytes, "L 0000\n");
    EXPECT_FALSE(t->has_line("A 0010-0015")) << t->lines();
}

// Words that point at strings are no address table, although text decodes as
// clean Z80 code: the strings stay text.
TEST(TraceTables, StringPointersAreNoAddressTable) {
    Image im(0x70, 0xFF);
    im.at(0x00, {0x18, 0xFE})                           // jr $
        .at(0x10, {0x40, 0x00, 0x45, 0x00, 0x4A, 0x00}) // 0040, 0045, 004a
        .at(0x16, {0xED, 0x00})                         // undefined: the table is no routine
        .at(0x40, {'O', 'p', 'e', 'n', 0x00, 'S', 'h', 'u', 't', 0x00, 'F', 'a', 'i', 'l', 0x00, 0xC9});
    auto t = trace_bytes(Cpu::Z80, 0, im.bytes, "L 0000\n");
    EXPECT_FALSE(t->has_line("A 0010-0015")) << t->lines();
    for (uint32_t a : {0x40u, 0x45u, 0x4Au}) EXPECT_EQ(t->role(a), ByteRole::Text) << std::hex << a << t->lines();

    // Nor are words one of which points at what reads as bit-7 strings, words or
    // not: ld (f56f),a; ld a,(f535) as "2o"+"u"+80h, ":5"+"u"+80h.
    im.at(0x3C, {0xED, 0x00, 0xED, 0x00}) // undefined: no routine starts at 0040
        .at(0x40, {0x32, 0x6F, 0xF5, 0x3A, 0x35, 0xF5, 0xC9, 0xFF})
        .at(0x48, {0x3E, 0x01, 0xC9})
        .at(0x10, {0x40, 0x00, 0x48, 0x00, 0x4A, 0x00});
    t = trace_bytes(Cpu::Z80, 0, im.bytes, "L 0000\n");
    EXPECT_NE(t->role(0x10), ByteRole::Table) << t->lines();
}

// A word that points into the end of a string right before code ("fault", 00, then
// the code) is no code address: a path that runs onto code from a 00 byte is not
// clean. Without it the three words are no table, and the string stays text.
TEST(TraceTables, WordIntoAStringBeforeCode) {
    Image im(0x60, 0xFF);
    im.at(0x00, {0xCD, 0x40, 0x00, 0xCD, 0x4D, 0x00, 0x18, 0xFE}) // call 0040; call 004d; jr $
        .at(0x10, {0x40, 0x00, 0x44, 0x00, 0x49, 0x00})           // 0040, 0044, 0049
        .at(0x16, {0xED, 0x00})                                   // undefined: the table is no routine
        .at(0x40, {0xC9, 0xFF, 0xFF, 0xFF, 0x3E, 0x01, 0xC9})     // ret; ld a,1; ret
        .at(0x47, {'f', 'a', 'u', 'l', 't', 0x00})
        .at(0x4D, {0xC9});
    auto t = trace_bytes(Cpu::Z80, 0, im.bytes, "L 0000\n");
    EXPECT_FALSE(t->has_line("A 0010-0015")) << t->lines();
    EXPECT_TRUE(t->code_at(0x4D)) << t->lines();
    for (uint32_t a = 0x47; a < 0x4D; ++a) EXPECT_EQ(t->role(a), ByteRole::Text) << std::hex << a << t->lines();

    // With a word to real code in its place, the table stands.
    im.at(0x14, {0x4D, 0x00});
    t = trace_bytes(Cpu::Z80, 0, im.bytes, "L 0000\n");
    EXPECT_TRUE(t->has_line("A 0010-0015")) << t->lines();
    EXPECT_TRUE(t->code_at(0x44)) << t->lines();
}

// A table of pointers to strings is data, though it decodes as code: sdcc's
// three-byte 8051 pointers {lo, hi, 80h} as inc r4; nop; sjmp onto code, Z80
// words as ld c,0; ld d,0; ld e,0 before a ret.
TEST(TraceRoutines, PointersToStringsAreNoRoutine) {
    struct Case {
        const char* what;
        Cpu cpu;
        std::vector<std::pair<uint32_t, std::vector<uint8_t>>> pieces;
        uint32_t table, table_end;
    };
    const std::vector<Case> cases = {
        {"8051",
         Cpu::I8051,
         {{0x00, {LJMP, 0x00, 0x30}},
          {0x03, {0x0C, 0x00, 0x80, 0x29, 0x00, 0x80, 0x11, 0x00, 0x80}}, // 000c, 0029, 0011
          {0x0C, {'O', 'p', 'e', 'n', 0x00, 'S', 'h', 'u', 't', 0x00}},
          {0x29, {'F', 'a', 'i', 'l', 0x00}},
          {0x30, {SJMP, 0xFE}}},
         0x03,
         0x0C},
        {"Z80",
         Cpu::Z80,
         {{0x00, {0x18, 0xFE}}, // jr $
          {0x0E, {'O', 'p', 'e', 'n', 0x00}},
          {0x16, {'S', 'h', 'u', 't', 0x00}},
          {0x1E, {'F', 'a', 'i', 'l', 0x00}},
          {0x2C, {0x0E, 0x00, 0x16, 0x00, 0x1E, 0x00, 0xC9}}}, // behind filler, where routines are tried
         0x2C,
         0x32},
    };
    for (const Case& c : cases) {
        Image im(0x40, 0xFF);
        for (const auto& [addr, piece] : c.pieces) std::copy(piece.begin(), piece.end(), im.bytes.begin() + addr);
        auto t = trace_bytes(c.cpu, 0, im.bytes, "L 0000\n");
        for (uint32_t a = c.table; a < c.table_end; ++a)
            EXPECT_FALSE(t->code_at(a)) << c.what << " " << std::hex << a << "\n" << t->lines();
    }
}

// Unreached bytes that decode as a clean Z80 routine are no routine when they
// hold a C string: a record {id, "Garage", 0} is data, and so is {id, "Done.", 0}
// although ld l,0 takes its 00, and {id, "----", 0}. Printable opcodes alone
// (ld hl,4241h; ld a,(hl); inc hl; ld c,5; ret) do not count against a routine,
// nor three printable bytes before a 00 operand byte (ld b,c; ld hl,0047h; ret),
// nor shifts that read as ")))))." with ld l,0 taking the 00.
TEST(TraceRoutines, ACStringInsideIsNoRoutine) {
    struct Case {
        const char* what;
        std::vector<uint8_t> bytes; // at 0002, behind jr $
        bool routine;
    };
    const std::vector<Case> cases = {
        {"record", {0x01, 0x00, 'G', 'a', 'r', 'a', 'g', 'e', 0x00, 0xC9}, false},
        {"record, 00 an operand", {0x01, 0x00, 'D', 'o', 'n', 'e', '.', 0x00, 0xC9}, false},
        {"record without letters", {0x01, 0x00, '-', '-', '-', '-', 0x00, 0xC9}, false},
        {"printable opcodes", {0x21, 0x41, 0x42, 0x7E, 0x23, 0x0E, 0x05, 0xC9}, true},
        {"short text then 00", {0x41, 0x21, 0x47, 0x00, 0xC9}, true},
        // push bc; ld hl,(0fcb9h); add hl,hl five times; ld l,0; pop bc; ret
        {"shifts", {0xC5, 0x2A, 0xB9, 0xFC, 0x29, 0x29, 0x29, 0x29, 0x29, 0x2E, 0x00, 0xC1, 0xC9}, true},
    };
    for (const Case& c : cases) {
        Image im(0x20, 0xFF);
        im.at(0x00, {0x18, 0xFE});
        std::copy(c.bytes.begin(), c.bytes.end(), im.bytes.begin() + 2);
        auto t = trace_bytes(Cpu::Z80, 0, im.bytes, "L 0000\n");
        EXPECT_EQ(t->role(0x02) == ByteRole::RoutineStart, c.routine) << c.what << "\n" << t->lines();
        if (!c.routine) {
            EXPECT_EQ(t->role(0x04), ByteRole::Text) << c.what << "\n" << t->lines();
        }
    }
}

// A lone 00 byte with code right behind it ends the data before that code: it is
// no no-op of a routine, and the routine search goes on behind it. A 00 before a
// lone ret is no such end (one ret makes no routine).
TEST(TraceRoutines, ZeroByteBeforeCodeEndsData) {
    struct Case {
        const char* what;
        std::vector<uint8_t> bytes; // at 0002, behind jr 0010; jr $ at 0010
        int32_t routine;            // where a routine starts; -1: none
    };
    const std::vector<Case> cases = {
        {"short string, routine", {'U', 'P', 'C', 0x00, 0xE5, 0xE1, 0xC9}, 0x06}, // push hl; pop hl; ret
        {"bytes onto traced code", {0, 0, 0, 0, 0, 0, 0, 0, 0, 0x04, 0x0C, 0x07, 0x09, 0x00}, -1},
        {"no-op before a ret", {0x3E, 0x01, 0x00, 0xC9}, 0x02}, // ld a,1; nop; ret
    };
    for (const Case& c : cases) {
        Image im(0x20, 0xFF);
        im.at(0x00, {0x18, 0x0E}).at(0x10, {0x18, 0xFE});
        std::copy(c.bytes.begin(), c.bytes.end(), im.bytes.begin() + 2);
        auto t = trace_bytes(Cpu::Z80, 0, im.bytes, "L 0000\n");
        for (uint32_t a = 0x02; a < 0x10; ++a) {
            const bool start = t->role(a) == ByteRole::RoutineStart;
            if (static_cast<int32_t>(a) == c.routine) {
                EXPECT_TRUE(start) << c.what << "\n" << t->lines();
            } else if (static_cast<int32_t>(a) < c.routine || c.routine < 0) {
                EXPECT_FALSE(start) << c.what << " " << std::hex << a << "\n" << t->lines();
            }
        }
    }
}

// A routine that calls one further on, where unreached bytes begin, is a routine
// before the search gets there: else an address that code loads inside it
// (mov dptr,#0009 for a variable in external RAM) starts a routine out of step
// (anl c,90h; nop; ret) and takes it apart.
TEST(TraceRoutines, CallOnARoutineFurtherOn) {
    Image im(0x30);
    im.at(0x00, {0x90, 0x00, 0x09, LJMP, 0x00, 0x20}) // mov dptr,#0009; ljmp 0020
        .at(0x06, {0xAF, 0x83, 0xE5, 0x82})           // mov r7,dph; mov a,dpl
        .at(0x0A, {0x90, 0x00, 0x22, LCALL, 0x00, 0x22, RET})
        .at(0x20, {SJMP, 0xFE})
        .at(0x22, {MOV_A, 0x01, RET});
    auto t = trace_bytes(Cpu::I8051, 0, im.bytes, "L 0000\n");
    EXPECT_EQ(t->role(0x06), ByteRole::RoutineStart) << t->lines();
    EXPECT_TRUE(t->code_at(0x0A)) << t->lines();
    EXPECT_FALSE(t->code_at(0x09)) << t->lines();
}

// An address that code loads as a value (ld hl,nn; ld ix,nn; mov dptr,#) may be
// a routine's; one it reads or writes (ld a,(nn); ld (nn),a ...) is data. Here
// cp a; ret (mov a,#1; ret) at 0012 lies behind undefined bytes, where nothing
// else tries a routine.
TEST(TraceRoutines, OnlyALoadedAddressStartsARoutine) {
    struct Case {
        const char* what;
        Cpu cpu;
        std::vector<uint8_t> load; // at 0000, then a jump to itself
        bool routine;
    };
    const std::vector<Case> cases = {
        {"ld hl,nn", Cpu::Z80, {0x21, 0x12, 0x00}, true},
        {"ld ix,nn", Cpu::Z80, {0xDD, 0x21, 0x12, 0x00}, true},
        {"mov dptr,#", Cpu::I8051, {0x90, 0x00, 0x12}, true},
        {"ld a,(nn)", Cpu::Z80, {0x3A, 0x12, 0x00}, false},
        {"ld (nn),a", Cpu::Z80, {0x32, 0x12, 0x00}, false},
        {"ld hl,(nn)", Cpu::Z80, {0x2A, 0x12, 0x00}, false},
        {"ld de,(nn)", Cpu::Z80, {0xED, 0x5B, 0x12, 0x00}, false},
        {"ld (nn),iy", Cpu::Z80, {0xFD, 0x22, 0x12, 0x00}, false},
    };
    for (const Case& c : cases) {
        const bool z80 = c.cpu == Cpu::Z80;
        Image im(0x20, z80 ? 0xFF : UNDEFINED);
        std::copy(c.load.begin(), c.load.end(), im.bytes.begin());
        const uint32_t jump = static_cast<uint32_t>(c.load.size());
        if (z80) im.at(jump, {0x18, 0xFE}).at(0x10, {0xED, 0x00}).at(0x12, {0xBF, 0xC9});
        else im.at(jump, {SJMP, 0xFE}).at(0x12, {MOV_A, 0x01, RET});
        auto t = trace_bytes(c.cpu, 0, im.bytes, "L 0000\n");
        EXPECT_EQ(t->code_at(0x12), c.routine) << c.what << "\n" << t->lines();
    }
}

// An address that code found in a later round loads starts a routine, though the
// search went over its byte before as one that starts nothing: the routine at
// 0002 loads 0018, where clr a; ret lies behind undefined bytes.
TEST(TraceRoutines, AnAddressLoadedLaterStartsARoutine) {
    Image im(0x30);
    im.at(0x00, {SJMP, 0xFE})
        .at(0x02, {0x90, 0x00, 0x18, RET}) // mov dptr,#0018; ret
        .at(0x18, {0xE4, RET});            // clr a; ret
    auto t = trace_bytes(Cpu::I8051, 0, im.bytes, "L 0000\n");
    EXPECT_EQ(t->role(0x02), ByteRole::RoutineStart) << t->lines();
    EXPECT_EQ(t->role(0x18), ByteRole::RoutineStart) << t->lines();
}

// Where a run of unreached bytes begins a routine is tried, but not at an address
// that code reads from: the BIOS reads a word at 0004 that decodes as cp a; ...
// A write says nothing of the bytes there (in a ROM it may select a bank).
TEST(TraceRoutines, NoneWhereCodeReads) {
    struct Case {
        const char* what;
        std::vector<uint8_t> use; // at 0000, naming 0005; jr $ behind it
        bool routine;
    };
    const std::vector<Case> cases = {
        {"ld hl,(nn)", {0x2A, 0x05, 0x00}, false},
        {"ld a,(nn)", {0x3A, 0x05, 0x00}, false},
        {"ld (nn),hl", {0x22, 0x05, 0x00}, true},
        {"ld hl,nn", {0x21, 0x05, 0x00}, true},
    };
    for (const Case& c : cases) {
        Image im(0x10, 0xFF);
        std::copy(c.use.begin(), c.use.end(), im.bytes.begin());
        im.at(0x03, {0x18, 0xFE}).at(0x05, {0xBF, 0xC9}); // cp a; ret
        auto t = trace_bytes(Cpu::Z80, 0, im.bytes, "L 0000\n");
        EXPECT_EQ(t->code_at(0x05), c.routine) << c.what << "\n" << t->lines();
    }
}

// A routine that calls one further on in the same unreached bytes is tried as one
// with what lies between; the bytes its trace leaves there are tried on their own.
TEST(TraceRoutines, BetweenARoutineAndItsCallee) {
    Image im(0x20, 0xFF);
    im.at(0x00, {0x18, 0xFE})               // jr $
        .at(0x02, {0xCD, 0x09, 0x00, 0xC9}) // call 0009; ret
        .at(0x06, {0x3E, 0x01, 0xC9})       // ld a,1; ret
        .at(0x09, {0x3E, 0x02, 0xC9});      // ld a,2; ret
    auto t = trace_bytes(Cpu::Z80, 0, im.bytes, "L 0000\n");
    EXPECT_EQ(t->role(0x02), ByteRole::RoutineStart) << t->lines();
    EXPECT_TRUE(t->code_at(0x09)) << t->lines();
    EXPECT_EQ(t->role(0x06), ByteRole::RoutineStart) << t->lines();
}

// A lone return or jump where a run of unreached bytes begins is no routine of its
// own, but it ends code: a routine may start behind it.
TEST(TraceRoutines, BehindALoneReturnOrJump) {
    struct Case {
        const char* what;
        std::vector<uint8_t> first; // at 0002, behind jr 0010; push hl; pop hl; ret behind it
    };
    const std::vector<Case> cases = {
        {"ret", {0xC9}},
        {"jp into unreached bytes", {0xC3, 0x18, 0x00}},
    };
    for (const Case& c : cases) {
        Image im(0x20, 0xFF);
        im.at(0x00, {0x18, 0x0E}).at(0x10, {0x18, 0xFE});
        std::copy(c.first.begin(), c.first.end(), im.bytes.begin() + 2);
        const uint32_t behind = 0x02 + static_cast<uint32_t>(c.first.size());
        im.at(behind, {0xE5, 0xE1, 0xC9});
        auto t = trace_bytes(Cpu::Z80, 0, im.bytes, "L 0000\n");
        EXPECT_NE(t->role(0x02), ByteRole::RoutineStart) << c.what << "\n" << t->lines();
        EXPECT_EQ(t->role(behind), ByteRole::RoutineStart) << c.what << "\n" << t->lines();
    }
}

// A try that failed for want of code where it calls is made again once a routine
// found later puts code there, though its run of unreached bytes stays as it was.
TEST(TraceRoutines, TriedAgainWhereItsCallTurnsCode) {
    Image im(0x30, 0xFF);
    im.at(0x00, {0x18, 0x0E});                              // jr 0010
    im.at(0x02, {0x3E, 0x01, 0xCD, 0x20, 0x00, 0xC9});      // ld a,1; call 0020; ret
    im.at(0x10, {0x18, 0xFE}).at(0x20, {0x3E, 0x02, 0xC9}); // jr $; ld a,2; ret
    auto t = trace_bytes(Cpu::Z80, 0, im.bytes, "L 0000\n");
    EXPECT_EQ(t->role(0x20), ByteRole::RoutineStart) << t->lines();
    EXPECT_EQ(t->role(0x02), ByteRole::RoutineStart) << t->lines();
}

// The same behind a 00 byte that ends data: the try behind it, which failed for
// want of code where it calls, is made again once the routine there is found.
TEST(TraceRoutines, TriedAgainBehindAZeroByteWhereItsCallTurnsCode) {
    Image im(0x30, 0xFF);
    im.at(0x00, {0x18, 0x0E});                                              // jr 0010
    im.at(0x02, {'U', 'P', 'C', 0x00, 0x3E, 0x01, 0xCD, 0x20, 0x00, 0xC9}); // ld a,1; call 0020; ret
    im.at(0x10, {0x18, 0xFE}).at(0x20, {0x3E, 0x02, 0xC9});                 // jr $; ld a,2; ret
    auto t = trace_bytes(Cpu::Z80, 0, im.bytes, "L 0000\n");
    EXPECT_EQ(t->role(0x20), ByteRole::RoutineStart) << t->lines();
    EXPECT_EQ(t->role(0x06), ByteRole::RoutineStart) << t->lines();
    EXPECT_NE(t->role(0x02), ByteRole::RoutineStart) << t->lines();
}

// Three or more jumps in a row in unreached bytes, each to a clean path (an MSX
// BIOS's entry table of jp nnnn), are code and their targets entry points, though
// nothing else reaches them: undefined bytes stand before each (ed 00, a5).
TEST(TraceTables, TableOfJumps) {
    struct Case {
        const char* what;
        Cpu cpu;
        std::vector<uint8_t> jumps; // at 0004
        bool code;
    };
    const std::vector<Case> cases = {
        {"jp", Cpu::Z80, {0xC3, 0x22, 0x00, 0xC3, 0x27, 0x00, 0xC3, 0x2C, 0x00}, true},
        {"ljmp", Cpu::I8051, {LJMP, 0x00, 0x22, LJMP, 0x00, 0x27, LJMP, 0x00, 0x2C}, true},
        {"two jumps", Cpu::Z80, {0xC3, 0x22, 0x00, 0xC3, 0x27, 0x00}, false},
        {"all to one place", Cpu::Z80, {0xC3, 0x22, 0x00, 0xC3, 0x22, 0x00, 0xC3, 0x22, 0x00}, false},
        {"one onto undefined bytes", Cpu::Z80, {0xC3, 0x22, 0x00, 0xC3, 0x27, 0x00, 0xC3, 0x2A, 0x00}, false},
        {"one into the table", Cpu::Z80, {0xC3, 0x22, 0x00, 0xC3, 0x27, 0x00, 0xC3, 0x04, 0x00}, false},
    };
    for (const Case& c : cases) {
        const bool z80 = c.cpu == Cpu::Z80;
        Image im(0x40, z80 ? 0xFF : UNDEFINED);
        if (z80) {
            im.at(0x00, {0x18, 0xFE}).at(0x02, {0xED, 0x00});                          // jr $
            im.at(0x20, {0xED, 0x00, 0x3E, 0x01, 0xC9, 0xED, 0x00, 0x3E, 0x02, 0xC9}); // ld a,n; ret
            im.at(0x2A, {0xED, 0x00, 0x3E, 0x03, 0xC9});
        } else {
            im.at(0x00, {SJMP, 0xFE}).at(0x22, {MOV_A, 0x01, RET}).at(0x27, {MOV_A, 0x02, RET});
            im.at(0x2C, {MOV_A, 0x03, RET});
        }
        std::copy(c.jumps.begin(), c.jumps.end(), im.bytes.begin() + 4);
        auto t = trace_bytes(c.cpu, 0, im.bytes, "L 0000\n");
        for (uint32_t a = 4; a < 4 + c.jumps.size(); a += 3)
            EXPECT_EQ(t->code_at(a), c.code) << c.what << " " << std::hex << a << "\n" << t->lines();
        EXPECT_EQ(t->code_at(0x22), c.code) << c.what << "\n" << t->lines();
        // Each jump gets a name, like a routine that nothing names.
        EXPECT_EQ(t->has_line("L 0007 X0007"), c.code) << c.what << "\n" << t->lines();
    }
}

// Words that make an address table are taken as the table even when they also
// decode as a clean routine (40 00 44 00 48 00 c9: ld b,b; nop; ... ret).
TEST(TraceTables, AddressTableBeforeRoutine) {
    Image im(0x60, 0xFF);
    im.at(0x00, {0x18, 0xFE})                                 // jr $
        .at(0x02, {0x40, 0x00, 0x44, 0x00, 0x48, 0x00, 0xC9}) // 0040, 0044, 0048
        .at(0x40, {0x3E, 0x01, 0xC9})
        .at(0x44, {0x3E, 0x02, 0xC9})
        .at(0x48, {0x3E, 0x03, 0xC9});
    auto t = trace_bytes(Cpu::Z80, 0, im.bytes, "L 0000\n");
    EXPECT_TRUE(t->has_line("A 0002-0007")) << t->lines();
    EXPECT_NE(t->role(0x02), ByteRole::RoutineStart) << t->lines();
    for (uint32_t a : {0x40u, 0x44u, 0x48u}) EXPECT_TRUE(t->code_at(a)) << std::hex << a << t->lines();
}

// Three words that nothing traced names need targets where a routine can start:
// behind filler or a return (0042, 0045, 0048: ld a,n; ret three times), not
// inside one (0049: the 03 of ld a,3 reads as inc bc; ret), as fonts make them.
TEST(TraceTables, UnnamedTableTargetsWhereARoutineCanStart) {
    const struct {
        uint8_t third;
        bool table;
    } cases[] = {{0x48, true}, {0x49, false}};
    for (const auto& c : cases) {
        Image im(0x60, 0xFF);
        im.at(0x00, {0x18, 0xFE}) // jr $
            .at(0x10, {0x42, 0x00, 0x45, 0x00, c.third, 0x00})
            .at(0x16, {0xED, 0x00})             // undefined: the table is no routine
            .at(0x3E, {0xED, 0x00, 0xED, 0x00}) // nor are the targets' bytes
            .at(0x42, {0x3E, 0x01, 0xC9, 0x3E, 0x02, 0xC9, 0x3E, 0x03, 0xC9});
        auto t = trace_bytes(Cpu::Z80, 0, im.bytes, "L 0000\n");
        EXPECT_EQ(t->role(0x10) == ByteRole::Table, c.table) << std::hex << int(c.third) << "\n" << t->lines();
        EXPECT_EQ(t->code_at(0x48), c.table) << t->lines();
        EXPECT_FALSE(t->code_at(0x49)) << t->lines();
    }
}

// The paths from a table's targets step over whole instructions, also where the
// routine search looked at their bytes first: ld (ix+5),0EDh; ret takes four
// bytes and one (from its second byte, ld (hl),5 runs into the undefined ED C9).
TEST(TraceTables, TargetPathsStepOverFourByteInstructions) {
    Image im(0x60, 0xFF);
    im.at(0x00, {0x18, 0xFE})                           // jr $
        .at(0x10, {0x42, 0x00, 0x49, 0x00, 0x42, 0x00}) // 0042, 0049, 0042
        .at(0x16, {0xED, 0x00})                         // undefined: the table is no routine
        .at(0x3E, {0xED, 0x00, 0xED, 0x00})             // nor are the targets' bytes
        .at(0x42, {0xDD, 0x36, 0x05, 0xED, 0xC9, 0xED, 0x00})
        .at(0x49, {0xDD, 0x36, 0x06, 0xED, 0xC9});
    auto t = trace_bytes(Cpu::Z80, 0, im.bytes, "L 0000\n");
    EXPECT_EQ(t->role(0x10), ByteRole::Table) << t->lines();
    for (uint32_t a : {0x42u, 0x49u}) EXPECT_TRUE(t->code_at(a)) << std::hex << a << t->lines();
}

// Unreached code names the table it dispatches through (cp 3; ret nc; ld hl,0020;
// jp 0040): the table starts at 0020, not at the jump's operand a word earlier,
// which would read as a fourth entry and turn the jump into data.
TEST(TraceTables, TableStartsWhereUnreachedCodeNamesIt) {
    Image im(0xA0, 0xFF);
    im.at(0x00, {0x18, 0xFE})                                             // jr $
        .at(0x17, {0xFE, 0x03, 0xD0, 0x21, 0x20, 0x00, 0xC3, 0x40, 0x00}) // 0017-001f
        .at(0x20, {0x90, 0x00, 0x93, 0x00, 0x96, 0x00, 0x99, 0x00, 0x9C, 0x00})
        .at(0x2A, {0xED, 0x00})                   // undefined: the table is no routine
        .at(0x3E, {0xED, 0x00, 0x3E, 0x00, 0xC9}) // no routine of its own
        .at(0x90, {0x3E, 0x01, 0xC9, 0x3E, 0x02, 0xC9, 0x3E, 0x03, 0xC9, 0x3E, 0x04, 0xC9, 0x3E, 0x05, 0xC9});
    auto t = trace_bytes(Cpu::Z80, 0, im.bytes, "L 0000\n");
    EXPECT_EQ(t->role(0x20), ByteRole::Table) << t->lines();
    EXPECT_NE(t->role(0x1E), ByteRole::Table) << t->lines();
    for (uint32_t a : {0x90u, 0x93u, 0x96u, 0x99u, 0x9Cu}) EXPECT_TRUE(t->code_at(a)) << std::hex << a << t->lines();
}

// The words inside a target of a table that traced code loads (ld hl,0010) are
// no table: ld bc,0030; ld d,0; inc bc; nop; ret reads as 0030, 0016, 0003. A
// table no code loads proves nothing of its targets: the one it points at (0030,
// 0038, 0040, decoding as jr nc; jr c; ld b,b; nop; ret) stays a table.
TEST(TraceTables, TargetsOfALoadedTableHoldNoTable) {
    struct Case {
        const char* what;
        std::vector<uint8_t> reset;
        uint8_t target; // the table's first word; the other two are 0030 and 0038
        std::vector<uint8_t> at_target;
        ByteRole role;
    };
    const std::vector<Case> cases = {
        {"loaded",
         {0x21, 0x10, 0x00, 0x18, 0xFE},
         0x16,
         {0x01, 0x30, 0x00, 0x16, 0x00, 0x03, 0x00, 0xC9},
         ByteRole::CodeStart},
        {"not loaded", {0x18, 0xFE}, 0x20, {0x30, 0x00, 0x38, 0x00, 0x40, 0x00, 0xC9}, ByteRole::Table},
    };
    for (const Case& c : cases) {
        Image im(0x60, 0xFF);
        std::copy(c.reset.begin(), c.reset.end(), im.bytes.begin());
        im.at(0x10, {c.target, 0x00, 0x30, 0x00, 0x38, 0x00})
            .at(0x30, {0x3E, 0x01, 0xC9})
            .at(0x38, {0x3E, 0x02, 0xC9})
            .at(0x40, {0x3E, 0x03, 0xC9});
        std::copy(c.at_target.begin(), c.at_target.end(), im.bytes.begin() + c.target);
        auto t = trace_bytes(Cpu::Z80, 0, im.bytes, "L 0000\n");
        EXPECT_EQ(t->role(0x10), ByteRole::Table) << c.what << "\n" << t->lines();
        EXPECT_EQ(t->role(c.target), c.role) << c.what << "\n" << t->lines();
    }
}

// Behind a C string a clean routine may start; behind bit-7 terminated text
// (which tables of bytes make as well) nothing says code follows.
TEST(TraceRoutines, OnlyBehindACStringOrLine) {
    struct Case {
        const char* what;
        std::vector<uint8_t> text; // at 0002, behind jr $; ld b,1; ret follows
        bool routine;
    };
    const std::vector<Case> cases = {
        {"C string", {'O', 'p', 'e', 'n', 0x00}, true},
        {"line", {'O', 'p', 'e', 'n', 0x0D}, true},
        {"bit-7 strings", {'F', 'O', 'R' | 0x80, 'T', 'O' | 0x80}, false},
    };
    for (const Case& c : cases) {
        Image im(0x20, 0xFF);
        im.at(0x00, {0x18, 0xFE});
        std::copy(c.text.begin(), c.text.end(), im.bytes.begin() + 2);
        const uint32_t after = 2 + static_cast<uint32_t>(c.text.size());
        im.at(after, {0x06, 0x01, 0xC9});
        auto t = trace_bytes(Cpu::Z80, 0, im.bytes, "L 0000\n");
        EXPECT_EQ(t->role(0x02), ByteRole::Text) << c.what << "\n" << t->lines();
        EXPECT_EQ(t->role(after) == ByteRole::RoutineStart, c.routine) << c.what << "\n" << t->lines();
    }
}

// A byte read from RAM is no constant: sdcc's switch on a variable (ld c,(iy+0);
// ld hl,T; add hl,bc three times; jp (hl)) reaches every jp of the table T that
// ld a,7 / sub (iy+0) / jr c bounds to 8 entries.
TEST(TraceIdioms, Z80JumpTableIndexedFromRam) {
    Image im(0x80, 0xFF);
    im.at(0x00, {0x3E, 0x07, 0xFD, 0x21, 0x00, 0x80, 0xFD, 0x96, 0x00, 0x38, 0xFE}) // ld a,7 ... jr c,$
        .at(0x0B, {0xFD, 0x4E, 0x00, 0x06, 0x00, 0x21, 0x17, 0x00, 0x09, 0x09, 0x09, 0xE9});
    for (uint8_t k = 0; k < 8; ++k) {
        im.at(0x17 + 3 * k, {0xC3, static_cast<uint8_t>(0x40 + 4 * k), 0x00}); // jp 0040+4k
        im.at(0x40 + 4 * k, {0xC9});
    }
    auto t = trace_bytes(Cpu::Z80, 0, im.bytes, "L 0000\n");
    for (uint32_t k = 0; k < 8; ++k) {
        EXPECT_TRUE(t->code_at(0x17 + 3 * k)) << k << "\n" << t->lines();
        EXPECT_TRUE(t->code_at(0x40 + 4 * k)) << k << "\n" << t->lines();
    }
}

// A table a recogniser finds turns bad the code traced before over its bytes, and
// so an instruction that starts in front of the table and reaches into it: here a
// jp whose operand is the table's first word, called before the jump that reads
// the table (ld a,(8000); cp 3; jr nc; the words at 0030 through hl; jp (hl)).
TEST(TraceIdioms, TableTakesTheCodeThatReachesIntoIt) {
    Image im(0x80, 0xFF);
    im.at(0x00, {0xCD, 0x2F, 0x00, 0x3A, 0x00, 0x80, 0xFE, 0x03, 0x30, 0xFE}) // call 002f; ld a,(8000); cp 3; jr nc,$
        .at(0x0A, {0x87, 0x5F, 0x16, 0x00, 0x21, 0x30, 0x00, 0x19}) // add a,a; ld e,a; ld d,0; ld hl,0030; add hl,de
        .at(0x12, {0x7E, 0x23, 0x66, 0x6F, 0xE9})                   // ld a,(hl); inc hl; ld h,(hl); ld l,a; jp (hl)
        .at(0x2F, {0xC3, 0x40, 0x00, 0x44, 0x00, 0x48, 0x00})       // jp 0040 over the words 0040, 0044, 0048
        .at(0x40, {0xC9})
        .at(0x44, {0xC9})
        .at(0x48, {0xC9});
    auto t = trace_bytes(Cpu::Z80, 0, im.bytes, "L 0000\n");
    EXPECT_TRUE(t->has_line("A 0030-0035")) << t->lines();
    EXPECT_FALSE(t->code_at(0x2F)) << t->lines();
    for (uint32_t a : {0x40u, 0x44u, 0x48u}) EXPECT_TRUE(t->code_at(a)) << std::hex << a << "\n" << t->lines();
}

// A table a recogniser finds is taken only where its bytes are free and hold no
// data of another kind (looked at eight bytes at a time, then one by one): a
// byte of the user's in its first eight or in its last two keeps it out, and a
// second dispatch through the same ten bytes adds no second table. (ld a,(8000);
// cp 5; jr nc,$; the words at 0030 through hl, as below; jp (hl).)
TEST(TraceIdioms, RecognisedTableOnlyOverFreeBytes) {
    auto dispatch = [](Image& im, uint32_t at) {
        im.at(at, {0x3A, 0x00, 0x80, 0xFE, 0x05, 0x30, 0xFE, 0x87, 0x5F, 0x16, 0x00, 0x21, 0x30, 0x00, 0x19})
            .at(at + 15, {0x7E, 0x23, 0x66, 0x6F, 0xE9});
    };
    struct Case {
        const char* what;
        const char* control;
        bool twice;         // a second dispatch (at 0060) reads the table too
        uint32_t user_byte; // 0: none
    };
    const Case cases[] = {
        {"free", "L 0000\n", false, 0},
        {"read twice", "L 0000\nL 0060\n", true, 0},
        {"user byte among the first eight", "L 0000\nB 0033-0033\n", false, 0x33},
        {"user byte in the last two", "L 0000\nB 0038-0038\n", false, 0x38},
    };
    for (const Case& c : cases) {
        Image im(0x80, 0xFF);
        dispatch(im, 0x00);
        if (c.twice) dispatch(im, 0x60);
        im.at(0x30, {0x40, 0x00, 0x44, 0x00, 0x48, 0x00, 0x4C, 0x00, 0x50, 0x00});
        for (uint32_t a : {0x40u, 0x44u, 0x48u, 0x4Cu, 0x50u}) im.at(a, {0xC9});
        auto t = trace_bytes(Cpu::Z80, 0, im.bytes, c.control);
        if (!c.user_byte) {
            EXPECT_TRUE(t->has_line("A 0030-0039")) << c.what << "\n" << t->lines();
            EXPECT_EQ(t->result.summary.tables, 1u) << c.what << "\n" << t->lines();
            continue;
        }
        EXPECT_EQ(t->role(c.user_byte), ByteRole::UserData) << c.what << "\n" << t->lines();
        for (const std::string& line : t->result.lines) {
            unsigned first = 0, last = 0;
            char code = 0;
            const int n = std::sscanf(line.c_str(), "%c %x-%x", &code, &first, &last);
            if (n == 2 || code == 'L') last = first;
            EXPECT_FALSE(n >= 2 && first <= c.user_byte && c.user_byte <= last) << c.what << ": " << line;
        }
    }
}

// Bit-7 terminated strings are text when most of them are words, one of three
// characters ("FOR", "TO"+80h; a mark among words: ">="). Code is not: ld c,h;
// push hl; ld a,c; call 0000 ("L"+80h+'e', "y"+80h+'M'); ld a,(f92c); ld hl,(f92a)
// (":,"+"y"+80h, "**"+"y"+80h); ld b,e; ld l,h; push af; ld hl,fc40, where the
// word "Cl"+"u"+80h stands beside "!@"+"|"+80h.
TEST(TraceText, Bit7StringsNeedAWord) {
    struct Case {
        const char* what;
        std::vector<uint8_t> bytes; // at 0002, behind jr $
        ByteRole role;
    };
    const std::vector<Case> cases = {
        {"tokens", {'F', 'O', 'R' | 0x80, 'T', 'O' | 0x80, 0xC9}, ByteRole::Text},
        {"tokens and a mark",
         {'L', 'E', 'T' | 0x80, '>', '=' | 0x80, 'T', 'O' | 0x80, 'F', 'N' | 0x80, 0xC9},
         ByteRole::Text},
        {"a message behind a blank", {' ', 'w', 'h', 'a', 't', '?' | 0x80, 0xC9}, ByteRole::Text},
        {"code", {0x4C, 0xE5, 0x79, 0xCD, 0x00, 0x00, 0xE1, 0xC9}, ByteRole::RoutineStart},
        {"code of marks", {0x3A, 0x2C, 0xF9, 0x2A, 0x2A, 0xF9, 0xC9}, ByteRole::RoutineStart},
        {"code with a word", {0x43, 0x6C, 0xF5, 0x21, 0x40, 0xFC, 0xC9}, ByteRole::RoutineStart},
    };
    for (const Case& c : cases) {
        Image im(0x20, 0xFF);
        im.at(0x00, {0x18, 0xFE});
        std::copy(c.bytes.begin(), c.bytes.end(), im.bytes.begin() + 2);
        auto t = trace_bytes(Cpu::Z80, 0, im.bytes, "L 0000\n");
        EXPECT_EQ(t->role(0x02), c.role) << c.what << "\n" << t->lines();
    }
}

// A branch on a condition out of the loaded image makes its path suspect (text
// such as "Z80 mon" decodes as ld e,d; jr c,+30 and so on); a jump to an address
// outside it (RAM, another ROM) does not.
TEST(TraceFlow, ConditionalBranchOutOfTheImageIsSuspect) {
    struct Case {
        const char* what;
        std::vector<uint8_t> bytes; // at 0002, named by an L line
        bool code;
    };
    const std::vector<Case> cases = {
        {"text", {'Z', '8', '0', ' ', 'm', 'o', 'n', 0x00}, false},
        {"jp to RAM", {0x3E, 0x01, 0xC3, 0x00, 0x80}, true},
    };
    for (const Case& c : cases) {
        Image im(0x20, 0xFF);
        im.at(0x00, {0x18, 0xFE});
        std::copy(c.bytes.begin(), c.bytes.end(), im.bytes.begin() + 2);
        auto t = trace_bytes(Cpu::Z80, 0, im.bytes, "L 0000\nL 0002\n");
        EXPECT_EQ(t->role(0x02) == ByteRole::CodeStart, c.code) << c.what << "\n" << t->lines();
    }
}

// Code found in a later round (a vector that the code enables) that runs into
// code of an earlier one loses to it, whether it starts inside an instruction that
// is code or its bytes take the first byte of one; and as well where the earlier
// code is many instructions more (a run of nops before it), so that only the
// nodes around the new ones are looked at.
TEST(TraceFlow, LaterCodeIntoEarlierCodeLoses) {
    struct Case {
        const char* what;
        std::vector<uint8_t> code; // at 002f: 002f is free, 0030 enables timer 0, then sjmp $
        uint32_t to;               // where the timer 0 vector jumps
        uint32_t body;             // a byte of the instruction at 0030
    };
    const std::vector<Case> cases = {
        // mov ie,#82h; the vector's mov r0,82h at 0031 ends where the sjmp begins
        {"starts inside an instruction", {UNDEFINED, 0x75, 0xA8, 0x82, SJMP, 0xFE}, 0x31, 0x32},
        // setb et0; the vector's ajmp at 002f takes the setb's first byte
        {"takes the first byte of one", {0x01, 0xD2, 0xA9, SJMP, 0xFE}, 0x2F, 0x31},
    };
    for (const bool nops : {false, true})
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.what) + (nops ? ", behind nops" : ""));
            Image im(0x100);
            im.at(0x00, {LJMP, 0x00, 0x30}).at(0x0B, {LJMP, 0x00, static_cast<uint8_t>(c.to)});
            if (nops) {
                // ljmp 0040; 0040: 100 nops; ljmp 0030
                im.at(0x01, {0x00, 0x40}).at(0xA4, {LJMP, 0x00, 0x30});
                std::fill(im.bytes.begin() + 0x40, im.bytes.begin() + 0xA4, NOP);
            }
            std::copy(c.code.begin(), c.code.end(), im.bytes.begin() + 0x2F);
            auto t = trace_bytes(Cpu::I8051, 0, im.bytes, "L 0000\n");
            EXPECT_TRUE(t->is_code(0x0B, 0x0D)) << t->lines();
            EXPECT_EQ(t->role(0x30), ByteRole::CodeStart) << t->lines();
            EXPECT_EQ(t->role(c.body), ByteRole::CodeBody) << t->lines();
            EXPECT_FALSE(t->code_at(c.to)) << t->lines();
        }
}

// Code found in the round where later code loses to earlier code has its findings
// taken in: here the timer 0 vector that mov ie,#82h enables leads to a jz into
// that mov (which loses) and on to a jump through a table of offsets, whose
// table and targets the round after finds.
TEST(TraceFlow, FindingsOfTheRoundWhereCodeLoses) {
    Image im(0x100);
    im.at(0x00, {LJMP, 0x00, 0x30})
        .at(0x0B, {LJMP, 0x00, 0x40})
        .at(0x30, {0x75, 0xA8, 0x82, SJMP, 0xFE}) // mov ie,#82h; sjmp $
        .at(0x40, {JZ, 0xEF})                     // jz 0031
        .at(0x42, {0xE5, 0x30, 0x90, 0x00, 0x49}) // mov a,30h; mov dptr,#0049
        .at(0x47, {0x93, 0x73, 0x03, 0x04, 0x05}) // movc a,@a+dptr; jmp @a+dptr; offsets
        .at(0x4C, {RET, RET, RET});
    auto t = trace_bytes(Cpu::I8051, 0, im.bytes, "L 0000\n");
    EXPECT_FALSE(t->code_at(0x31)) << t->lines();
    EXPECT_TRUE(t->is_code(0x40, 0x48)) << t->lines();
    for (uint32_t a = 0x49; a <= 0x4B; ++a)
        EXPECT_EQ(t->role(a), ByteRole::Table) << std::hex << a << "\n" << t->lines();
    for (uint32_t a = 0x4C; a <= 0x4E; ++a) EXPECT_TRUE(t->code_at(a)) << std::hex << a << "\n" << t->lines();
}

// Code that was reached only through an instruction that lost to an overlapping one
// leaves the code, and overlaps nothing that a later round finds: here the path
// behind the loser at 0071 leads to mov a,#0 at 00b0, and the timer 0 vector that
// setb et0 enables later jumps to the nop at 00b1, which is code then.
TEST(TraceFlow, CodeBehindALoserOverlapsNothingLater) {
    Image im(0x100);
    im.at(0x00, {LJMP, 0x00, 0x40})
        .at(0x0B, {LJMP, 0x00, 0xB1})
        .at(0x40, {0xD2, 0xA9}) // setb et0, then nops
        .at(0x6E, {JZ, 0x01})   // jz 0071
        .at(0x70, {MOV_A, 0x05, RET})
        .at(0x73, {SJMP, 0x3B}) // behind inc 22h at 0071: sjmp 00b0
        .at(0xB0, {MOV_A, NOP, SJMP, 0xFE});
    std::fill(im.bytes.begin() + 0x42, im.bytes.begin() + 0x6E, NOP);
    auto t = trace_bytes(Cpu::I8051, 0, im.bytes, "L 0000\n");
    EXPECT_TRUE(t->code_at(0x70)) << t->lines();
    EXPECT_FALSE(t->code_at(0x71)) << t->lines();
    EXPECT_TRUE(t->code_at(0x0B)) << t->lines();
    EXPECT_TRUE(t->code_at(0xB1)) << t->lines();
    EXPECT_FALSE(t->code_at(0xB0)) << t->lines();
}

// Code that a later round takes out gives its bytes back. On random bytes, where
// code found later loses many overlaps to code reached first, the roles of the
// code tile the image with the instructions that start there: no start inside
// another instruction, no body byte without its start.
TEST(TraceFlow, CodeRolesTileTheInstructions) {
    for (const Cpu cpu : {Cpu::I8051, Cpu::Z80})
        for (const unsigned seed : {1u, 2u, 3u, 4u, 5u}) {
            SCOPED_TRACE(std::string(cpu_option(cpu)) + ", seed " + std::to_string(seed));
            std::mt19937 random(seed);
            std::vector<uint8_t> bytes(0x10000);
            for (uint8_t& b : bytes) b = static_cast<uint8_t>(random());
            auto t = trace_bytes(cpu, 0, bytes);
            for (uint32_t a = 0; a < bytes.size();) {
                const ByteRole r = t->role(a);
                ASSERT_TRUE(r != ByteRole::CodeBody && r != ByteRole::RoutineBody) << std::hex << a;
                if (r != ByteRole::CodeStart && r != ByteRole::RoutineStart) {
                    ++a;
                    continue;
                }
                frame::FlowState state = t->proc->entry_state(a);
                const uint32_t length = t->proc->decode(*t->ctx, a, state).length;
                const ByteRole body = r == ByteRole::CodeStart ? ByteRole::CodeBody : ByteRole::RoutineBody;
                for (uint32_t k = 1; k < length; ++k) ASSERT_EQ(t->role(a + k), body) << std::hex << a << "+" << k;
                a += length;
            }
        }
}

// A short C string is text when more strings follow it ("OK", "Sensor open"), not
// on its own or when what follows ends in no 00 byte.
TEST(TraceText, ShortStringAmongOthers) {
    struct Case {
        const char* what;
        std::vector<uint8_t> bytes; // at 0002, behind sjmp $
        bool text;
    };
    const std::vector<Case> cases = {
        {"among strings", {'O', 'K', 0x00, 'O', 'p', 'e', 'n', 0x00}, true},
        {"alone", {'O', 'K', 0x00, 0x05, 0x06, 0x07}, false},
        {"unended behind", {'O', 'K', 0x00, 'O', 'p', 'e', 'n', 0x05}, false},
    };
    for (const Case& c : cases) {
        Image im(0x20, 0xA5);
        im.at(0x00, {SJMP, 0xFE});
        std::copy(c.bytes.begin(), c.bytes.end(), im.bytes.begin() + 2);
        auto t = trace_bytes(Cpu::I8051, 0, im.bytes, "L 0000\n");
        EXPECT_EQ(t->role(0x02) == ByteRole::Text, c.text) << c.what << "\n" << t->lines();
    }
}

// Text ends where code turns up in it rounds later: the target of a table (mov a,#3
// reads as 't') right behind a bare string is code, the eight characters before
// it stay text.
TEST(TraceText, TextEndsWhereLaterCodeBegins) {
    Image im(0x70, 0xFF);
    im.at(0x00, {0x90, 0x00, 0x10, SJMP, 0xFE}) // mov dptr,#0010 names the table
        .at(0x10, {0x00, 0x40, 0x00, 0x50, 0x00, 0x60})
        .at(0x40, {MOV_A, 0x01, RET})
        .at(0x50, {MOV_A, 0x02, RET})
        .at(0x58, {'A', 'B', 'C', 'D', 'E', 'F', 'G', 'H', MOV_A, 0x03, RET});
    auto t = trace_bytes(Cpu::I8051, 0, im.bytes, "L 0000\n");
    EXPECT_TRUE(t->has_line("A 0010-0015")) << t->lines();
    EXPECT_TRUE(t->code_at(0x60)) << t->lines();
    for (uint32_t a = 0x58; a < 0x60; ++a) EXPECT_EQ(t->role(a), ByteRole::Text) << std::hex << a << t->lines();
}

// A word whose target reads as text is no table entry until code turns up in the
// text: here the third word of the table at 0020 points at "ABCDEF", which runs on
// into the code that the table at 0010 leads to (mov a,#'0'; ret, then 00).
TEST(TraceTables, WordToTextThatCodeCutsShort) {
    Image im(0x300, 0xFF);
    im.at(0x00, {0x90, 0x00, 0x10, 0x90, 0x00, 0x20, SJMP, 0xFE}) // mov dptr,#0010; mov dptr,#0020
        .at(0x10, {0x00, 0x40, 0x00, 0x50, 0x00, 0x66})
        .at(0x20, {0x00, 0x44, 0x00, 0x54, 0x00, 0x60})
        .at(0x40, {MOV_A, 0x01, RET, 0xFF, MOV_A, 0x04, RET})
        .at(0x50, {MOV_A, 0x02, RET, 0xFF, MOV_A, 0x05, RET})
        .at(0x60, {'A', 'B', 'C', 'D', 'E', 'F', MOV_A, '0', RET, 0x00});
    auto t = trace_bytes(Cpu::I8051, 0, im.bytes, "L 0000\n");
    EXPECT_TRUE(t->has_line("A 0010-0015")) << t->lines();
    EXPECT_TRUE(t->code_at(0x66)) << t->lines();
    EXPECT_TRUE(t->has_line("A 0020-0025")) << t->lines();
}

// A traced instruction on a 00 byte where the walk drops filler gets a label; one
// behind another such instruction that goes on is kept by a C range.
TEST(TraceLines, FillerBytesThatAreCode) {
    Image im(0x20, 0xFF);
    im.at(0x00, {SJMP, 0xFE}).at(0x10, {NOP, NOP, RET});
    auto t = trace_bytes(Cpu::I8051, 0, im.bytes, "L 0000\n", {{0x10, ""}});
    EXPECT_TRUE(t->has_line("L 0010 X0010")) << t->lines();
    EXPECT_TRUE(t->has_line("C 0011")) << t->lines();
}

// The same rules on every processor: what the reset vector reaches through jumps,
// calls, branches and returns is code; a path into an undefined opcode is not;
// the 8048's bank select decides where a long jump lands (on the 8041 the same
// opcode selects nothing).
struct CpuFlowCase {
    const char* name;
    Cpu cpu;
    std::vector<std::pair<uint32_t, std::vector<uint8_t>>> pieces;
    size_t size;
    std::vector<uint32_t> code;     // instruction starts that are traced
    std::vector<uint32_t> not_code; // and addresses the trace does not reach
};

class TraceEveryCpu : public ::testing::TestWithParam<CpuFlowCase> {};

TEST_P(TraceEveryCpu, FlowRules) {
    const CpuFlowCase& c = GetParam();
    Image im(c.size, 0xFF);
    for (const auto& [at, bytes] : c.pieces) std::copy(bytes.begin(), bytes.end(), im.bytes.begin() + at);
    auto t = trace_bytes(c.cpu, 0, im.bytes);
    for (uint32_t a : c.code) EXPECT_EQ(t->role(a), ByteRole::CodeStart) << std::hex << a << "\n" << t->lines();
    for (uint32_t a : c.not_code) EXPECT_NE(t->role(a), ByteRole::CodeStart) << std::hex << a << "\n" << t->lines();
    EXPECT_TRUE(t->has_line("L 0000 reset")) << t->lines();
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(Cpus, TraceEveryCpu, ::testing::Values(
    // ljmp 0010 / 0010: acall 0020; jz 0018; sjmp 0010+5; 0018: ret / 0020: mov a,#1; ret
    // 0030: jnz 0036; mov a,#2; A5 (reached by nothing good: 0030 is no entry)
    CpuFlowCase{"i8051", Cpu::I8051,
                {{0x00, {0x02, 0x00, 0x10}}, {0x10, {0x11, 0x20, 0x60, 0x03, 0x80, 0xFE}}, {0x18, {0x22}},
                 {0x20, {0x74, 0x01, 0x22}}},
                0x40, {0x00, 0x10, 0x12, 0x14, 0x18, 0x20, 0x22}, {0x03, 0x16, 0x19, 0x23}},
    CpuFlowCase{"i8052", Cpu::I8052,
                {{0x00, {0x02, 0x00, 0x10}}, {0x10, {0x11, 0x20, 0x60, 0x03, 0x80, 0xFE}}, {0x18, {0x22}},
                 {0x20, {0x74, 0x01, 0x22}}},
                0x40, {0x00, 0x10, 0x12, 0x14, 0x18, 0x20, 0x22}, {0x03, 0x16, 0x19, 0x23}},
    // jp 0010 / 0010: call 0020; jr z,0017; jr $ / 0017: ret / 0020: ld a,1; ret
    // 0030: undefined pair ed 00 behind ld a,2, only reached by the jr nz at 0028
    CpuFlowCase{"z80", Cpu::Z80,
                {{0x00, {0xC3, 0x10, 0x00}}, {0x10, {0xCD, 0x20, 0x00, 0x28, 0x02, 0x18, 0xFE, 0xC9}},
                 {0x20, {0x3E, 0x01, 0x20, 0x0A, 0xC9}}, {0x2E, {0x3E, 0x02, 0xED, 0x00}}},
                0x40, {0x00, 0x10, 0x13, 0x15, 0x17, 0x20, 0x22, 0x24}, {0x03, 0x18, 0x2E, 0x30}},
    // 000: sel mb1; jmp 100 (lands at 900) / 900: call 910; jmp 900 / 910: ret
    CpuFlowCase{"i8048", Cpu::I8048,
                {{0x000, {0xF5, 0x24, 0x00}}, {0x100, {0x83}}, {0x900, {0x34, 0x10, 0x24, 0x00}}, {0x910, {0x83}}},
                0x1000, {0x000, 0x001, 0x900, 0x902, 0x910}, {0x100, 0x003}},
    // The same bytes on the 8041: f5 is en flags, the jump stays in the first 2 KB.
    CpuFlowCase{"i8041", Cpu::I8041,
                {{0x000, {0xF5, 0x24, 0x00}}, {0x100, {0x83}}, {0x900, {0x34, 0x10, 0x24, 0x00}}, {0x910, {0x83}}},
                0x1000, {0x000, 0x001, 0x100}, {0x900, 0x910}}),
    [](const auto& info) { return std::string(info.param.name); });
// clang-format on

// Jumps at a stride of 4, each behind a lone pad byte (the rst vectors of an MSX
// ROM), are routines: the pad keeps the boundary. Two pad bytes do not: a table
// of words begins with 0000 as often.
TEST(TraceRoutines, LonePadByteKeepsBoundary) {
    struct Case {
        const char* what;
        std::vector<uint8_t> bytes; // at 0003, behind jp 0040
        std::vector<uint32_t> routines;
    };
    const std::vector<Case> cases = {
        {"one pad byte", {0x00, 0xC3, 0x40, 0x00, 0x00, 0xC3, 0x40, 0x00}, {0x04, 0x08}},
        {"two pad bytes", {0x00, 0x00, 0xC3, 0x40, 0x00}, {}},
    };
    for (const Case& c : cases) {
        Image im(0x48, 0xFF);
        im.at(0x00, {0xC3, 0x40, 0x00}).at(0x40, {0x18, 0xFE});
        std::copy(c.bytes.begin(), c.bytes.end(), im.bytes.begin() + 3);
        auto t = trace_bytes(Cpu::Z80, 0, im.bytes, "L 0000\n");
        for (uint32_t a = 0x03; a < 0x40; ++a) {
            const bool want = std::find(c.routines.begin(), c.routines.end(), a) != c.routines.end();
            EXPECT_EQ(t->role(a) == ByteRole::RoutineStart, want) << c.what << " " << std::hex << a << "\n"
                                                                  << t->lines();
        }
    }
}

// Unreached bytes that decode as a long run without a branch, call or jump and
// only run onto traced code are records, not a routine; so are bytes with more
// than three 00 (no-op) bytes in a row, as rows of a font have. A short run, one
// with a call, and three no-ops are routines.
TEST(TraceRoutines, StraightRunsAndNoOpsAreNoRoutine) {
    const std::vector<uint8_t> incs = {0x04, 0x0C, 0x14, 0x1C, 0x04, 0x0C, 0x14, 0x1C, 0x04, 0x0C}; // inc b, c, d, e
    auto join = [](std::vector<std::vector<uint8_t>> parts) {
        std::vector<uint8_t> all;
        for (const auto& p : parts) all.insert(all.end(), p.begin(), p.end());
        return all;
    };
    struct Case {
        const char* what;
        std::vector<uint8_t> bytes; // at 0002, behind a jr over them onto jr $
        bool routine;
    };
    const std::vector<Case> cases = {
        {"twenty straight", join({incs, incs}), false},
        {"ten straight", incs, true},
        {"twenty with a call", join({incs, {0xCD, 0x00, 0x00}, incs}), true}, // call 0000
        {"four no-ops", {0x3E, 0x01, 0x00, 0x00, 0x00, 0x00, 0xC9}, false},   // ld a,1; nop x4; ret
        {"three no-ops", {0x3E, 0x01, 0x00, 0x00, 0x00, 0xC9}, true},
    };
    for (const Case& c : cases) {
        const uint32_t code = 2 + static_cast<uint32_t>(c.bytes.size());
        Image im(0x40, 0xFF);
        im.at(0x00, {0x18, static_cast<uint8_t>(code - 2)}).at(code, {0x18, 0xFE});
        std::copy(c.bytes.begin(), c.bytes.end(), im.bytes.begin() + 2);
        auto t = trace_bytes(Cpu::Z80, 0, im.bytes, "L 0000\n");
        EXPECT_EQ(t->role(0x02) == ByteRole::RoutineStart, c.routine) << c.what << "\n" << t->lines();
        for (uint32_t a = 0x03; a < code && !c.routine; ++a)
            EXPECT_NE(t->role(a), ByteRole::RoutineStart) << c.what << " " << std::hex << a << "\n" << t->lines();
    }
}

// The hooks' store keeps every word through the doublings of its array, a word
// set again replacing the one before, with the tagged keys the hooks use.
TEST(TraceSupport, TraceMemoKeepsWordsAsItGrows) {
    frame::TraceMemo memo;
    std::map<uint64_t, uint64_t> expected;
    for (uint64_t k = 0; k < 3000; ++k) {
        const uint64_t key = uint64_t{k % 2 + 1} << 32 | ((k * 40503u) & 0xFFFF);
        memo.set(key) = k;
        expected[key] = k;
    }
    for (const auto& [key, value] : expected) {
        const uint64_t* found = memo.find(key);
        ASSERT_NE(found, nullptr) << key;
        EXPECT_EQ(*found, value) << key;
    }
    for (uint64_t tag = 1; tag <= 3; ++tag)
        for (uint64_t a = 0; a < 0x10000; ++a)
            if (const uint64_t key = tag << 32 | a; !expected.count(key)) {
                EXPECT_EQ(memo.find(key), nullptr) << key;
            }
}

// The map of failed tries keeps every entry through the doublings of its array,
// where addresses crowd on a few slots or lie far apart.
TEST(TraceSupport, AddressMapKeepsEntriesAsItGrows) {
    frame::AddressMap<uint32_t> map;
    std::map<uint32_t, uint32_t> expected;
    for (uint32_t k = 0; k < 5000; ++k) {
        const uint32_t a = k % 3 == 0 ? k : (k * 40503u) & 0xFFFF; // runs and scattered addresses
        map.set(a) += k + 1;
        expected[a] += k + 1;
    }
    for (const auto& [a, value] : expected) {
        const uint32_t* found = map.find(a);
        ASSERT_NE(found, nullptr) << a;
        EXPECT_EQ(*found, value) << a;
    }
    for (uint32_t a = 0; a < 0x10000; ++a)
        if (!expected.count(a)) {
            EXPECT_EQ(map.find(a), nullptr) << a;
        }
}

// The memos per address of the scans keep entries up to the top of a 64 KB space
// and forget all of them when made anew (forget_entries restarts the stamps) or
// given back.
TEST(TraceSupport, SparseTableForgetsWhenMadeAnew) {
    frame::SparseTable<uint16_t, 10> table;
    const uint32_t set[] = {0, 1023, 1024, 0x8001, 0xFFFF};
    for (void (*forget)(frame::SparseTable<uint16_t, 10>&) :
         {+[](frame::SparseTable<uint16_t, 10>& t) { t.reset(0x10000); },
          +[](frame::SparseTable<uint16_t, 10>& t) { t.release(); }}) {
        table.reset(0x10000);
        for (uint32_t a : set) table.set(a) = static_cast<uint16_t>(a + 1);
        for (uint32_t a : set) EXPECT_EQ(table[a], static_cast<uint16_t>(a + 1)) << a;
        EXPECT_EQ(table[1], 0);
        EXPECT_EQ(table[0xFFFE], 0);
        forget(table);
        for (uint32_t a : set) EXPECT_EQ(table[a], 0) << a;
    }
}
