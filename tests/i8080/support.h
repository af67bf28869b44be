// Helpers for the rix tests: temporary folders, whole runs in-process, Intel HEX text,
// and an 8080/8085 opcode table derived from the encoding's regular structure (not
// copied from the program's table, so the two check each other).
#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace rix_test {

class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const std::filesystem::path& path() const { return path_; }
    void write(const std::string& name, const std::string& content) const;
    std::optional<std::string> read(const std::string& name) const;

private:
    std::filesystem::path path_;
};

std::string read_file(const std::filesystem::path& p);

struct RunResult {
    int code = -1;
    std::string console;
    std::optional<std::string> listing; // <first argument>.rix, when the run wrote one
};

// Runs rix in-process with `dir` as its working folder.
RunResult run_rix(const TempDir& dir, const std::vector<std::string>& args);

// One data record per entry; the checksum is computed; an end record follows when asked.
std::string hex_file(const std::map<unsigned, std::vector<std::uint8_t>>& records, bool end_record = true);
std::string hex_record(unsigned address, const std::vector<std::uint8_t>& data);

std::string bytes(const std::vector<std::uint8_t>& data);

enum class Operand { none, imm8, name, undef };

struct Opcode {
    std::string text; // as listed: mnemonic, tab, fixed operand part ("mvi\tb,", "jmp\t", "nop")
    Operand operand = Operand::none;
    bool nofall = false;
    int length = 1;
};

// The 256 opcodes, built from the 8080's register, pair, condition and ALU fields.
const std::vector<Opcode>& opcode_table();

// Addresses shown in the comment fields ("; %04x") of a listing written with option d.
std::vector<unsigned> comment_addresses(const std::string& listing);

} // namespace rix_test
