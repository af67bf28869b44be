// romtrace over a fuzzed image and control file. The input is one byte that
// picks the processor (bits 0-2: 8051, 8052, z80, 8048, 8041) and the loader
// (bit 3: Intel HEX instead of binary; bit 4: a load offset follows in two
// bytes, high first), one byte giving the image length in units of 16 bytes,
// the image, and then the control file.
//
// A run must end with 0 or 2. After 0 the control file must begin with the
// user's lines as they were, followed by the marker; a second run must give the
// same file; and, for every eighth input, the disassembler must write every
// traced instruction where it starts when it reads that file.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <ctime>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "frame/console.h"
#include "frame/context.h"
#include "i8048/mub.h"
#include "i8051/vak.h"
#include "support.h"
#include "trace/romtrace.h"
#include "z80/pelk.h"

namespace {

const char* const kCpus[] = {"8051", "8052", "z80", "8048", "8041"};

uint32_t hash_of(const uint8_t* data, std::size_t size) {
    uint32_t h = 2166136261u; // FNV-1a
    for (std::size_t i = 0; i < size; ++i) h = (h ^ data[i]) * 16777619u;
    return h;
}

// The user's part of a control file: the lines before the marker, as they stand.
std::string user_part(std::string_view text) {
    std::string kept;
    std::size_t at = 0;
    while (at < text.size()) {
        std::size_t nl = text.find('\n', at);
        std::size_t stop = nl == std::string_view::npos ? text.size() : nl + 1;
        std::string_view line = text.substr(at, stop - at);
        std::string_view bare = line;
        if (!bare.empty() && bare.back() == '\n') bare.remove_suffix(1);
        if (!bare.empty() && bare.back() == '\r') bare.remove_suffix(1);
        if (bare == romtrace::kMarker) break;
        kept.append(line);
        at = stop;
    }
    return kept;
}

// Addresses where a -d listing writes an instruction.
std::set<uint32_t> instruction_addresses(const std::string& listing) {
    static const std::set<std::string> data = {"db", "dw", "org", "end", "equ"};
    std::set<uint32_t> found;
    std::size_t at = 0;
    while (at < listing.size()) {
        std::size_t nl = listing.find('\n', at);
        if (nl == std::string::npos) nl = listing.size();
        const std::string line = listing.substr(at, nl - at);
        at = nl + 1;
        if (line.empty() || line[0] == ';') continue;
        const std::size_t tab = line.find('\t');
        if (tab == std::string::npos) continue;
        const std::size_t end = line.find('\t', tab + 1);
        if (data.count(line.substr(tab + 1, end == std::string::npos ? std::string::npos : end - tab - 1))) continue;
        const std::size_t c = line.find("; ", tab);
        unsigned addr = 0;
        if (c != std::string::npos && std::sscanf(line.c_str() + c, "; %4x", &addr) == 1) found.insert(addr);
    }
    return found;
}

void check_listing(unsigned cpu, const std::vector<std::string>& romtrace_args, const romtrace::Inspection& seen) {
    std::vector<std::string> args = {"p", "d"};
    for (std::size_t k = 0; k + 1 < romtrace_args.size(); ++k) {
        if (romtrace_args[k] == "-h") args.push_back("h");
        if (romtrace_args[k] == "-b") args.push_back("b");
        if (romtrace_args[k] == "-x") args.push_back("x" + romtrace_args[k + 1]);
    }
    if (cpu == 4) args.push_back("1");
    i8051::Vak vak;
    z80::Pelk pelk;
    i8048::Mub mub;
    frame::Processor* proc = &vak;
    if (cpu == 2) proc = &pelk;
    if (cpu > 2) proc = &mub;
    static const std::tm clock{};
    frame::Console console;
    frame::RunOptions options;
    options.clock = &clock;
    options.directory = fuzz::scratch_dir();
    if (frame::run(*proc, args, console, options) != 0) fuzz::fail("the disassembler refuses the traced file");
    const std::string listing = fuzz::read_file(fuzz::scratch_dir() + (cpu < 2    ? "/p.vak"
                                                                       : cpu == 2 ? "/p.z80"
                                                                                  : "/p.mub"));
    const std::set<uint32_t> written = instruction_addresses(listing);
    for (uint32_t a = 0; a < seen.result.roles.size(); ++a) {
        const frame::ByteRole r = seen.result.roles[a];
        if ((r == frame::ByteRole::CodeStart || r == frame::ByteRole::RoutineStart) && !written.count(a))
            fuzz::fail("a traced instruction is not written where it starts");
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    static const std::string dir = fuzz::scratch_dir();
    if (size < 2) return 0;
    const unsigned cpu = data[0] % 8 < 5 ? data[0] % 8 : 0;
    const bool hex = data[0] & 0x08;
    std::size_t at = 1;
    std::vector<std::string> args = {"-m", kCpus[cpu], hex ? "-h" : "-b"};
    if ((data[0] & 0x10) && cpu < 3 && size >= 3) {
        char offset[8];
        std::snprintf(offset, sizeof offset, "%x", (data[1] << 8) | data[2]);
        args.insert(args.end(), {"-x", offset});
        at = 3;
    }
    if (at >= size) return 0;
    const std::size_t image_size = std::min<std::size_t>(16u * data[at], size - at - 1);
    ++at;
    const std::string_view rest(reinterpret_cast<const char*>(data) + at, size - at);
    const std::string_view control = rest.substr(image_size);
    fuzz::remove_file(dir + "/p.bin");
    fuzz::remove_file(dir + "/p.hex");
    fuzz::write_file(dir + (hex ? "/p.hex" : "/p.bin"), rest.substr(0, image_size));
    fuzz::write_file(dir + "/p.ctl", control);
    args.push_back("p");

    romtrace::Output out;
    romtrace::Inspection seen;
    const int code = romtrace::run(args, out, dir, &seen);
    if (code == 2) return 0;
    if (code != 0) fuzz::fail("exit code", out.err);
    const std::string written = fuzz::read_file(dir + "/p.ctl");
    const std::string user = user_part(control);
    if (written.compare(0, user.size(), user) != 0) fuzz::fail("the user's lines are not kept");
    if (written.find(romtrace::kMarker, user.size()) == std::string::npos) fuzz::fail("no marker");

    romtrace::Output again;
    if (romtrace::run(args, again, dir) != 0 || fuzz::read_file(dir + "/p.ctl") != written)
        fuzz::fail("a second run gives another file");
    if (hash_of(data, size) % 8 == 0) check_listing(cpu, args, seen);
    return 0;
}
