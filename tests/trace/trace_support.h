// Helpers of the romtrace tests: the engine on a hand-built image, whole romtrace
// runs, and the round trip of a traced control file through the disassembler and
// an assembler.
#pragma once
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "frame/console.h"
#include "frame/context.h"
#include "frame/trace.h"
#include "support/run.h"

namespace tracetest {

enum class Cpu { I8051, I8052, Z80, I8048, I8041 };

const char* cpu_option(Cpu cpu);            // "8051" ... as -m takes it
const char* listing_extension(Cpu cpu);     // ".vak", ".z80", ".mub"
support::ProcessorFactory factory(Cpu cpu); // the disassembler (mub in 8041 mode: option 1)

// The engine on bytes loaded at an address, with a control file of the user.
struct Traced {
    std::unique_ptr<frame::Processor> proc;
    frame::Console console;
    std::unique_ptr<frame::RunContext> ctx;
    frame::TraceResult result;

    frame::ByteRole role(uint32_t addr) const { return result.roles.at(addr); }
    bool code_at(uint32_t addr) const;              // an instruction starts there (traced or routine)
    bool is_code(uint32_t from, uint32_t to) const; // every byte is code
    bool has_line(const std::string& line) const;
    std::string lines() const; // one per line, for messages
};

std::unique_ptr<Traced> trace_bytes(Cpu cpu, uint32_t at, const std::vector<uint8_t>& bytes,
                                    const std::string& control = "",
                                    const std::vector<frame::TraceRequest::Entry>& entries = {});

// romtrace in a fresh folder holding the files; returns code, output and the
// folder's files after the run, and what it traced.
struct ToolRun {
    int code = -1;
    std::string out, err;
    support::Files files;
    frame::TraceResult result;
    std::map<uint32_t, uint8_t> loaded; // address -> byte of the image
    std::vector<uint32_t> code_starts;  // traced instruction starts and routine starts
};
ToolRun run_romtrace(const support::Files& inputs, const std::vector<std::string>& args);

// The image as the loader stores it: address -> byte.
using Loaded = std::map<uint32_t, uint8_t>;
Loaded binary_image(uint32_t at, const std::string& bytes);

// Disassembles the files with the program of the CPU (arguments after the program
// name) and assembles the listing again: as31 for the 8051, pasmo for the Z80, the
// tables of mub for the 8048. Returns the faults, "" when the listing gives back
// every loaded byte at its address (dropped 00 and ff bytes apart). Also checks
// that every address in code_starts begins an instruction line of the listing.
// Skips (returns "") when the assembler is missing and the tools are not required,
// and for images that reach 0ffffh, which the assemblers do not take; *assembled
// tells whether an assembler ran.
std::string round_trip_faults(Cpu cpu, const support::Files& files, const std::vector<std::string>& args,
                              const Loaded& loaded, const std::vector<uint32_t>& code_starts = {},
                              bool* assembled = nullptr);

// Addresses where the -d listing writes an instruction.
std::vector<uint32_t> instruction_addresses(const std::string& listing);

// Whether a missing assembler fails a test (the CI variable is set).
bool tools_required();

} // namespace tracetest
