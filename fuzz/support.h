// Helpers shared by the fuzz targets: a scratch folder for whole runs, file
// utilities, and the layouts of fuzzed inputs.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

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

// The front of a loader input: one byte of option bits and, with the x bit,
// two bytes of load offset (high first). What follows is the file.
struct LoaderInput {
    std::vector<std::string> options; // "d", "a", "s", "1", "x1234" as the bits ask
    std::string_view file;
};

inline constexpr unsigned OPT_D = 0x01, OPT_A = 0x02, OPT_S = 0x04, OPT_X = 0x08, OPT_1 = 0x10;
inline constexpr unsigned OPT_ALL = 0x1F;

// Splits the input; `known` masks the option bits the tool has.
LoaderInput split_loader_input(const uint8_t* data, std::size_t size, unsigned known);

// Arguments of a fuzzed command line: the bytes split at every NUL.
std::vector<std::string> split_arguments(const uint8_t* data, std::size_t size);

// Would the argument name a file outside the scratch directory?
bool leaves_scratch(const std::string& arg);

// Does text end with tail?
bool ends_with(std::string_view text, std::string_view tail);

} // namespace fuzz
