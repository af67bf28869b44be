// Random images and control files for property tests.
#pragma once
#include <cstdint>
#include <map>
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
    // Sequences the processor writes as data or does not define: prefix pairs such
    // as ED 00, undefined opcodes. They lead "pockets" that the image holds often:
    // maybe a short data range, a lead (one of these, or 00 or ff), a short data
    // range, a run of 00 or ff that is dropped or cut, another short data range.
    // Each range gets a B or T line of its own when codes holds B or T.
    std::vector<std::vector<uint8_t>> undefined;
};

struct RandomCase {
    Files files; // the image (.hex or .bin) and maybe a .ctl
    std::vector<std::string> args;
    std::set<std::string> names; // label and symbol names that enter the tables
    uint32_t load_offset = 0;
    std::map<uint32_t, uint8_t> loaded; // address -> byte, as the loader stores them
    std::set<uint32_t> ignored;         // addresses that I lines name
};

RandomCase random_case(std::mt19937& rng, const RandomOptions& options = {});

} // namespace support
