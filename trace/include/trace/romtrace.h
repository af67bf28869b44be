// romtrace: traces the code flow of a ROM image and writes the control file that
// vak, pelk and mub read, below the user's own lines.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "frame/trace.h"

namespace romtrace {

// The one comment line between the user's lines and the traced lines.
extern const char kMarker[];

// What a run prints.
struct Output {
    std::string out; // standard output
    std::string err; // standard error
};

// What a run traced, for those who look further (tests, benchmarks).
struct Inspection {
    frame::TraceResult result;
    std::vector<uint8_t> loaded; // one per address of the space: 1 where the image holds a byte
    std::vector<uint8_t> bytes;  // the image's bytes
};

// Runs romtrace with the arguments (without the program name); file names are
// taken in directory when it is not empty. Returns the exit code: 0 done, 1 usage
// error, 2 input unreadable or output unwritable.
int run(const std::vector<std::string>& args, Output& output, const std::string& directory = "",
        Inspection* inspection = nullptr);

} // namespace romtrace
