#include "whole_run.h"

#include <atomic>
#include <cstdio>
#include <fstream>
#include <iterator>

#include <unistd.h>

#include "frame/console.h"
#include "frame/context.h"
#include "i8051/vak.h"

namespace fs = std::filesystem;

TempDir::TempDir() {
    static std::atomic<int> serial{0};
    path_ = fs::temp_directory_path() /
            ("vak_test_" + std::to_string(::getpid()) + "_" + std::to_string(serial++));
    fs::remove_all(path_);
    fs::create_directories(path_);
}

TempDir::~TempDir() {
    std::error_code ec;
    fs::remove_all(path_, ec);
}

void TempDir::write(const std::string& name, const std::string& content) const {
    std::ofstream out(path_ / name, std::ios::binary);
    out << content;
}

std::string TempDir::read(const std::string& name) const {
    std::ifstream in(path_ / name, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

const std::tm& fixed_clock() {
    static const std::tm clock = [] {
        std::tm t{};
        t.tm_year = 101;
        t.tm_mon = 3;
        t.tm_mday = 7;
        t.tm_hour = 9;
        t.tm_min = 5;
        return t;
    }();
    return clock;
}

RunResult run_vak(const std::map<std::string, std::string>& files,
                  const std::vector<std::string>& args, const std::string& base) {
    TempDir dir;
    for (const auto& [name, content] : files)
        dir.write(name, content);
    frame::Console console;
    i8051::Vak vak;
    frame::RunOptions options;
    options.clock = &fixed_clock();
    options.directory = dir.path().string() + "/";
    RunResult r;
    r.exit_code = frame::run(vak, args, console, options);
    r.console = console.captured();
    if (fs::exists(dir.path() / (base + ".vak")))
        r.listing = dir.read(base + ".vak");
    return r;
}

std::string intel_hex(const std::map<uint16_t, std::vector<uint8_t>>& blocks) {
    std::string out;
    char buf[8];
    for (const auto& [start, bytes] : blocks) {
        for (size_t i = 0; i < bytes.size(); i += 16) {
            const size_t n = std::min<size_t>(16, bytes.size() - i);
            const unsigned addr = (start + i) & 0xFFFF;
            unsigned sum = static_cast<unsigned>(n) + (addr >> 8) + (addr & 0xFF);
            std::snprintf(buf, sizeof buf, ":%02X%04X00", static_cast<unsigned>(n), addr);
            out += buf;
            for (size_t k = 0; k < n; ++k) {
                std::snprintf(buf, sizeof buf, "%02X", bytes[i + k]);
                out += buf;
                sum += bytes[i + k];
            }
            std::snprintf(buf, sizeof buf, "%02X\n", (0x100 - (sum & 0xFF)) & 0xFF);
            out += buf;
        }
    }
    return out + ":00000001FF\n";
}
