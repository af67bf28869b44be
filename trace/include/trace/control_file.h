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

enum class ControlRead { Read, Missing, Failed };

// Reads the control file at path (shown as shown in messages) into text. Only a
// regular file, or a link to one, is read: a folder, a pipe or a device is
// refused unopened. Missing when there is no such file; Failed with the message
// in error otherwise.
ControlRead read_control_file(const std::string& path, const std::string& shown, std::string& text, std::string& error);

// Replaces the file at path with contents through files::ReplacingFile: the old
// file stays as it was until the new one is complete. On failure returns false
// and says why in error.
bool write_control_file(const std::string& path, const std::string& contents, std::string& error);

} // namespace romtrace
