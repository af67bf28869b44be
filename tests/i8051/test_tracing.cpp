// vak's knowledge for the code-flow tracer: the vectors, and the tables behind
// jmp @a+dptr, each on a small image built by hand.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "i8051/names.h"
#include "i8051/tracing.h"
#include "i8051/vak.h"
#include "support/trace_image.h"

namespace {

using frame::ByteRole;

// bytes at 0000 on: ljmp 0010, then what the case puts at 0010 on (gaps are 00).
std::vector<uint8_t> image(const std::vector<uint8_t>& from_0010) {
    std::vector<uint8_t> bytes = {0x02, 0x00, 0x10};
    bytes.resize(0x10, 0x00);
    bytes.insert(bytes.end(), from_0010.begin(), from_0010.end());
    return bytes;
}

bool has_line(const support::TracedImage& t, const std::string& line) {
    return t.lines().find(line + "\n") != std::string::npos;
}

// An interrupt vector is entered once the program enables its interrupt; timer2
// only on the 8052.
TEST(VakTrace, VectorsOnceTheirInterruptIsEnabled) {
    std::vector<uint8_t> bytes(0x40, 0x00);
    const std::vector<uint8_t> start = {0x02, 0x00, 0x30};                  // reset: ljmp 0030
    const std::vector<uint8_t> main = {0xD2, 0xA8, 0xD2, 0xAD, 0x80, 0xFE}; // setb ex0; setb et2; sjmp $
    std::copy(start.begin(), start.end(), bytes.begin());
    bytes[0x03] = 0x32; // extint0: reti
    bytes[0x0B] = 0x32; // timer0: reti, never enabled
    bytes[0x2B] = 0x32; // timer2: reti
    std::copy(main.begin(), main.end(), bytes.begin() + 0x30);
    for (const char* variant : {"", "8052"}) {
        SCOPED_TRACE(variant);
        i8051::Vak vak;
        const support::TracedImage t = support::trace_image(vak, 0, bytes, variant);
        EXPECT_TRUE(t.traced(0x0003));
        EXPECT_TRUE(has_line(t, "L 0003 extint0")) << t.lines();
        EXPECT_FALSE(t.traced(0x000B));
        EXPECT_EQ(t.traced(0x002B), std::string(variant) == "8052");
        EXPECT_EQ(has_line(t, "L 002b timer2"), std::string(variant) == "8052") << t.lines();
        EXPECT_TRUE(has_line(t, "L 0000 reset")) << t.lines();
    }
}

// A vector's label must not be a name the listing and the assembler give a
// register or bit (int0 is the pin P3.2).
TEST(VakTrace, VectorNamesAreNoRegisterOrBitNames) {
    for (const frame::TraceVector& v : i8051::vectors()) {
        for (unsigned k = 0; k < 128; ++k) {
            EXPECT_NE(v.name, i8051::default_sfr_names[k]) << v.name;
            EXPECT_NE(v.name, i8051::default_sfr_bit_names[k]) << v.name;
        }
    }
}

struct TableCase {
    const char* name;
    std::vector<uint8_t> code; // from 0010 on
    uint32_t table_first, table_last;
    unsigned stride;                    // of a table of jumps; 0 for a table of data
    uint32_t target_first, target_last; // one-byte rets, each a target
};

void PrintTo(const TableCase& c, std::ostream* os) { *os << c.name; }

class VakTableJump : public ::testing::TestWithParam<TableCase> {};

TEST_P(VakTableJump, TableAndTargetsAreFound) {
    const TableCase& c = GetParam();
    i8051::Vak vak;
    const support::TracedImage t = support::trace_image(vak, 0, image(c.code));
    SCOPED_TRACE(t.lines());
    for (uint32_t a = c.table_first; a <= c.table_last; ++a) {
        if (c.stride == 0) EXPECT_EQ(t.role(a), ByteRole::Table) << std::hex << a;
        else EXPECT_EQ(t.traced(a), (a - c.table_first) % c.stride == 0) << std::hex << a;
    }
    for (uint32_t a = c.target_first; a <= c.target_last; ++a) EXPECT_TRUE(t.traced(a)) << std::hex << a;
}

// The code of each case starts at 0010 with mov a,30h (the index).
// clang-format off
const TableCase table_cases[] = {
    // mov r7,a; add a,r7; mov dptr,#0018; jmp @a+dptr; three sjmp (a switch of sdcc)
    {"sjmp_table",
     {0xE5, 0x30, 0xFF, 0x2F, 0x90, 0x00, 0x18, 0x73, 0x80, 0x04, 0x80, 0x03, 0x80, 0x02, 0x22, 0x22, 0x22},
     0x18, 0x1D, 2, 0x1E, 0x20},
    // mov r7,a; add a,r7; add a,r7; mov dptr,#0019; jmp @a+dptr; three ljmp
    {"ljmp_table",
     {0xE5, 0x30, 0xFF, 0x2F, 0x2F, 0x90, 0x00, 0x19, 0x73,
      0x02, 0x00, 0x22, 0x02, 0x00, 0x23, 0x02, 0x00, 0x24, 0x22, 0x22, 0x22},
     0x19, 0x21, 3, 0x22, 0x24},
    // sdcc's split tables: mov r7,a; add a,#0ah; movc a,@a+pc; mov dpl,a; mov a,r7;
    // add a,#7; movc a,@a+pc; mov dph,a; clr a; jmp @a+dptr; low bytes; high bytes
    {"split_tables",
     {0xE5, 0x30, 0xFF, 0x24, 0x0A, 0x83, 0xF5, 0x82, 0xEF, 0x24, 0x07, 0x83, 0xF5, 0x83, 0xE4, 0x73,
      0x26, 0x27, 0x28, 0x00, 0x00, 0x00, 0x22, 0x22, 0x22},
     0x20, 0x25, 0, 0x26, 0x28},
    // mov dptr,#0017; movc a,@a+dptr; jmp @a+dptr; offsets from 0017
    {"offset_table",
     {0xE5, 0x30, 0x90, 0x00, 0x17, 0x93, 0x73, 0x03, 0x04, 0x05, 0x22, 0x22, 0x22},
     0x17, 0x19, 0, 0x1A, 0x1C},
    // rl a; mov r6,a; mov dptr,#0023; movc a,@a+dptr; push acc; mov a,r6; inc a;
    // movc a,@a+dptr; mov dpl,a; pop dph; clr a; jmp @a+dptr; two words, high byte
    // first (too few for the tracer's own search for tables)
    {"word_table",
     {0xE5, 0x30, 0x23, 0xFE, 0x90, 0x00, 0x23, 0x93, 0xC0, 0xE0, 0xEE, 0x04, 0x93, 0xF5, 0x82, 0xD0, 0x83,
      0xE4, 0x73, 0x00, 0x27, 0x00, 0x28, 0x22, 0x22},
     0x23, 0x26, 0, 0x27, 0x28},
};
// clang-format on

INSTANTIATE_TEST_SUITE_P(Idioms, VakTableJump, ::testing::ValuesIn(table_cases),
                         [](const auto& info) { return std::string(info.param.name); });

// sdcc's call through a table of records (state, event, next, action): the
// address of the record is table + index * 5 (mul ab, add, addc into DPTR), the
// action's pointer its bytes 3 and 4, low byte first, and __sdcc_call_dptr jumps.
TEST(VakTrace, PointerInATableOfRecords) {
    const std::vector<uint8_t> code = {
        0xE5, 0x30,       // 0010 mov a,30h
        0x75, 0xF0, 0x05, // 0012 mov b,#5
        0xA4,             // 0015 mul ab
        0x24, 0x32,       // 0016 add a,#32h
        0xF5, 0x82,       // 0018 mov dpl,a
        0xE5, 0xF0,       // 001a mov a,b
        0x34, 0x00,       // 001c addc a,#0
        0xF5, 0x83,       // 001e mov dph,a
        0xA3, 0xA3, 0xA3, // 0020 inc dptr (3 times)
        0xE4, 0x93, 0xFA, // 0023 clr a; movc a,@a+dptr; mov r2,a
        0xA3, 0xE4, 0x93, // 0026 inc dptr; clr a; movc a,@a+dptr
        0xFB,             // 0029 mov r3,a
        0x8A, 0x82,       // 002a mov dpl,r2
        0x8B, 0x83,       // 002c mov dph,r3
        0x12, 0x00, 0x40, // 002e lcall 0040
        0x22,             // 0031 ret
        // 0032: two records, their actions 0045 and 0046
        0x01, 0x02, 0x03, 0x45, 0x00, 0x04, 0x05, 0x06, 0x46, 0x00, 0, 0, 0, 0, // 003c
        0xE4, 0x73,                                                             // 0040 clr a; jmp @a+dptr
        0, 0, 0,                                                                // 0042
        0x22, 0x22,                                                             // 0045 the actions
    };
    i8051::Vak vak;
    const support::TracedImage t = support::trace_image(vak, 0, image(code));
    SCOPED_TRACE(t.lines());
    EXPECT_TRUE(t.traced(0x45));
    EXPECT_TRUE(t.traced(0x46));
    EXPECT_TRUE(t.all(0x35, 0x36, ByteRole::Table));
    EXPECT_TRUE(t.all(0x3A, 0x3B, ByteRole::Table));
}

} // namespace
