// Whole vak runs in-process (on the shared test support).
#pragma once
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "support/run.h"

struct RunResult {
    int exit_code = -1;
    std::string console;
    std::string listing; // the .vak file, empty when none was written
};

// Runs vak with the arguments in a fresh folder holding the files; the listing
// read back is base + ".vak". The header's clock is 4/7/2001 9:05.
RunResult run_vak(const support::Files& files, const std::vector<std::string>& args, const std::string& base = "prog");

// Intel HEX text of blocks of bytes, with one end record.
std::string intel_hex(const std::map<uint16_t, std::vector<uint8_t>>& blocks);
