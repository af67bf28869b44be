// decode(): every opcode's length, flow and target against the expected decoding
// of the 8048 and 8041, and the memory bank carried along a path.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "frame/context.h"
#include "i8048/mub.h"
#include "opcode_cases.h"

namespace {

using i8048_test::OpcodeCase;

struct Decoder {
    frame::Console console;
    i8048::Mub mub;
    frame::RunContext ctx{mub, console};

    explicit Decoder(bool is_8041 = false) {
        if (is_8041) mub.option(ctx, '1');
    }
    void put(uint32_t at, const std::vector<uint8_t>& bytes) {
        for (size_t k = 0; k < bytes.size(); ++k) ctx.images.set_byte(at + k, bytes[k]);
    }
    frame::Instruction decode(uint32_t at, frame::FlowState& state) { return mub.decode(ctx, at, state); }
};

// The target the written line names ("jmp\tX00fe", "djnz\tr0,X03fe"), if any.
std::vector<uint32_t> named_target(const std::string& line) {
    const size_t x = line.find('X');
    if (x == std::string::npos) return {};
    return {static_cast<uint32_t>(std::stoul(line.substr(x + 1, 4), nullptr, 16))};
}

void expect_cases(bool is_8041) {
    std::map<uint8_t, OpcodeCase> cases;
    for (const OpcodeCase& c : i8048_test::cases_8048) cases[c.op] = c;
    if (is_8041)
        for (const OpcodeCase& c : i8048_test::cases_8041) cases[c.op] = c;
    ASSERT_EQ(cases.size(), 256u);
    Decoder d(is_8041);
    for (const auto& [op, c] : cases) {
        SCOPED_TRACE(c.line);
        // As the cases are written: in page 3, followed by FEh, in bank 0.
        d.put(0x300, {op, 0xFE});
        frame::FlowState state;
        const frame::Instruction in = d.decode(0x300, state);
        const std::string text = c.text;
        const std::string mnemonic = text.substr(0, text.find(' '));
        const bool undefined = c.kind == i8048::KIND_UNDEF;
        EXPECT_EQ(in.length, c.length);
        EXPECT_EQ(in.defined, !undefined);
        EXPECT_EQ(in.falls_through, !c.nofall && !undefined);
        EXPECT_EQ(in.call, mnemonic == "call");
        EXPECT_EQ(in.returns, mnemonic == "ret" || mnemonic == "retr");
        EXPECT_EQ(in.conditional, c.kind == i8048::KIND_PAGE);
        EXPECT_FALSE(in.restart);
        EXPECT_FALSE(in.has_operand_address);
        EXPECT_EQ(in.indirect, text == "jmpp @a" ? frame::IndirectJump::PageA : frame::IndirectJump::None);
        EXPECT_EQ(std::vector<uint32_t>(in.targets.begin(), in.targets.begin() + in.target_count),
                  named_target(c.line));
        // Only sel mb1 changes the bank here (a long jump in page 3 leaves bank 0).
        EXPECT_EQ(state.bank, (!is_8041 && op == 0xF5) ? 1 : 0);
        // The tracer's view of filler behind it is the listing walk's.
        d.mub.write_code_line(d.ctx, 0x300);
        EXPECT_EQ(d.mub.filler_dropped_after(d.ctx, 0x300, in), d.mub.filler_follows(d.ctx));
    }
}

TEST(MubDecode, Every8048OpcodeAgreesWithTheCases) { expect_cases(false); }
TEST(MubDecode, Every8041OpcodeAgreesWithTheCases) { expect_cases(true); }

// The bank along a path: sel mb0 / mb1 choose it for the next long jump or call,
// after which it is that of the code itself; walking onto 800h selects bank 1.
TEST(MubDecode, BankFollowsSelectAndLongJumps) {
    struct Step {
        uint32_t at;
        std::vector<uint8_t> bytes;
        uint8_t bank_before;
        int target; // -1: none
        uint8_t bank_after;
    };
    const Step steps[] = {
        {0x100, {0xF5}, 0, -1, 1},          // sel mb1
        {0x101, {0x14, 0x50}, 1, 0x850, 0}, // call in bank 1 from bank 0 code
        {0x103, {0xE5}, 1, -1, 0},          // sel mb0
        {0x104, {0x44, 0x10}, 0, 0x210, 0}, // jmp in bank 0
        {0x900, {0x24, 0x20}, 0, 0x120, 1}, // jmp from bank 1 code, bank 0 selected
        {0x902, {0x14, 0x30}, 1, 0x830, 1}, // call from bank 1 code
        {0x200, {0x12, 0x40}, 1, 0x240, 1}, // a page jump keeps the bank
    };
    Decoder d;
    for (const Step& s : steps) {
        SCOPED_TRACE(testing::Message() << std::hex << s.at);
        d.put(s.at, s.bytes);
        frame::FlowState state;
        state.bank = s.bank_before;
        const frame::Instruction in = d.decode(s.at, state);
        if (s.target < 0) EXPECT_EQ(in.target_count, 0);
        else EXPECT_EQ(in.targets[0], static_cast<uint32_t>(s.target));
        EXPECT_EQ(state.bank, s.bank_after);
    }

    frame::FlowState state;
    d.mub.fall_into(state, 0x7FF);
    EXPECT_EQ(state.bank, 0);
    d.mub.fall_into(state, 0x800);
    EXPECT_EQ(state.bank, 1);
    EXPECT_EQ(d.mub.entry_state(0x7FF).bank, 0);
    EXPECT_EQ(d.mub.entry_state(0x800).bank, 1);
}

TEST(MubDecode, The8041HasNoBankSelect) {
    Decoder d(true);
    d.put(0x100, {0xF5, 0x14, 0x50}); // en flags; call 050h
    frame::FlowState state;
    EXPECT_EQ(d.decode(0x100, state).target_count, 0);
    EXPECT_EQ(state.bank, 0);
    EXPECT_EQ(d.decode(0x101, state).targets[0], 0x050u);
}

} // namespace
