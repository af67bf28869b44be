// Runs a whole disassembler in-process, in a fresh folder of its own.
#pragma once
#include <ctime>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "frame/program.h"

namespace support {

using Files = std::map<std::string, std::string>; // file name -> contents
using ProcessorFactory = std::function<std::unique_ptr<frame::Processor>()>;

struct RunResult {
    int exit_code = -1;
    std::string console;
    Files files; // every file in the folder after the run, inputs included

    // Contents of a file, or "" when it does not exist.
    std::string file(const std::string& name) const;
    bool has(const std::string& name) const { return files.count(name) != 0; }
};

// 4/7/2001 9:05, the clock of every in-process run unless one is given.
std::tm fixed_clock();

// Writes the inputs into a new temporary folder, runs the program there with the
// arguments, collects console and files, and removes the folder.
RunResult run_program(const ProcessorFactory& factory, const Files& inputs, const std::vector<std::string>& args,
                      const std::tm& clock = fixed_clock());

// The same with a processor object of the caller's (state can be inspected after).
RunResult run_program(frame::Processor& proc, const Files& inputs, const std::vector<std::string>& args,
                      const std::tm& clock = fixed_clock());

// A temporary folder that removes itself.
class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const std::string& path() const { return path_; }
    void write(const std::string& name, const std::string& contents) const;
    Files read_all() const;

private:
    std::string path_;
};

// Reads a whole file; false when it cannot be read.
bool read_file(const std::string& path, std::string& contents);

// The lines of a text, split at '\n' (the piece after the last one is kept, empty
// when the text ends with a line feed).
std::vector<std::string> split_lines(const std::string& text);

// Intel HEX text of bytes at an address (records of 16 bytes, end record).
std::string to_hex(uint32_t address, const std::string& bytes, bool end_record = true);
std::string to_hex(uint32_t address, const std::vector<uint8_t>& bytes, bool end_record = true);

} // namespace support
