/*
 * Runs the disassembler inside the test process and hands back what it wrote. run_pelk() puts a
 * job's input files into a scratch directory, calls frame::run() there and copies the console text
 * and the listing into the result before the directory is removed. Image builds such inputs from
 * scattered bytes, either as a flat binary or as HEX records.
 */
#include "pelk_run.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include "frame/console.h"
#include "frame/context.h"
#include "z80/pelk.h"

namespace fs = std::filesystem;

namespace z80test {

// Each address is masked on its own, so data put at ffff goes on at 0000. A later put replaces
// bytes already there.
void Image::put(uint32_t addr, const std::vector<uint8_t>& data) {
    for (uint8_t b : data) bytes[addr++ & 0xFFFF] = b;
}

// Bytes at 100h and 103h give four bytes, the middle two ff. The lowest address itself is not in
// the result, so the caller must pass it on separately.
std::vector<uint8_t> Image::binary() const {
    std::vector<uint8_t> out;
    if (bytes.empty()) return out;
    uint32_t low = bytes.begin()->first, high = bytes.rbegin()->first;
    out.assign(high - low + 1, 0xFF);
    for (auto [a, b] : bytes) out[a - low] = b;
    return out;
}

std::string Image::hex() const {
    std::string out;
    auto it = bytes.begin();
    while (it != bytes.end()) {
        uint32_t start = it->first;
        std::vector<uint8_t> rec;
        // A record ends at a gap or after 16 bytes: 20 bytes in a row become records of 16 and 4.
        while (it != bytes.end() && it->first == start + rec.size() && rec.size() < 16) {
            rec.push_back(it->second);
            ++it;
        }
        unsigned sum = rec.size() + (start >> 8) + (start & 0xFF);
        char buf[16];
        std::snprintf(buf, sizeof buf, ":%02X%04X00", unsigned(rec.size()), start);
        out += buf;
        for (uint8_t b : rec) {
            std::snprintf(buf, sizeof buf, "%02X", b);
            out += buf;
            sum += b;
        }
        // The checksum brings the sum of the record's bytes to 0 modulo 256. For c9 at 0100 the
        // sum is 1 + 1 + 0 + c9 = cb, so 35 is written. The outer mask turns 100 into 00 when the
        // low byte of the sum is 0.
        std::snprintf(buf, sizeof buf, "%02X\n", (0x100 - (sum & 0xFF)) & 0xFF);
        out += buf;
    }
    return out + ":00000001FF\n";
}

ScratchDir::ScratchDir() {
    std::string tmpl = (fs::temp_directory_path() / "pelk-test-XXXXXX").string();
    // mkdtemp replaces the X characters in place, so the string must be writable and is only then
    // kept as the path.
    if (!mkdtemp(tmpl.data())) throw std::runtime_error("mkdtemp failed");
    path_ = tmpl;
}

ScratchDir::~ScratchDir() {
    // The error_code overload keeps a failed removal from throwing out of the destructor.
    std::error_code ec;
    fs::remove_all(path_, ec);
}

void write_file(const std::string& path, const std::string& data) {
    std::ofstream f(path, std::ios::binary);
    f << data;
}

// A file that cannot be opened gives "", the same as an empty one.
std::string read_file(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    std::ostringstream s;
    s << f.rdbuf();
    return s.str();
}

RunResult run_pelk(const Job& job) {
    ScratchDir dir;
    if (job.bin) write_file(dir.file(job.base + ".bin"), std::string(job.bin->begin(), job.bin->end()));
    if (job.hex) write_file(dir.file(job.base + ".hex"), *job.hex);
    if (job.ctl) write_file(dir.file(job.base + ".ctl"), *job.ctl);

    std::tm clock{};
    clock.tm_year = 101;
    clock.tm_mon = 3;
    clock.tm_mday = 7;
    clock.tm_hour = 9;
    clock.tm_min = 5;
    z80::Pelk proc;
    frame::Console console;
    RunResult r;
    frame::RunOptions options;
    // Only a pointer is stored, so clock must outlive the call of frame::run().
    options.clock = &clock;
    options.directory = dir.path();
    r.code = frame::run(proc, job.args, console, options);

    r.console = console.captured();
    std::string out = dir.file(job.base + ".z80");
    // Kept apart from the text, so that an empty listing can be told from none at all.
    r.listing_written = fs::exists(out);
    if (r.listing_written) r.listing = read_file(out);
    return r;
}

std::string find_tool(const std::string& name) {
    const char* path = std::getenv("PATH");
    if (!path) return "";
    std::stringstream dirs(path);
    std::string d;
    while (std::getline(dirs, d, ':')) {
        // An empty entry in PATH stands for the current directory. The first match in PATH order
        // wins.
        fs::path p = fs::path(d.empty() ? "." : d) / name;
        if (access(p.c_str(), X_OK) == 0) return p.string();
    }
    return "";
}

} // namespace z80test
