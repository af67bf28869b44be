// A tiny processor for the frame's tests, and descriptions with the values of the
// three programs of the frame.
//
// Opcodes: 00 nop; ff mov r,a; 01-0f "ld a,#n" (one byte, symbol lookup);
// 10-1f "jmp nn" (does not fall through); 20-2f "call nn"; 30-3f ret (does not fall
// through); 40-4f "br d" (relative, a + 2 + d); 50-5f "lxi nn" (a value, not a
// reference); 60 x, a prefix pair written as data "db 60h,x" (does not fall
// through, and the last opcode is x, as pelk's ED pairs); every other byte "inc"
// (one byte). nn is high byte first unless the description says words are low
// byte first.
#pragma once
#include <memory>
#include <string>

#include "frame/context.h"
#include "support/run.h"

namespace toy {

enum class Flavour { Vak, Pelk, Mub };

frame::ProgramDescription description(Flavour flavour);

class ToyProcessor : public frame::Processor {
public:
    explicit ToyProcessor(Flavour flavour = Flavour::Vak) : desc_(toy::description(flavour)) {}
    explicit ToyProcessor(frame::ProgramDescription desc) : desc_(std::move(desc)) {}

    const frame::ProgramDescription& description() const override { return desc_; }
    void option(frame::RunContext& ctx, char letter) override;
    void control_line(frame::RunContext& ctx, const frame::ControlLine& line) override;
    void begin_pass(frame::RunContext&, int pass) override { passes += std::to_string(pass); }
    frame::Instruction decode(const frame::RunContext& ctx, uint32_t addr, frame::FlowState& state) const override;
    std::string header_title(const frame::RunContext& ctx) const override;
    bool filler_follows(const frame::RunContext& ctx) const override;
    unsigned write_code_line(frame::RunContext& ctx, uint32_t addr) override;
    bool separator_after(const frame::RunContext& ctx) const override;
    void write_equate_sections(frame::RunContext& ctx) override;

    static uint8_t attr(uint8_t op);

    // What the tests look at afterwards.
    std::string options_seen;
    std::string control_codes_seen;
    std::string passes;             // "1" per Pass 1 walk, "2" for Pass 2
    bool processor_section = false; // write a section of its own after Pass 2
    // The bit of last_attr behind which 0x00 and 0xFF are dropped as filler. With
    // 0x10, which only the reset value 0xFF has, a 00 or ff behind "60 00" or
    // "60 ff" is cut instead, as pelk cuts it behind ED 00.
    uint8_t filler_bit = 0x80;

private:
    uint32_t target(const frame::RunContext& ctx, uint32_t addr, uint8_t op) const;
    frame::ProgramDescription desc_;
};

support::ProcessorFactory factory(Flavour flavour = Flavour::Vak, uint8_t filler_bit = 0x80);

} // namespace toy
