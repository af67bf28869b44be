// pelk: the Z80 processor on the disassembly frame.
#pragma once
#include <cstdint>
#include <string>

#include "frame/program.h"

namespace z80 {

// pelk's values for the frame: banner, usage, extension, loader, control-file,
// listing and equate rules.
const frame::ProgramDescription& pelk_description();

// The instruction at addr, as Pelk::decode gives it (the Z80 has no flow state):
// for the Z80's own walks, with no virtual call.
frame::Instruction decode_at(const frame::Images& img, uint32_t addr);

class Pelk : public frame::Processor {
public:
    const frame::ProgramDescription& description() const override;

    frame::Instruction decode(const frame::RunContext& ctx, uint32_t addr, frame::FlowState& state) const override;
    std::string header_title(const frame::RunContext& ctx) const override;
    bool filler_follows(const frame::RunContext& ctx) const override;
    bool filler_dropped_after(const frame::RunContext& ctx, uint32_t addr,
                              const frame::Instruction& insn) const override;
    unsigned write_code_line(frame::RunContext& ctx, uint32_t addr) override;
    bool separator_after(const frame::RunContext& ctx) const override;

    std::vector<frame::TraceVector> trace_vectors() const override;
    void recognise_jump(const frame::TraceView& view, frame::TraceFindings& found) const override;
    frame::InlineData inline_data(const frame::TraceView& view, uint32_t callee) const override;

    // The pieces of an instruction line. write_instruction writes mnemonic and
    // operands, leaves the line open and returns the length (1 to 4); the others
    // write their part of the operand field.
    unsigned write_instruction(frame::RunContext& ctx, uint32_t a);
    // Rest of a DD (letter 'x') or FD ('y') instruction; ATTR_NOFALL or 0.
    uint8_t write_index_instruction(frame::RunContext& ctx, uint32_t a, char letter);
    void write_index_load(frame::RunContext& ctx, uint32_t a, char reg, char letter);
    void write_index_store(frame::RunContext& ctx, uint32_t a, char reg, char letter);
    // An unrecognised prefix pair as a byte line: db 0cbh,30h.
    void write_prefix_data(frame::RunContext& ctx, uint8_t prefix, uint8_t second);
    // The -d comment: address, bytes and their characters.
    void write_code_comment(frame::RunContext& ctx, uint32_t a, unsigned length);

private:
    // Bytes beyond ATTR_OPBYTES of the first byte, for the current instruction.
    unsigned length_extra_ = 1;
};

} // namespace z80
