// The code-flow tracer: follows the code of a loaded image from its entry points,
// tells code from data, and drafts the control lines that make the disassembler
// show it so. It knows no processor: decode() and the hooks of trace_hooks.h do.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "frame/context.h"
#include "frame/trace_hooks.h"

namespace frame {

struct TraceRequest {
    // The processor variant the vectors are chosen for ("8052"); empty for the base.
    std::string variant;
    // Entry points the user names on the command line; a name may be empty.
    struct Entry {
        uint32_t address = 0;
        std::string name;
    };
    std::vector<Entry> entries;
    // A bit per address of the space, 64 to a word from the lowest bit: set where
    // the image holds a byte. Taken before the control file is read (an I range
    // then still counts as loaded, and the tracer sees from the flags that it is
    // left out).
    std::vector<uint64_t> loaded;
};

struct TraceSummary {
    unsigned entry_points = 0; // distinct addresses traced from
    unsigned tables = 0;       // tables found (recognisers and the table scan)
    unsigned routines = 0;     // clean routines found in unreached bytes
    uint32_t code_bytes = 0;   // traced code, unreached routines included
    uint32_t routine_bytes = 0;
    uint32_t text_bytes = 0;
    uint32_t data_bytes = 0; // tables and inline data
    uint32_t filler_bytes = 0;
    uint32_t unclassified_bytes = 0; // written as byte data
};

struct TraceResult {
    std::vector<ByteRole> roles;    // one per address of the space
    std::vector<std::string> lines; // control lines, in address order, without line ends
    std::vector<std::string> notes; // what the user should know (names left out, ...)
    TraceSummary summary;
};

// The loaded map of an image as the loader left it: flag 0x00 where a byte is,
// within the range the disassembler walks.
std::vector<uint64_t> loaded_map(const RunContext& ctx);

// Traces the image of ctx; its flags hold the user's control file, which the
// trace obeys: data ranges are not traced into, C ranges are code, labels and the
// entries of address tables are entry points, and no line overlaps a user range.
TraceResult trace(const RunContext& ctx, const TraceRequest& request);

} // namespace frame
