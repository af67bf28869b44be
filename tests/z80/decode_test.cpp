// decode(): the length, flow and addresses of every documented instruction, read
// from its text, and of every undefined prefix pair.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <utility>
#include <vector>

#include "documented_forms.h"
#include "frame/context.h"
#include "z80/pelk.h"

using namespace z80test;

namespace {

// Checks the Z80 decoder by loading instruction bytes into an image, decoding them at a given
// address and comparing the result with an independent expectation. For documented forms that
// expectation is derived from the instruction's text alone, so an error in the decoder's own
// tables cannot hide itself. The undefined codes are found as the complement of the documented
// ones. The last tests use fixed bytes at the edges of the address space, where addresses must
// wrap to 16 bits.
constexpr uint32_t AT = 0x4000;

// Images persist between calls on one Decoder, so a short form may be followed by leftover bytes
// of a longer one decoded earlier.
struct Decoder {
    z80::Pelk proc;
    frame::Console console;
    // Built from proc and console, so it must stay declared after both: members are initialised in
    // declaration order.
    frame::RunContext ctx{proc, console};

    frame::Instruction decode(uint32_t at, const std::vector<uint8_t>& bytes) {
        for (size_t k = 0; k < bytes.size(); ++k) ctx.images.set_byte(at + k, bytes[k]);
        frame::FlowState state;
        frame::Instruction in = proc.decode(ctx, at, state);
        // Decoding a single instruction must leave the flow state at its defaults.
        EXPECT_EQ(state, frame::FlowState{});
        return in;
    }
};

// Only the first target_count entries of targets are meaningful; the rest are left out of the
// comparison.
std::vector<uint32_t> targets_of(const frame::Instruction& in) {
    return std::vector<uint32_t>(in.targets.begin(), in.targets.begin() + in.target_count);
}

// What the text of a form says of its flow.
struct Flow {
    // The defaults describe a plain instruction, so each branch of flow_of sets only what differs
    // from it.
    bool falls_through = true, call = false, returns = false, conditional = false, restart = false;
    std::vector<uint32_t> targets;
    bool operand = false; // names X1234
    frame::OperandUse use = frame::OperandUse::Value;
    frame::IndirectJump indirect = frame::IndirectJump::None;
};

// Splits the text at its first blank into mnemonic and operands. A comma marks a condition for jp,
// jr and call, as in "jp nz,X1234" against "jp X1234".
Flow flow_of(const std::string& text) {
    const size_t blank = text.find(' ');
    const std::string mnemonic = text.substr(0, blank);
    const std::string operands = blank == std::string::npos ? "" : text.substr(blank + 1);
    const bool condition = operands.find(',') != std::string::npos;
    // Relative targets count from the end of the two-byte instruction: 4000h + 2 + 0 gives 4002h.
    const uint32_t relative = (AT + 2 + REL) & 0xFFFF;
    Flow f;
    // Tested before the direct jumps, since "jp (hl)" names a register and must not be given WORD
    // as a target.
    if (mnemonic == "jp" && operands[0] == '(') {
        f.falls_through = false;
        f.indirect = frame::IndirectJump::Register;
    } else if (mnemonic == "jp" || mnemonic == "jr") {
        f.conditional = condition;
        f.falls_through = condition;
        f.targets = {mnemonic == "jp" ? WORD : relative};
    } else if (mnemonic == "djnz") {
        // djnz has no comma yet is conditional, and it keeps the default fall-through.
        f.conditional = true;
        f.targets = {relative};
    } else if (mnemonic == "call") {
        f.call = true;
        f.conditional = condition;
        f.targets = {WORD};
    } else if (mnemonic == "rst") {
        f.call = f.restart = true;
        // stoul stops at the "h", so "38h" gives 38h.
        f.targets = {static_cast<uint32_t>(std::stoul(operands, nullptr, 16))}; // "38h", "8", "0"
    } else if (mnemonic == "ret" || mnemonic == "reti" || mnemonic == "retn") {
        f.returns = true;
        // The condition of a ret is its only operand, so it shows as a non-empty operand field,
        // not as a comma.
        f.conditional = !operands.empty();
        f.falls_through = f.conditional;
        // A plain ret may go where the code pushed: the tracer looks at the path.
        if (text == "ret") f.indirect = frame::IndirectJump::StackReturn;
    } else {
        // "ld hl,X1234" stays a Value, "ld (X1234),hl" is a Write and "ld hl,(X1234)" a Read.
        // Jumps and calls never get here: their X1234 is a target, not an operand address.
        f.operand = text.find("X1234") != std::string::npos;
        if (text.find("(X1234),") != std::string::npos) f.use = frame::OperandUse::Write;
        if (text.find(",(X1234)") != std::string::npos) f.use = frame::OperandUse::Read;
    }
    return f;
}

TEST(Z80Decode, EveryDocumentedFormAgreesWithItsText) {
    Decoder d;
    for (const Form& form : documented_forms()) {
        SCOPED_TRACE(form.text);
        const Flow want = flow_of(form.text);
        const frame::Instruction in = d.decode(AT, form.bytes);
        EXPECT_EQ(in.length, form.bytes.size());
        EXPECT_TRUE(in.defined);
        EXPECT_EQ(in.falls_through, want.falls_through);
        EXPECT_EQ(in.call, want.call);
        EXPECT_EQ(in.returns, want.returns);
        EXPECT_EQ(in.conditional, want.conditional);
        EXPECT_EQ(in.restart, want.restart);
        EXPECT_EQ(in.indirect, want.indirect);
        EXPECT_EQ(targets_of(in), want.targets);
        EXPECT_EQ(in.has_operand_address, want.operand);
        if (want.operand) {
            EXPECT_EQ(in.operand_address, WORD);
            EXPECT_EQ(in.operand_use, want.use);
        }
        // The tracer's view of filler behind it is the listing walk's.
        d.proc.write_code_line(d.ctx, AT);
        // filler_follows takes only the context, so the line has to be written before it is asked.
        EXPECT_EQ(d.proc.filler_dropped_after(d.ctx, AT, in), d.proc.filler_follows(d.ctx));
    }
}

// Every second byte after CB, ED, DD and FD that no documented form begins with,
// and every DD CB / FD CB operation byte that none ends with: data of two bytes,
// and no way on.
TEST(Z80Decode, UndefinedPairsAreTwoBytesOfData) {
    std::set<std::pair<uint8_t, uint8_t>> pairs;
    std::set<std::pair<uint8_t, uint8_t>> index_bit_ops;
    for (const Form& form : documented_forms()) {
        // Two-byte unprefixed forms land here too, harmlessly: only the four prefixes are looked
        // up.
        if (form.bytes.size() >= 2) pairs.insert({form.bytes[0], form.bytes[1]});
        if (form.bytes.size() == 4 && form.bytes[1] == 0xCB) index_bit_ops.insert({form.bytes[0], form.bytes[3]});
    }
    Decoder d;
    // Needs four bytes, since the trace message reads bytes[3].
    auto expect_data = [&](const std::vector<uint8_t>& bytes) {
        SCOPED_TRACE(testing::Message() << std::hex << unsigned(bytes[0]) << " " << unsigned(bytes[1]) << " "
                                        << unsigned(bytes[3]));
        const frame::Instruction in = d.decode(AT, bytes);
        EXPECT_EQ(in.length, 2u);
        EXPECT_FALSE(in.defined);
        EXPECT_FALSE(in.falls_through);
        EXPECT_EQ(in.target_count, 0);
        EXPECT_FALSE(in.has_operand_address);
        EXPECT_EQ(in.indirect, frame::IndirectJump::None);
    };
    int undefined = 0;
    for (uint8_t prefix : {0xCB, 0xED, 0xDD, 0xFD}) {
        // The counter is wider than a byte because a uint8_t could never reach 256 and the loop
        // would not end.
        for (unsigned second = 0; second < 256; ++second) {
            if (pairs.count({prefix, static_cast<uint8_t>(second)})) continue;
            // The trailing 34h 12h would read as address 1234h if the decoder wrongly took an
            // operand. DD CB and FD CB are documented pairs, so they are skipped here and covered
            // by the loop below.
            expect_data({prefix, static_cast<uint8_t>(second), 0x34, 0x12});
            ++undefined;
        }
        if (prefix != 0xDD && prefix != 0xFD) continue;
        for (unsigned op = 0; op < 256; ++op) {
            if (index_bit_ops.count({prefix, static_cast<uint8_t>(op)})) continue;
            expect_data({prefix, 0xCB, DISP, static_cast<uint8_t>(op)});
            ++undefined;
        }
    }
    EXPECT_GT(undefined, 1000); // the loops did reach the undefined codes
}

// Relative branches and operands wrap at the end of the space; rst names its page-0 address.
TEST(Z80Decode, TargetsWrapAtTheEndOfTheSpace) {
    struct Case {
        const char* what;
        uint32_t at;
        std::vector<uint8_t> bytes;
        uint32_t target;
    };
    // For the first, fffeh + 2 + 10h = 10010h, cut to 0010h; for the second, 0 + 2 - 128 = -126,
    // which is ff82h.
    const Case cases[] = {
        {"jr past ffff", 0xFFFE, {0x18, 0x10}, 0x0010},
        {"djnz back past 0", 0x0000, {0x10, 0x80}, 0xFF82},
        {"jp with its operand past ffff", 0xFFFF, {0xC3, 0x34, 0x12}, 0x1234},
        {"rst 28h far from page 0", 0x8000, {0xEF}, 0x0028},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A fresh decoder for each case keeps bytes of the previous one out of the image.
        Decoder d;
        const frame::Instruction in = d.decode(c.at, c.bytes);
        EXPECT_EQ(targets_of(in), std::vector<uint32_t>{c.target});
    }
}

TEST(Z80Decode, IndexFormsNameTheirAddressAfterTheirSecondByte) {
    Decoder d;
    // The prefix and opcode fill fffeh and ffffh, so the operand bytes come from 0000h and 0001h,
    // low byte first.
    const frame::Instruction in = d.decode(0xFFFE, {0xFD, 0x2A, 0x78, 0x56}); // ld iy,(5678h), wrapping
    EXPECT_TRUE(in.has_operand_address);
    EXPECT_EQ(in.operand_address, 0x5678u);
}

} // namespace
