// The control file as romtrace keeps it: the user's lines, unchanged and in
// order, then the marker, then the traced lines.
#pragma once
#include <string>
#include <string_view>
#include <vector>

namespace romtrace {

struct ControlText {
    // The user's lines exactly as they stand, each with its line end (the last one
    // may have none).
    std::vector<std::string> user_lines;
    bool had_marker = false;
    std::string line_end = "\n"; // "\r\n" when the user's file uses it
};

// Splits a control file at its marker line; what follows the marker is dropped.
ControlText split_control_text(std::string_view text, std::string_view marker);

// The new file: the user's lines, the marker and the traced lines.
std::string compose_control_text(const ControlText& control, std::string_view marker,
                                 const std::vector<std::string>& traced);

// A user line without its line end, as the control-file reader takes it.
std::string_view without_line_end(std::string_view line);

// Replaces the file at path with contents: written to a temporary file in the same
// folder, which then takes the file's place; an existing file keeps its
// permissions, and a symbolic link keeps pointing at it. On failure the old file
// is as it was; returns false and says why in error.
bool replace_file(const std::string& path, const std::string& contents, std::string& error);

} // namespace romtrace
