// Whole mub runs in-process, in a temporary directory of their own.
#pragma once
#include <cstdint>
#include <ctime>
#include <string>
#include <vector>

namespace i8048_test {

struct RunResult {
    int exit_code = -1;
    std::string console;
    std::string listing; // the .mub file; empty when none was written
    bool listing_exists = false;
};

class MubRun {
public:
    MubRun();
    ~MubRun();
    MubRun(const MubRun&) = delete;
    MubRun& operator=(const MubRun&) = delete;

    // Files beside the image; names relative to the run's directory.
    void write_file(const std::string& name, const std::string& content);
    void write_bytes(const std::string& name, const std::vector<uint8_t>& bytes);
    // An Intel HEX file with one record of the bytes at addr, and an end record.
    void write_hex_record(const std::string& name, uint16_t addr, const std::vector<uint8_t>& bytes);

    // Runs mub on the base name "prog" in the run's folder, with the options given
    // before and after the name.
    RunResult run(const std::vector<std::string>& before, const std::vector<std::string>& after = {});
    // Binary image prog.bin, optional control file, options after the name.
    RunResult run_bin(const std::vector<uint8_t>& image, const std::string& control = "",
                      const std::vector<std::string>& options = {});

    const std::string& dir() const { return dir_; }

private:
    std::string dir_;
};

// Intel HEX record line (with checksum) for the bytes at addr.
std::string hex_record(uint16_t addr, const std::vector<uint8_t>& bytes, uint8_t type = 0);

// The header's date line as a fixed clock writes it.
extern const char* const fixed_date_line;

} // namespace i8048_test
