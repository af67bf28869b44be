// vak: the 8051/8052 processor of the disassembly frame.
#pragma once
#include <cstdint>
#include <string>

#include "frame/program.h"
#include "i8051/names.h"

namespace i8051 {

// vak's program values: banner, usage, extension, codes and listing style.
const frame::ProgramDescription& vak_description();

class Vak : public frame::Processor {
public:
    const frame::ProgramDescription& description() const override;

    void reset(frame::RunContext& ctx) override;
    void control_line(frame::RunContext& ctx, const frame::ControlLine& line) override;

    frame::Instruction decode(const frame::RunContext& ctx, uint32_t addr, frame::FlowState& state) const override;

    std::string header_title(const frame::RunContext& ctx) const override;
    bool filler_follows(const frame::RunContext& ctx) const override;
    unsigned write_code_line(frame::RunContext& ctx, uint32_t addr) override;
    bool separator_after(const frame::RunContext& ctx) const override;
    void write_equate_sections(frame::RunContext& ctx) override;

    std::vector<frame::TraceVector> trace_vectors() const override;
    void recognise_jump(const frame::TraceView& view, frame::TraceFindings& found) const override;
    // As filler_follows decides it: behind an opcode whose attribute says it does not go on.
    bool filler_dropped_after(const frame::RunContext& ctx, uint32_t addr,
                              const frame::Instruction& insn) const override;

    // Mnemonic and operands of the instruction at a; marks its operand bytes.
    void write_instruction(frame::RunContext& ctx, uint32_t a);

    NameTables names;
};

} // namespace i8051
