// Whole vak runs in-process, on files in a fresh temporary folder.
#pragma once
#include <cstdint>
#include <ctime>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

struct RunResult {
    int exit_code = -1;
    std::string console;
    std::string listing; // the .vak file, empty when none was written
};

class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const std::filesystem::path& path() const { return path_; }
    void write(const std::string& name, const std::string& content) const;
    std::string read(const std::string& name) const;

private:
    std::filesystem::path path_;
};

// The clock of every golden listing: 4/7/2001 9:05.
const std::tm& fixed_clock();

// Runs vak with the arguments in a folder holding the files; the listing read
// back is base + ".vak".
RunResult run_vak(const std::map<std::string, std::string>& files,
                  const std::vector<std::string>& args, const std::string& base = "prog");

// Intel HEX text of bytes at an address, 16 bytes a record, with the end record.
std::string intel_hex(const std::map<uint16_t, std::vector<uint8_t>>& blocks);
