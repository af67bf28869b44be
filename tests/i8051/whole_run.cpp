/*
 * Wraps the shared test support: each run gets a new Vak, and HEX blocks are joined in address
 * order before a single end record.
 */
#include "whole_run.h"

#include "i8051/vak.h"

RunResult run_vak(const support::Files& files, const std::vector<std::string>& args, const std::string& base) {
    i8051::Vak vak;
    const support::RunResult r = support::run_program(vak, files, args);
    return RunResult{r.exit_code, r.console, r.file(base + ".vak")};
}

std::string intel_hex(const std::map<uint16_t, std::vector<uint8_t>>& blocks) {
    std::string out;
    for (const auto& [start, bytes] : blocks) out += support::to_hex(start, bytes, false);
    return out + ":00000001FF\n";
}
