/*
 * Runs a disassembler inside the test process and hands back all it produced. run_program writes
 * the inputs into a TempDir, points the frame at that folder and a given clock, then reads console
 * and files back before the folder goes away. The other functions prepare inputs, such as Intel
 * HEX text, or take results apart.
 */
#include "run.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <stdexcept>

#include "frame/console.h"
#include "frame/context.h"
#include "frame/text.h"

namespace support {

namespace fs = std::filesystem;

std::string RunResult::file(const std::string& name) const {
    auto it = files.find(name);
    return it == files.end() ? std::string() : it->second;
}

std::vector<std::string> split_lines(const std::string& text) {
    std::vector<std::string> lines;
    size_t start = 0;
    for (;;) {
        size_t nl = text.find('\n', start);
        if (nl == std::string::npos) {
            lines.push_back(text.substr(start));
            return lines;
        }
        lines.push_back(text.substr(start, nl - start));
        start = nl + 1;
    }
}

std::tm fixed_clock() {
    std::tm t{};
    t.tm_year = 2001 - 1900;
    // Months count from 0 in std::tm, so 3 is April.
    t.tm_mon = 3;
    t.tm_mday = 7;
    t.tm_hour = 9;
    t.tm_min = 5;
    return t;
}

bool read_file(const std::string& path, std::string& contents) {
    std::FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) return false;
    contents.clear();
    char buf[1 << 15];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) contents.append(buf, n);
    // fread returns 0 both at the end and on an error; ferror tells them apart. On an error
    // contents keeps the part already read.
    bool ok = !std::ferror(f);
    std::fclose(f);
    return ok;
}

TempDir::TempDir() {
    std::string tmpl = (fs::temp_directory_path() / "romtools-XXXXXX").string();
    // mkdtemp replaces the X's in place, so tmpl holds the real folder name afterwards.
    if (!mkdtemp(tmpl.data())) throw std::runtime_error("cannot create a temporary folder");
    path_ = tmpl;
}

TempDir::~TempDir() {
    // With an error code remove_all reports a failed removal there instead of throwing
    // filesystem_error out of the destructor.
    std::error_code ec;
    fs::remove_all(path_, ec);
}

void TempDir::write(const std::string& name, const std::string& contents) const {
    std::FILE* f = std::fopen((path_ + "/" + name).c_str(), "wb");
    if (!f) throw std::runtime_error("cannot write " + name);
    std::fwrite(contents.data(), 1, contents.size(), f);
    std::fclose(f);
}

Files TempDir::read_all() const {
    Files files;
    for (const auto& entry : fs::directory_iterator(path_)) {
        // Subfolders and their contents are left out.
        if (!entry.is_regular_file()) continue;
        std::string contents;
        if (read_file(entry.path().string(), contents)) files[entry.path().filename().string()] = contents;
    }
    return files;
}

RunResult run_program(frame::Processor& proc, const Files& inputs, const std::vector<std::string>& args,
                      const std::tm& clock) {
    TempDir dir;
    for (const auto& [name, contents] : inputs) dir.write(name, contents);
    frame::Console console;
    frame::RunOptions options;
    // The options hold a pointer, so the clock has to live until frame::run returns.
    options.clock = &clock;
    options.directory = dir.path();
    RunResult result;
    result.exit_code = frame::run(proc, args, console, options);
    result.console = console.captured();
    // Must come before the return, which destroys dir and its files.
    result.files = dir.read_all();
    return result;
}

RunResult run_program(const ProcessorFactory& factory, const Files& inputs, const std::vector<std::string>& args,
                      const std::tm& clock) {
    std::unique_ptr<frame::Processor> proc = factory();
    return run_program(*proc, inputs, args, clock);
}

std::string to_hex(uint32_t address, const std::vector<uint8_t>& bytes, bool end_record) {
    std::string out;
    for (size_t at = 0; at < bytes.size(); at += 16) {
        size_t n = std::min<size_t>(16, bytes.size() - at);
        // The start address of each record wraps at 64K: the record after FFF0 starts at 0000.
        uint32_t a = (address + at) & 0xFFFF;
        unsigned sum = static_cast<unsigned>(n) + (a >> 8) + (a & 0xFF);
        out += frame::strprintf(":%02X%04X00", static_cast<unsigned>(n), a);
        for (size_t k = 0; k < n; ++k) {
            out += frame::strprintf("%02X", bytes[at + k]);
            sum += bytes[at + k];
        }
        // The checksum brings the sum of all record bytes to 0 modulo 256. Bytes 02 10 at 0100 add
        // up to 15 hex with count and address, giving EB. The outer mask turns 100 hex into 00
        // when the sum is already 0.
        out += frame::strprintf("%02X\n", (0x100 - (sum & 0xFF)) & 0xFF);
    }
    if (end_record) out += ":00000001FF\n";
    return out;
}

std::string to_hex(uint32_t address, const std::string& bytes, bool end_record) {
    return to_hex(address, std::vector<uint8_t>(bytes.begin(), bytes.end()), end_record);
}

} // namespace support
