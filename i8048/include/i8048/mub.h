// mub: the 8048/8041 processor on the disassembly frame.
#pragma once
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "frame/console.h"
#include "frame/images.h"
#include "frame/program.h"
#include "i8048/tables.h"

namespace i8048 {

// Everything in which mub's run differs from the frame's defaults.
const frame::ProgramDescription& mub_description();

// Target of a KIND_PAGE instruction at addr: the page of its second byte.
uint32_t page_target(const frame::Images& images, uint32_t addr);
// Target of a KIND_LONG instruction at addr: 11 bits from the instruction, bit 11
// from the memory bank.
uint32_t long_target(const frame::Images& images, uint32_t addr, uint8_t op, int mem_bank);

class Mub : public frame::Processor {
public:
    Mub();

    const frame::ProgramDescription& description() const override;
    void reset(frame::RunContext& ctx) override;
    void option(frame::RunContext& ctx, char letter) override;
    void control_line(frame::RunContext& ctx, const frame::ControlLine& line) override;
    void begin_pass(frame::RunContext& ctx, int pass) override;

    // The state is the memory bank of the next long jump or call.
    frame::Instruction decode(const frame::RunContext& ctx, uint32_t addr, frame::FlowState& state) const override;
    frame::FlowState entry_state(uint32_t addr) const override;
    void fall_into(frame::FlowState& state, uint32_t addr) const override;
    void after_step(frame::RunContext& ctx, uint32_t addr) override;

    std::string header_title(const frame::RunContext& ctx) const override;
    bool filler_follows(const frame::RunContext& ctx) const override;
    unsigned write_code_line(frame::RunContext& ctx, uint32_t addr) override;
    bool separator_after(const frame::RunContext& ctx) const override;

    std::vector<frame::TraceVector> trace_vectors() const override;
    void recognise_jump(const frame::TraceView& view, frame::TraceFindings& found) const override;
    // As filler_follows decides it: behind an opcode whose attribute says it does not go on.
    bool filler_dropped_after(const frame::RunContext& ctx, uint32_t addr,
                              const frame::Instruction& insn) const override;

    // Mnemonic and operand of the instruction at addr, from the label field on;
    // returns its length.
    unsigned write_instruction(frame::RunContext& ctx, uint32_t addr);

    const OpcodeTables& tables() const { return tables_; }
    bool opt_8041() const { return opt_8041_; }

private:
    // What each opcode alone tells of an instruction, from the tables as they stand.
    void tables_changed();

    OpcodeTables tables_;
    std::array<frame::Instruction, 256> facts_;
    bool opt_8041_ = false;
    frame::FlowState pass2_state_; // along the walk of Pass 2
};

} // namespace i8048
