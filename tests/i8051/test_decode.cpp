// decode(): every opcode's length, flow and addresses against the opcode map,
// which is built from the instruction set's structure rather than from vak's tables.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "bench.h"
#include "opcode_map.h"

namespace {

// The values of the X names in an operand text, in order.
std::vector<uint32_t> xnames(const std::string& text) {
    std::vector<uint32_t> values;
    // Each X must be followed by four hex digits, or stoul throws or reads a wrong value; the
    // digits hold no X, so searching from at + 1 finds the next name.
    for (size_t at = text.find('X'); at != std::string::npos; at = text.find('X', at + 1))
        values.push_back(std::stoul(text.substr(at + 1, 4), nullptr, 16));
    return values;
}

std::vector<uint32_t> targets_of(const frame::Instruction& in) {
    // Only the first target_count entries count; the rest of the array is not compared.
    return std::vector<uint32_t>(in.targets.begin(), in.targets.begin() + in.target_count);
}

TEST(Decode, EveryOpcodeAgreesWithTheOpcodeMap) {
    Bench b;
    for (unsigned op = 0; op < 256; ++op) {
        SCOPED_TRACE(testing::Message() << "opcode 0x" << std::hex << op);
        // Both operand bytes are loaded whatever the opcode's length, and each round overwrites
        // the last one at the same address.
        b.put(opmap::AT, {static_cast<uint8_t>(op), opmap::B1, opmap::B2});
        const opmap::Expected e = opmap::expected(static_cast<uint8_t>(op));
        // For a mnemonic without operands find gives npos, and substr then keeps the whole text.
        const std::string mnemonic = e.fixed.substr(0, e.fixed.find(' '));
        const bool reserved = e.fixed == "db ";
        // The X name of this instruction is a value to load, so it must not turn up among the jump
        // targets.
        const bool data_address = e.fixed == "mov dptr,#";
        const bool call = mnemonic == "acall" || mnemonic == "lcall";
        const std::vector<uint32_t> named = xnames(e.operands);

        frame::FlowState state;
        const frame::Instruction in = b.vak.decode(b.ctx, opmap::AT, state);
        EXPECT_EQ(in.length, e.length);
        EXPECT_EQ(in.defined, !reserved);
        EXPECT_EQ(in.falls_through, !e.nofall && !reserved);
        EXPECT_EQ(in.call, call);
        EXPECT_EQ(in.returns, mnemonic == "ret" || mnemonic == "reti");
        // What is left once calls, the data address and jumps that never fall through are taken
        // out: a named target plus a way on to the next instruction.
        EXPECT_EQ(in.conditional, !named.empty() && !data_address && !call && !e.nofall);
        EXPECT_FALSE(in.restart);
        EXPECT_EQ(in.indirect, e.fixed == "jmp @a+dptr" ? frame::IndirectJump::TableA : frame::IndirectJump::None);
        if (data_address) {
            EXPECT_EQ(in.target_count, 0);
            EXPECT_TRUE(in.has_operand_address);
            EXPECT_EQ(in.operand_address, named.at(0));
            EXPECT_EQ(in.operand_use, frame::OperandUse::Value);
        } else {
            EXPECT_EQ(targets_of(in), named);
            EXPECT_FALSE(in.has_operand_address);
        }
        // No opcode may alter the flow state, so it still equals a fresh one.
        EXPECT_EQ(state, frame::FlowState{});
        // The tracer's view of filler behind it is the listing walk's.
        b.vak.write_code_line(b.ctx, opmap::AT);
        // filler_follows gets no address, so write_code_line has to run first for the same
        // instruction.
        EXPECT_EQ(b.vak.filler_dropped_after(b.ctx, opmap::AT, in), b.vak.filler_follows(b.ctx));
    }
}

// Targets that leave the 64 KB space wrap, and the 11-bit page is that of the
// next instruction.
TEST(Decode, TargetsWrapAtTheEndOfTheSpace) {
    struct Case {
        const char* what;
        uint16_t at;
        std::vector<uint8_t> bytes;
        uint32_t target;
    };
    // Offsets count from the next instruction: jc at 0 gives 2 - 80h = ff82. For ajmp e1 34 at
    // fffe the next address wraps to 0, and the opcode's top three bits give 700h, hence 0734.
    const Case cases[] = {
        {"sjmp forward past ffff", 0xFFFE, {0x80, 0x05}, 0x0005},
        {"jc back past 0", 0x0000, {0x40, 0x80}, 0xFF82},
        {"cjne past ffff", 0xFFFD, {0xB4, 0x12, 0x10}, 0x0010},
        {"djnz direct onto itself", 0x0100, {0xD5, 0x30, 0xFD}, 0x0100},
        {"ajmp at the top goes to page 0", 0xFFFE, {0xE1, 0x34}, 0x0734},
        {"acall into the next page", 0x07FE, {0x11, 0x10}, 0x0810},
        {"ljmp with operands past ffff", 0xFFFF, {0x02, 0x12, 0x34}, 0x1234},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A new bench for each case keeps bytes of earlier cases out of the image.
        Bench b;
        b.put(c.at, c.bytes);
        frame::FlowState state;
        const frame::Instruction in = b.vak.decode(b.ctx, c.at, state);
        // Each case must therefore hold exactly one whole instruction.
        EXPECT_EQ(in.length, c.bytes.size());
        EXPECT_EQ(targets_of(in), std::vector<uint32_t>{c.target});
    }
}

} // namespace
