/*
 * Runs a listing through the external pasmo assembler and compares what comes out with the image
 * it was made from. assemble() numbers the segment ends with extra symbols, then reads the HEX
 * output for the bytes and the symbol file for the addresses covered. round_trip_faults() builds
 * on that result and turns each difference into a line of text. wrapping_branches() works on the
 * listing's text alone, so it can be asked before pasmo is started.
 */
#include "pasmo_support.h"

#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <vector>

#include "pelk_run.h"

namespace z80test {

// The suffix alone picks the base: "0c000h" loses its h and gives 49152, while "100" is read as
// decimal. Text without leading digits makes std::stoul throw.
uint32_t listing_number(std::string text) {
    if (!text.empty() && (text.back() == 'h' || text.back() == 'H')) {
        text.pop_back();
        return static_cast<uint32_t>(std::stoul(text, nullptr, 16));
    }
    return static_cast<uint32_t>(std::stoul(text, nullptr, 10));
}

Assembled assemble(const std::string& pasmo, const std::string& listing) {
    Assembled result;
    ScratchDir dir;
    std::string source;
    std::vector<uint32_t> origins;
    int marks = 0;
    for (const std::string& line : split_lines(listing)) {
        bool org = line.rfind("\torg\t", 0) == 0;
        // Marks are numbered in line order, so org line k gets mark k and the end line the last
        // one. Standing before the org, $ still has the address where the previous segment
        // stopped.
        if (org || line == "\tend") source += "pelk_rt_" + std::to_string(marks++) + "\tequ\t$\n";
        if (org) origins.push_back(listing_number(line.substr(5)));
        source += line + "\n";
    }
    write_file(dir.file("in.asm"), source);
    // pasmo does not end when its output reaches 0ffffh: a minute is plenty.
    std::string cmd = "timeout 60 " + pasmo + " --err --hex " + dir.file("in.asm") + " " + dir.file("out.hex") + " " +
                      dir.file("out.sym") + " > " + dir.file("msg.txt") + " 2>&1";
    // A run cut off by timeout also exits with a non-zero status, so it counts as a failed
    // assembly.
    result.ok = std::system(cmd.c_str()) == 0;
    result.messages = read_file(dir.file("msg.txt"));
    if (!result.ok) {
        // Show the line pasmo names.
        unsigned n = 0;
        size_t at = result.messages.find("ERROR on line ");
        if (at != std::string::npos && std::sscanf(result.messages.c_str() + at, "ERROR on line %u", &n) == 1) {
            // pasmo counts the lines of the file it was given, marks included, so its number is
            // looked up in source and not in listing.
            std::vector<std::string> lines = split_lines(source);
            if (n >= 1 && n <= lines.size()) result.messages += "line " + std::to_string(n) + ": " + lines[n - 1];
        }
        return result;
    }

    std::istringstream hex(read_file(dir.file("out.hex")));
    for (std::string rec; std::getline(hex, rec);) {
        // The shortest record has 11 characters: the colon, two for the count, four for the
        // address, two for the type and two for the checksum.
        if (rec.size() < 11 || rec[0] != ':') continue;
        unsigned count = std::stoul(rec.substr(1, 2), nullptr, 16);
        uint32_t addr = std::stoul(rec.substr(3, 4), nullptr, 16);
        if (rec.substr(7, 2) != "00") continue;
        for (unsigned k = 0; k < count; ++k)
            result.bytes[(addr + k) & 0xFFFF] = static_cast<uint8_t>(std::stoul(rec.substr(9 + 2 * k, 2), nullptr, 16));
    }
    std::map<int, uint32_t> mark_value;
    std::istringstream sym(read_file(dir.file("out.sym")));
    for (std::string line; std::getline(sym, line);) {
        std::istringstream fields(line);
        std::string name, equ, value;
        fields >> name >> equ >> value;
        // Symbols are accepted in either case; both prefixes are 8 characters long, so substr(8)
        // leaves the mark number.
        if (name.rfind("PELK_RT_", 0) != 0 && name.rfind("pelk_rt_", 0) != 0) continue;
        mark_value[std::stoi(name.substr(8))] = listing_number(value);
    }
    // Mark k + 1 stands just before the org line after segment k, or before end.
    for (size_t k = 0; k < origins.size(); ++k) {
        // Throws std::out_of_range when the mark is absent, as for a listing without an end line.
        // The end is exclusive: origin 100h with a mark of 105h covers 100h to 104h.
        uint32_t end = mark_value.at(static_cast<int>(k + 1));
        for (uint32_t a = origins[k]; a < end; ++a)
            if (!result.defined.insert(a & 0xFFFF).second && result.overlap.empty()) result.overlap = std::to_string(a);
    }
    return result;
}

std::vector<std::string> wrapping_branches(const std::string& listing_with_comments) {
    std::vector<std::string> found;
    for (const std::string& line : split_lines(listing_with_comments)) {
        if (line.find("\tjr\t") == std::string::npos && line.find("\tdjnz\t") == std::string::npos) continue;
        size_t c = line.find("; ");
        if (c == std::string::npos) continue;
        unsigned addr = 0, op = 0, disp = 0;
        if (std::sscanf(line.c_str() + c, "; %x %x %x", &addr, &op, &disp) != 3) continue;
        // The displacement is signed and counts from the byte after the two-byte branch. At fff0 a
        // displacement of 7f gives 10071, past the top; at 0000 one of 80 gives -126, which the
        // signed type keeps below zero.
        long target = long(addr) + 2 + static_cast<int8_t>(disp);
        if (target < 0 || target > 0xFFFF) found.push_back(line);
    }
    return found;
}

std::string round_trip_faults(const std::string& pasmo, const std::string& listing,
                              const std::map<uint32_t, uint8_t>& loaded) {
    const Assembled a = assemble(pasmo, listing);
    if (!a.ok) return "pasmo: " + a.messages;
    if (!a.overlap.empty()) return "defined twice: " + a.overlap;
    std::string faults;
    char buf[96];
    int shown = 0;
    for (uint32_t addr : a.defined) {
        auto in = loaded.find(addr);
        const uint8_t expect = in == loaded.end() ? 0xFF : in->second;
        auto got = a.bytes.find(addr);
        if (got == a.bytes.end()) {
            std::snprintf(buf, sizeof buf, "no byte at %04x\n", addr);
        } else if (got->second != expect) {
            std::snprintf(buf, sizeof buf, "at %04x: %02x for %02x\n", addr, got->second, expect);
        } else {
            continue;
        }
        // Both loops share this count, so at most ten faults are written in all.
        if (shown++ < 10) faults += buf;
    }
    for (auto [addr, byte] : loaded) {
        if (a.defined.count(addr) || byte == 0x00 || byte == 0xFF) continue;
        std::snprintf(buf, sizeof buf, "dropped %04x\n", addr);
        if (shown++ < 10) faults += buf;
    }
    return faults;
}

} // namespace z80test
