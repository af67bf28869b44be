#include "pasmo_support.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <stdexcept>
#include <vector>

#include <stdlib.h>

namespace pasmo_support {

namespace fs = std::filesystem;

namespace {

std::string read_text(const fs::path& path) {
    std::ifstream f(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(f)), {});
}

std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

// A folder of its own for one assembly, removed at the end of its scope.
class Scratch {
public:
    Scratch() {
        std::string tmpl = (fs::temp_directory_path() / "pasmo-XXXXXX").string();
        if (!::mkdtemp(tmpl.data())) throw std::runtime_error("cannot create a temporary folder");
        path_ = tmpl;
    }
    ~Scratch() {
        std::error_code ec;
        fs::remove_all(path_, ec);
    }
    Scratch(const Scratch&) = delete;
    Scratch& operator=(const Scratch&) = delete;
    std::string file(const std::string& name) const { return (path_ / name).string(); }

private:
    fs::path path_;
};

} // namespace

uint32_t listing_number(std::string text) {
    if (!text.empty() && (text.back() == 'h' || text.back() == 'H')) {
        text.pop_back();
        return static_cast<uint32_t>(std::stoul(text, nullptr, 16));
    }
    return static_cast<uint32_t>(std::stoul(text, nullptr, 10));
}

Assembled assemble(const std::string& pasmo, const std::string& listing) {
    Assembled result;
    Scratch dir;
    std::string source;
    std::vector<uint32_t> origins;
    int marks = 0;
    for (const std::string& line : lines_of(listing)) {
        bool org = line.rfind("\torg\t", 0) == 0;
        if (org || line == "\tend") source += "pelk_rt_" + std::to_string(marks++) + "\tequ\t$\n";
        if (org) origins.push_back(listing_number(line.substr(5)));
        source += line + "\n";
    }
    std::ofstream(dir.file("in.asm"), std::ios::binary) << source;
    std::string cmd = pasmo + " --err --hex " + dir.file("in.asm") + " " + dir.file("out.hex") + " " +
                      dir.file("out.sym") + " > " + dir.file("msg.txt") + " 2>&1";
    result.ok = std::system(cmd.c_str()) == 0;
    result.messages = read_text(dir.file("msg.txt"));
    if (!result.ok) {
        // Show the line pasmo names.
        unsigned n = 0;
        size_t at = result.messages.find("ERROR on line ");
        if (at != std::string::npos && std::sscanf(result.messages.c_str() + at, "ERROR on line %u", &n) == 1) {
            std::vector<std::string> lines = lines_of(source);
            if (n >= 1 && n <= lines.size()) result.messages += "line " + std::to_string(n) + ": " + lines[n - 1];
        }
        return result;
    }

    std::istringstream hex(read_text(dir.file("out.hex")));
    for (std::string rec; std::getline(hex, rec);) {
        if (rec.size() < 11 || rec[0] != ':') continue;
        unsigned count = std::stoul(rec.substr(1, 2), nullptr, 16);
        uint32_t addr = std::stoul(rec.substr(3, 4), nullptr, 16);
        if (rec.substr(7, 2) != "00") continue;
        for (unsigned k = 0; k < count; ++k)
            result.bytes[(addr + k) & 0xFFFF] = static_cast<uint8_t>(std::stoul(rec.substr(9 + 2 * k, 2), nullptr, 16));
    }
    std::map<int, uint32_t> mark_value;
    std::istringstream sym(read_text(dir.file("out.sym")));
    for (std::string line; std::getline(sym, line);) {
        std::istringstream fields(line);
        std::string name, equ, value;
        fields >> name >> equ >> value;
        if (name.rfind("PELK_RT_", 0) != 0 && name.rfind("pelk_rt_", 0) != 0) continue;
        mark_value[std::stoi(name.substr(8))] = listing_number(value);
    }
    // Mark k + 1 stands just before the org line after segment k, or before end.
    for (size_t k = 0; k < origins.size(); ++k) {
        uint32_t end = mark_value.at(static_cast<int>(k + 1));
        for (uint32_t a = origins[k]; a < end; ++a)
            if (!result.defined.insert(a & 0xFFFF).second && result.overlap.empty()) result.overlap = std::to_string(a);
    }
    return result;
}

std::string round_trip_faults(const std::string& pasmo, const std::string& listing,
                              const std::map<uint32_t, uint8_t>& loaded) {
    Assembled a = assemble(pasmo, listing);
    if (!a.ok) return "pasmo failed:\n" + a.messages;
    std::ostringstream bad;
    int faults = 0;
    if (!a.overlap.empty()) bad << "defined twice: " << a.overlap << "\n", ++faults;
    for (uint32_t addr : a.defined) {
        auto in = loaded.find(addr);
        uint8_t want = in == loaded.end() ? 0xFF : in->second;
        auto got = a.bytes.find(addr);
        if (got == a.bytes.end()) {
            if (faults++ < 20) bad << std::hex << "at " << addr << ": no byte from pasmo\n";
        } else if (got->second != want && faults++ < 20) {
            bad << std::hex << "at " << addr << ": pasmo " << unsigned(got->second) << ", image " << unsigned(want)
                << "\n";
        }
    }
    for (auto [addr, byte] : loaded) {
        if (a.defined.count(addr) || byte == 0x00 || byte == 0xFF) continue;
        if (faults++ < 20)
            bad << std::hex << "at " << addr << ": byte " << unsigned(byte) << " missing from the listing\n";
    }
    return bad.str();
}

} // namespace pasmo_support
