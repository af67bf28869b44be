// What differs between the disassemblers of the frame: a description of plain values,
// and the small interface of a processor.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "frame/flow.h"
#include "frame/trace_hooks.h"

namespace frame {

class RunContext;
struct ControlLine;

// Which value the loader reports as "Highest location".
enum class HighestRule {
    LastByte,    // the last loaded byte (vak)
    NextAddress, // the address after it, 0 shown as ffff (pelk)
    None,        // fixed space, nothing reported (mub)
};

// How the passes show their progress.
enum class ProgressStyle {
    Figures, // "Pass 1 0000", "\rPass N %04x" per 256-byte block
    Dots,    // "\rPass 1", "\nPass 2", "\nPass 3"; "." on landing at a multiple of 256
};

struct LoaderRules {
    int max_count = 64;   // larger record counts are fatal
    bool offset = true;   // the x option adds a load offset
    bool progress = true; // "\r%04x" while loading, highest location after
    HighestRule highest = HighestRule::LastByte;
    // Fixed space only: hex records beyond it are fatal ("invalid address in "),
    // a binary file longer than the space is cut ("extra data in binary file ignored").
    bool bounded = false;
    // Messages "invalid count (%d) in line %d:\n" + line (true) or
    // "\ninvalid count in " + line (false).
    bool line_numbers = true;
};

struct ControlRules {
    std::string processor_codes;       // codes handed to the processor ("FKMR", "R")
    bool keep_line_end = false;        // the line end stays part of the line
    std::string unknown_prefix = "\r"; // in front of "Unknown control code"
    bool code_char_signed = true;      // a code from 0x80 up shows as ff80..ffff
    bool spinner = true;
    bool range_check = false;              // addresses beyond the space are refused
    bool clear_line_always = false;        // "\r" and 24 blanks at the end, file or not
    bool label_needs_letter = false;       // L adds a name only if it starts with a letter
    bool table_words_beyond_space = false; // A: an entry beyond the space becomes word data
};

struct EquateStyle {
    std::string label_heading; // full texts, each starting "\n;\t"
    std::string symbol_heading;
    std::string misc_heading;
    bool colon = true;                 // "NAME:\tequ\t" or "NAME\tequ\t"
    bool double_semicolon_end = false; // ";;" closing rule
    bool misc_needs_mid = false;       // a referenced address needs FLAG_MID for its equate
    bool progress = true;              // "\rPass 3 %04x" figures (with ProgressStyle::Figures)
};

// The two equate styles of the frame's programs, complete with their headings:
// capitalised headings and "NAME:\tequ\t" (vak); lower-case headings, "NAME\tequ\t"
// and the ";;" closing rule (pelk, mub).
EquateStyle capitalised_equates();
EquateStyle lower_case_equates();

struct ListingRules {
    bool ascii_macro = false; // -a writes the ascii macro definition
    bool text_uses_byte_directive = false;
    bool high_text_counts_four = false; // "'c'+80h" counts four values of eight
    // -d comment of a byte line closed when full: every byte written on it (true), or,
    // as at the end of a block, without the bytes that keep FLAG_TEXT (false).
    bool full_line_comment_shows_all = false;
    // -d comments of word and address-table items: "\t\t; ", the address (four
    // digits), after_address, the two bytes, before_chars and their two characters.
    struct ItemComment {
        std::string after_address = "   ";
        std::string before_chars = "      ";
    };
    ItemComment word_comment;
    ItemComment table_comment;
};

struct ProgramDescription {
    std::string name; // "vak"
    int version_major = 0;
    int version_minor = 0;
    std::string banner;             // printed first, complete with its line ends
    std::vector<std::string> usage; // lines after the leading empty line
    std::string extension;          // ".vak"
    // Letters the command line knows ("adbhsx"). a, b, d, h, s and x are the frame's;
    // any other letter listed here goes to Processor::option.
    std::string option_letters;
    uint32_t space_size = 0x10000;
    // false: no loaded range; the walks cover the whole space and in_loaded_range
    // is never true, so references never clear FLAG_CODE (mub).
    bool loaded_range = true;
    bool announce_init = true;    // "Initializing program spaces..."
    bool words_low_first = false; // W items and A entries
    ProgressStyle progress = ProgressStyle::Figures;
    LoaderRules loader;
    ControlRules control;
    ListingRules listing;
    EquateStyle equates;
};

// The processor behind a program. One object serves one run, so it may keep the
// processor's own run state (name tables, memory bank, mode).
class Processor {
public:
    virtual ~Processor() = default;

    virtual const ProgramDescription& description() const = 0;

    // Start of the run, before the command line is read: reset the processor's
    // own tables.
    virtual void reset(RunContext&) {}
    // A command-line letter of the processor's own (mub's 1).
    virtual void option(RunContext&, char /*letter*/) {}
    // A control line whose code is one of the processor's codes.
    virtual void control_line(RunContext&, const ControlLine&) {}

    // Start of a walk (1 = Pass 1, 2 = Pass 2): reset walk state such as a memory
    // bank. Pass 1 may walk more than once (see RunContext::mark_reference).
    virtual void begin_pass(RunContext&, int /*pass*/) {}

    // The instruction at addr, as Pass 1 steps over it and Pass 2 writes it: its
    // length exactly as write_code_line returns it, its flow and the addresses it
    // names; the state changes as the instruction changes it (it may pick the bank
    // of a target, not the length or the flow: the tracer keeps those per address).
    // Pass 1 marks every target and the operand address. A filler byte (0x00,
    // 0xFF) that Pass 2 may drop must decode as a one-byte instruction that names
    // nothing. (The frame steps over data itself: word and address-table items by
    // two bytes, other data and gaps by one.)
    virtual Instruction decode(const RunContext&, uint32_t addr, FlowState& state) const = 0;
    // The state at an entry point, and when control walks onto addr from the
    // address before it (Pass 1 asks after every step, code or data).
    virtual FlowState entry_state(uint32_t /*addr*/) const { return {}; }
    virtual void fall_into(FlowState&, uint32_t /*addr*/) const {}
    // Called after every step of Pass 2 with the new address (which may be beyond
    // 0xFFFF when the step ran past the end; the walk then ends).
    virtual void after_step(RunContext&, uint32_t /*addr*/) {}

    // The header's title line, ";\n;  ..." without the date line.
    virtual std::string header_title(const RunContext&) const = 0;

    // Code step: may a 0x00 or 0xFF byte without FLAG_REF be dropped as filler here?
    // Decided from the Pass 2 state, normally ctx.out.last_attr (0xFF at the start,
    // after a gap, data run into from code, or a cut).
    virtual bool filler_follows(const RunContext&) const = 0;
    // Writes one instruction line and returns its length (at least 1). The frame has
    // cleared FLAG_CODE, written pending blocks, an owed separator and the org line;
    // the processor writes everything else of the line: last_opcode and last_attr,
    // separators of its own before the line, write_label_field, the mnemonic and
    // operands (names through RunContext::write_address_name / write_value so that
    // X names are recorded), mark_mid on the operand bytes, and with opt_comment the
    // comment field. The frame then sets sep_count to 0 and asks separator_after.
    virtual unsigned write_code_line(RunContext&, uint32_t addr) = 0;
    // After the line: does a separator line follow it?
    virtual bool separator_after(const RunContext&) const = 0;

    // Processor equate sections written after Pass 2 (vak's register and bit names).
    virtual void write_equate_sections(RunContext&) {}

    // The code-flow tracer's questions (frame/trace_hooks.h). The defaults know no
    // vectors and no idioms, so a processor without them is traced by decode() alone.

    // The hardware vectors of every variant of the processor.
    virtual std::vector<TraceVector> trace_vectors() const { return {}; }
    // At each reached computed jump (Instruction::indirect is not None; it is the last
    // step of view.path()): the tables it reads and the entry points it leads to.
    virtual void recognise_jump(const TraceView& /*view*/, TraceFindings& /*found*/) const {}
    // For each target of a reached call or restart, once the trace has followed the
    // callee as far as it goes (view.path() ends with the call): does the callee take
    // data from behind the call, so that the caller goes on after it?
    virtual InlineData inline_data(const TraceView& /*view*/, uint32_t /*callee*/) const { return {}; }
    // After the instruction at addr, does the listing walk drop a 00 or ff byte that
    // follows it unreferenced, as filler (see filler_follows)? The tracer keeps its
    // code starts on such bytes. The default: when control does not go on behind it.
    virtual bool filler_dropped_after(const RunContext& /*ctx*/, uint32_t /*addr*/, const Instruction& insn) const {
        return !insn.falls_through;
    }
};

} // namespace frame
