// Whole pelk runs in-process, in a temporary directory of their own.
#pragma once
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "support/run.h"

namespace z80test {

// A sparse image: address -> byte.
struct Image {
    std::map<uint32_t, uint8_t> bytes;
    void put(uint32_t addr, const std::vector<uint8_t>& data);
    // Contiguous bytes from the lowest to the highest address (gaps 0xFF).
    std::vector<uint8_t> binary() const;
    // Intel HEX records of at most 16 bytes, one per run of loaded bytes.
    std::string hex() const;
};

struct Job {
    std::string base = "prog";
    // Written as base.bin when set; hex as base.hex when set.
    std::optional<std::vector<uint8_t>> bin;
    std::optional<std::string> hex;
    std::optional<std::string> ctl;
    // The command line after the program name.
    std::vector<std::string> args = {"prog"};
};

struct RunResult {
    int code = -1;
    std::string console;
    std::string listing; // the .z80 file, empty when none was written
    bool listing_written = false;
};

RunResult run_pelk(const Job& job);

using support::split_lines;

// A scratch directory removed at the end of its scope.
class ScratchDir {
public:
    ScratchDir();
    ~ScratchDir();
    ScratchDir(const ScratchDir&) = delete;
    ScratchDir& operator=(const ScratchDir&) = delete;
    const std::string& path() const { return path_; }
    std::string file(const std::string& name) const { return path_ + "/" + name; }

private:
    std::string path_;
};

void write_file(const std::string& path, const std::string& data);
std::string read_file(const std::string& path);

// A program on PATH; empty when missing.
std::string find_tool(const std::string& name);

} // namespace z80test
