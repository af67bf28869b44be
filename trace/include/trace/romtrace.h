// romtrace: traces the code flow of a ROM image and writes the control file that
// vak, pelk and mub read, below the user's own lines.
#pragma once
#include <string>
#include <vector>

namespace romtrace {

// The one comment line between the user's lines and the traced lines.
extern const char kMarker[];

// What a run prints.
struct Output {
    std::string out; // standard output
    std::string err; // standard error
};

// Runs romtrace with the arguments (without the program name); file names are
// taken in directory when it is not empty. Returns the exit code: 0 done, 1 usage
// error, 2 input unreadable or output unwritable.
int run(const std::vector<std::string>& args, Output& output, const std::string& directory = "");

} // namespace romtrace
