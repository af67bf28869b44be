// Random images and control files for property tests.
#pragma once
#include <cstdint>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "run.h"

namespace support {

struct RandomOptions {
    uint32_t space = 0x10000;           // size of the target space
    size_t max_image = 2048;            // bytes in the loaded image at most
    std::string codes = "ABCILSTW";     // control codes to use
    std::string option_letters = "dbx"; // letters the arguments may use (d, b, x, s, a)
    int max_lines = 24;                 // control lines at most
    std::string base = "prog";
    // Bytes to prefer when filling the image (opcodes of interest); empty: any byte.
    std::vector<uint8_t> favourite_bytes;
};

struct RandomCase {
    Files files; // the image (.hex or .bin) and maybe a .ctl
    std::vector<std::string> args;
    std::set<std::string> names; // label and symbol names that enter the tables
    uint32_t load_offset = 0;
};

RandomCase random_case(std::mt19937& rng, const RandomOptions& options = {});

} // namespace support
