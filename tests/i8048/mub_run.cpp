/*
 * Runs the disassembler in-process on files in a private temporary folder and collects its exit
 * code, console text and listing. The constructor makes the folder and the destructor removes it.
 * The write functions must place the image there before run() is called, which works on the base
 * name "prog" with a fixed clock, so that listings can be compared whole. Files stay between runs
 * of one object: a prog.ctl from an earlier run_bin also serves a later one given no control text.
 */
#include "mub_run.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include "frame/console.h"
#include "frame/context.h"
#include "i8048/mub.h"

namespace i8048_test {

const char* const fixed_date_line = ";  4/7/2001 9:05";

namespace {

std::string read_file(const std::string& path, bool& exists) {
    std::ifstream in(path, std::ios::binary);
    exists = bool(in);
    std::ostringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

} // namespace

MubRun::MubRun() {
    std::string tmpl = (std::filesystem::temp_directory_path() / "mubtest.XXXXXX").string();
    // mkdtemp writes the folder's final name over the X's, so it needs a modifiable buffer.
    if (!mkdtemp(tmpl.data())) throw std::runtime_error("mkdtemp failed");
    dir_ = tmpl;
}

MubRun::~MubRun() {
    std::error_code ec;
    // The overload with an error code keeps a failed removal from throwing out of the destructor.
    std::filesystem::remove_all(dir_, ec);
}

void MubRun::write_file(const std::string& name, const std::string& content) {
    std::ofstream out(dir_ + "/" + name, std::ios::binary);
    out << content;
}

void MubRun::write_bytes(const std::string& name, const std::vector<uint8_t>& bytes) {
    write_file(name, std::string(bytes.begin(), bytes.end()));
}

std::string hex_record(uint16_t addr, const std::vector<uint8_t>& bytes, uint8_t type) {
    std::string line = ":";
    unsigned sum = 0;
    auto put = [&](unsigned b) {
        char buf[4];
        std::snprintf(buf, sizeof buf, "%02X", b & 0xFF);
        line += buf;
        sum += b;
    };
    put(unsigned(bytes.size()));
    put(addr >> 8);
    put(addr & 0xFF);
    put(type);
    for (uint8_t b : bytes) put(b);
    // The checksum brings the sum of all bytes to 0 modulo 256: for the single byte 27h at address
    // 0, 01h + 27h = 28h, so D8h is written.
    put(unsigned(-int(sum)) & 0xFF);
    return line + "\n";
}

void MubRun::write_hex_record(const std::string& name, uint16_t addr, const std::vector<uint8_t>& bytes) {
    write_file(name, hex_record(addr, bytes) + ":00000001FF\n");
}

RunResult MubRun::run(const std::vector<std::string>& before, const std::vector<std::string>& after) {
    // The name is given relative to the run's folder: an absolute path would begin
    // with "/", which marks an option.
    std::vector<std::string> args = before;
    args.push_back("prog");
    args.insert(args.end(), after.begin(), after.end());

    std::tm clock{};
    clock.tm_year = 2001 - 1900;
    // Months count from 0, so 3 is the 4 in fixed_date_line.
    clock.tm_mon = 3;
    clock.tm_mday = 7;
    clock.tm_hour = 9;
    clock.tm_min = 5;
    frame::RunOptions options;
    options.clock = &clock;
    options.directory = dir_;

    i8048::Mub proc;
    frame::Console console;
    RunResult r;
    // A listing left by an earlier run would otherwise make listing_exists true for a run that
    // wrote none.
    std::remove((dir_ + "/prog.mub").c_str());
    r.exit_code = frame::run(proc, args, console, options);
    r.console = console.captured();
    r.listing = read_file(dir_ + "/prog.mub", r.listing_exists);
    return r;
}

RunResult MubRun::run_bin(const std::vector<uint8_t>& image, const std::string& control,
                          const std::vector<std::string>& options) {
    write_bytes("prog.bin", image);
    if (!control.empty()) write_file("prog.ctl", control);
    return run({}, options);
}

} // namespace i8048_test
