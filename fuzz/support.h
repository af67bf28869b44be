// Helpers shared by the fuzz targets: a scratch directory for whole runs and
// small file utilities.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

namespace fuzz {

// A directory of this process for the files of one run. It lives in
// /dev/shm when there is one (a run writes files on every iteration) and is
// removed with its contents at exit.
const std::string& scratch_dir();

// Removes the file if it exists, so that no iteration sees a file of the
// one before.
void remove_file(const std::string& path);

// Replaces the file with the given bytes.
void write_file(const std::string& path, std::string_view bytes);

// The whole file; empty when it does not exist.
std::string read_file(const std::string& path);

// Stops the run with a message: a property of the target did not hold.
[[noreturn]] void fail(const char* what, std::string_view detail = {});

} // namespace fuzz
