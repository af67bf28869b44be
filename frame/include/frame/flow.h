// What a processor knows of one instruction: its length, where control goes on,
// and which addresses it names. Pass 1 marks references from it and the code-flow
// tracer follows it, so the two never disagree on an instruction.
#pragma once
#include <array>
#include <cstdint>

namespace frame {

// A computed jump: control goes to an address the bytes alone do not give.
enum class IndirectJump : uint8_t {
    None,
    TableA,     // jmp @a+dptr (8051): into a table addressed by a register pair
    Register,   // jp (hl) / jp (ix) / jp (iy) (Z80)
    PageA,      // jmpp @a (8048): through a byte table in the current page
    StackReturn // a return whose address the code itself pushed (ex (sp),hl; ret dispatch)
};

// What an instruction does with the address it names as an operand.
enum class OperandUse : uint8_t {
    Value, // loads the address itself (ld hl,nn; mov dptr,#): it may point at code
    Read,  // reads memory there (ld a,(nn); ld hl,(nn)): data
    Write  // writes there (ld (nn),a): a variable, or in a ROM a register of the hardware
};

// The processor's state along a path of code that changes what an instruction means:
// the 8048's memory bank flip-flop (sel mb0 / sel mb1). Zero for the others.
struct FlowState {
    uint8_t bank = 0;
    bool operator==(const FlowState&) const = default;
};

// The words first, the flags behind them: 28 bytes, no padding between (the
// tracer keeps one for each of tens of thousands of nodes).
struct Instruction {
    unsigned length = 1;               // as Pass 1 steps over it and Pass 2 writes it
    std::array<uint32_t, 2> targets{}; // direct code targets: jumps, calls, branches
    // An address given as an operand value rather than as a code target (mov dptr,#;
    // ld hl,nn; ld (nn),a): Pass 1 marks it, the tracer may read a table there.
    uint32_t operand_address = 0;
    bool has_operand_address = false;
    OperandUse operand_use = OperandUse::Value;
    bool defined = true;       // false: an undefined opcode or prefix pair, written as data
    bool falls_through = true; // control may go on at addr + length (never after an undefined one)
    bool call = false;         // the targets are called: control comes back after the instruction
    bool returns = false;      // ret, reti, retn, retr: control goes back to a caller
    bool conditional = false;  // a jump, call or return taken only on a condition
    bool restart = false;      // a one-byte call to a fixed address (Z80 rst)
    uint8_t target_count = 0;
    IndirectJump indirect = IndirectJump::None;

    constexpr void add_target(uint32_t t) {
        if (target_count < targets.size()) targets[target_count++] = t & 0xFFFF;
    }
    constexpr void set_operand_address(uint32_t a) {
        has_operand_address = true;
        operand_address = a & 0xFFFF;
    }
};
static_assert(sizeof(Instruction) <= 28, "the flags fit in the padding behind the words");

} // namespace frame
