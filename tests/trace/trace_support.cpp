/*
 * Runs the trace engine and the romtrace tool for the tests and checks that a listing gives back
 * the image it came from. An engine test gets a Traced that owns processor, console, context and
 * result together. A tool test runs romtrace in a temporary folder, and the files, loaded bytes
 * and code starts of that ToolRun feed round_trip_faults. That function disassembles the files
 * twice, plain for the assembler and with addresses for reading, and collects the differences as
 * text. An empty text means nothing was found wrong, which includes images that were not
 * assembled.
 */
#include "trace_support.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <set>

#include "frame/passes.h"
#include "i8048/mub.h"
#include "i8051/vak.h"
#include "mub_assembler.h"
#include "tests/i8051/as31_support.h"
#include "tests/z80/pasmo_support.h"
#include "tests/z80/pelk_run.h"
#include "trace/romtrace.h"
#include "z80/pelk.h"

namespace tracetest {

const char* cpu_option(Cpu cpu) {
    switch (cpu) {
    case Cpu::I8051: return "8051";
    case Cpu::I8052: return "8052";
    case Cpu::Z80: return "z80";
    case Cpu::I8048: return "8048";
    case Cpu::I8041: return "8041";
    }
    return "";
}

// Must match the extension the disassembler gives its output, since round_trip_faults looks the
// listing up as base name plus this.
const char* listing_extension(Cpu cpu) {
    switch (cpu) {
    case Cpu::Z80: return ".z80";
    case Cpu::I8048:
    case Cpu::I8041: return ".mub";
    default: return ".vak";
    }
}

namespace {

// The 8052 shares the class of the 8051 and the 8041 that of the 8048. The object alone does not
// tell them apart, so callers pass the difference on, as option 1 for the 8041 or as the variant
// of the trace request.
std::unique_ptr<frame::Processor> make(Cpu cpu) {
    switch (cpu) {
    case Cpu::Z80: return std::make_unique<z80::Pelk>();
    case Cpu::I8048:
    case Cpu::I8041: return std::make_unique<i8048::Mub>();
    default: return std::make_unique<i8051::Vak>();
    }
}

} // namespace

// Captures cpu by value, so the factory may outlive this call; each use makes a fresh processor.
// It does not select 8041 mode, which the caller's arguments must do.
support::ProcessorFactory factory(Cpu cpu) {
    return [cpu] { return make(cpu); };
}

bool Traced::code_at(uint32_t addr) const {
    const frame::ByteRole r = role(addr);
    return r == frame::ByteRole::CodeStart || r == frame::ByteRole::RoutineStart;
}

// Both ends are included, and from greater than to gives true. An address outside the roles throws
// through at() instead of counting as not code.
bool Traced::is_code(uint32_t from, uint32_t to) const {
    for (uint32_t a = from; a <= to; ++a) {
        const frame::ByteRole r = role(a);
        if (r != frame::ByteRole::CodeStart && r != frame::ByteRole::CodeBody && r != frame::ByteRole::RoutineStart &&
            r != frame::ByteRole::RoutineBody)
            return false;
    }
    return true;
}

bool Traced::has_line(const std::string& line) const {
    return std::find(result.lines.begin(), result.lines.end(), line) != result.lines.end();
}

std::string Traced::lines() const {
    std::string text;
    for (const std::string& line : result.lines) text += line + "\n";
    return text;
}

std::unique_ptr<Traced> trace_bytes(Cpu cpu, uint32_t at, const std::vector<uint8_t>& bytes, const std::string& control,
                                    const std::vector<frame::TraceRequest::Entry>& entries) {
    // The context is built on the processor and console of the same object; on the heap their
    // addresses stay put when the result is handed to the caller.
    auto t = std::make_unique<Traced>();
    t->proc = make(cpu);
    t->ctx = std::make_unique<frame::RunContext>(*t->proc, t->console);
    frame::RunContext& ctx = *t->ctx;
    t->proc->reset(ctx);
    // Comes after reset, so the option is applied to the state reset leaves.
    if (cpu == Cpu::I8041) t->proc->option(ctx, '1');
    ctx.images.clear();
    ctx.images.load(at, reinterpret_cast<const char*>(bytes.data()), bytes.size());
    // A processor with a loaded range covers just the bytes given: 3 bytes at 0100h set 0100h to
    // 0102h. Otherwise the range starts at 0 and ends with the last address of the image store.
    if (ctx.desc.loaded_range) {
        ctx.load_offset = static_cast<uint16_t>(at);
        ctx.highest_address = static_cast<uint16_t>(at + bytes.size() - 1);
    } else {
        ctx.load_offset = 0;
        ctx.highest_address = static_cast<uint16_t>(ctx.images.size() - 1);
    }
    frame::TraceRequest request;
    request.loaded = frame::loaded_map(ctx);
    request.entries = entries;
    if (cpu == Cpu::I8052 || cpu == Cpu::I8041) request.variant = cpu_option(cpu);
    // The user's lines must be in the context before the trace runs, as the trace gets them from
    // there.
    if (!control.empty()) frame::read_control_text(ctx, control);
    t->result = frame::trace(ctx, request);
    return t;
}

ToolRun run_romtrace(const support::Files& inputs, const std::vector<std::string>& args) {
    support::TempDir dir;
    for (const auto& [name, contents] : inputs) dir.write(name, contents);
    romtrace::Output output;
    romtrace::Inspection seen;
    ToolRun r;
    r.code = romtrace::run(args, output, dir.path(), &seen);
    r.out = output.out;
    r.err = output.err;
    // Read back before dir goes out of scope at the end of the function.
    r.files = dir.read_all();
    r.result = seen.result;
    // Addresses that were not loaded get no entry, so count() on the map tells a loaded 00 from a
    // gap.
    for (uint32_t a = 0; a < seen.loaded.size(); ++a)
        if (seen.loaded[a]) r.loaded[a] = seen.bytes[a];
    for (uint32_t a = 0; a < r.result.roles.size(); ++a)
        if (r.result.roles[a] == frame::ByteRole::CodeStart || r.result.roles[a] == frame::ByteRole::RoutineStart)
            r.code_starts.push_back(a);
    return r;
}

Loaded binary_image(uint32_t at, const std::string& bytes) {
    Loaded image;
    // Addresses wrap at 64K: with at = fff0h, the byte at index 10h lands at 0000.
    for (size_t k = 0; k < bytes.size(); ++k) image[(at + k) & 0xFFFF] = static_cast<uint8_t>(bytes[k]);
    return image;
}

// Any value of CI counts, even an empty one.
bool tools_required() { return std::getenv("CI") != nullptr; }

std::vector<uint32_t> instruction_addresses(const std::string& listing) {
    static const std::set<std::string> data = {"db", "dw", "defb", "defw", "org", "end", "equ", "ascii"};
    std::vector<uint32_t> found;
    for (const std::string& line : support::split_lines(listing)) {
        if (line.empty() || line[0] == ';') continue;
        const size_t tab = line.find('\t');
        if (tab == std::string::npos) continue;
        const size_t end = line.find('\t', tab + 1);
        // The operation is the text between the first and second tab, or up to the line's end when
        // there is no second tab. A label before the first tab is thus ignored.
        const std::string op = line.substr(tab + 1, end == std::string::npos ? std::string::npos : end - tab - 1);
        if (data.count(op)) continue;
        // The address is read from the comment, so a listing written without the d option yields
        // no addresses.
        const size_t c = line.find("; ", tab);
        unsigned addr = 0;
        if (c == std::string::npos || std::sscanf(line.c_str() + c, "; %4x", &addr) != 1) continue;
        found.push_back(addr);
    }
    return found;
}

namespace {

// A relative branch of a -d vak listing whose target wraps past 0ffffh or 0:
// as31 refuses it.
bool wrapping_8051_branch(const std::string& commented_listing) {
    static const std::set<std::string> relative = {"sjmp", "jc",  "jnc", "jz",   "jnz",
                                                   "jb",   "jnb", "jbc", "djnz", "cjne"};
    for (const std::string& line : support::split_lines(commented_listing)) {
        const size_t tab = line.find('\t');
        if (tab == std::string::npos) continue;
        const size_t end = line.find('\t', tab + 1);
        if (!relative.count(line.substr(tab + 1, end == std::string::npos ? std::string::npos : end - tab - 1)))
            continue;
        const size_t c = line.rfind("; ");
        unsigned addr = 0, b[3] = {0, 0, 0};
        const int n =
            c == std::string::npos ? 0 : std::sscanf(line.c_str() + c, "; %x %x %x %x", &addr, &b[0], &b[1], &b[2]);
        if (n < 3) continue;
        // n counts the address and the bytes read, so n - 1 is the instruction's length and b[n -
        // 2] its last byte, the signed distance from the next instruction. For "; 0000  80 fd", n
        // is 3 and the target 0 + 2 - 3 = -1, which wraps.
        const long target = long(addr) + (n - 1) + static_cast<int8_t>(b[n - 2]);
        if (target < 0 || target > 0xFFFF) return true;
    }
    return false;
}

} // namespace

std::string round_trip_faults(Cpu cpu, const support::Files& files, const std::vector<std::string>& args,
                              const Loaded& loaded, const std::vector<uint32_t>& code_starts, bool* assembled) {
    // Cleared first and set only after the switch, so each early return below reports that nothing
    // was assembled.
    if (assembled) *assembled = false;
    const std::string base = args.empty() ? "prog" : args[0];
    const std::string listing_name = base + listing_extension(cpu);
    std::vector<std::string> run_args = args;
    if (cpu == Cpu::I8041) run_args.push_back("1");
    support::RunResult plain = support::run_program(factory(cpu), files, run_args);
    if (plain.exit_code != 0) return "disassembler exit code " + std::to_string(plain.exit_code) + "\n" + plain.console;
    std::vector<std::string> commented_args = run_args;
    commented_args.push_back("d");
    support::RunResult commented = support::run_program(factory(cpu), files, commented_args);
    const std::string listing = plain.file(listing_name);

    std::string faults;
    if (!code_starts.empty()) {
        const std::vector<uint32_t> written = instruction_addresses(commented.file(listing_name));
        const std::set<uint32_t> at(written.begin(), written.end());
        int shown = 0;
        // The count rises only for missing addresses, and output stops after ten; the text is
        // still non-empty whenever one is missing.
        for (uint32_t a : code_starts)
            if (!at.count(a) && shown++ < 10) {
                char buf[64];
                std::snprintf(buf, sizeof buf, "no instruction written at %04x\n", a);
                faults += buf;
            }
    }

    // as31 and pasmo do not take code that reaches 0ffffh (as31 stops with "Location
    // counter has exceeded 16-bits", pasmo writes no bytes or does not end).
    const bool top = loaded.count(0xFFFF) && cpu != Cpu::I8048 && cpu != Cpu::I8041;
    // Returns the faults found so far instead of "", so a missing instruction start still counts
    // when the image cannot be assembled. The same holds for the later early returns.
    if (top) return faults;
    switch (cpu) {
    case Cpu::I8051:
    case Cpu::I8052: {
        if (!as31rt::have_as31()) {
            if (tools_required()) faults += "as31 is not installed\n";
            return faults;
        }
        // The commented listing is searched because the check needs the addresses and bytes; the
        // plain one goes to the assembler.
        if (wrapping_8051_branch(commented.file(listing_name))) return faults;
        std::map<uint16_t, uint8_t> image;
        for (auto [a, b] : loaded) image[static_cast<uint16_t>(a)] = b;
        faults += as31rt::round_trip_faults(listing, image);
        break;
    }
    case Cpu::Z80: {
        const std::string pasmo = z80test::find_tool("pasmo");
        if (pasmo.empty()) {
            if (tools_required()) faults += "pasmo is not installed\n";
            return faults;
        }
        // pasmo refuses a relative branch that wraps past 0ffffh or 0: not assembled.
        if (!z80test::wrapping_branches(commented.file(listing_name)).empty()) return faults;
        faults += z80test::round_trip_faults(pasmo, listing, loaded);
        break;
    }
    case Cpu::I8048:
    case Cpu::I8041: {
        const MubAssembly a = assemble_mub(listing, cpu == Cpu::I8041);
        if (!a.ok) return faults + "mub listing: " + a.error + "\n";
        if (!a.overlap.empty()) faults += "defined twice: " + a.overlap + "\n";
        int shown = 0;
        char buf[96];
        for (auto [addr, byte] : a.bytes) {
            auto in = loaded.find(addr);
            // A byte the listing defines where nothing was loaded must be ff: 00 at an unloaded
            // 0200h is reported as "at 0200: 00 for ff".
            const uint8_t expect = in == loaded.end() ? 0xFF : in->second;
            if (byte != expect && shown++ < 10) {
                std::snprintf(buf, sizeof buf, "at %04x: %02x for %02x\n", addr, byte, expect);
                faults += buf;
            }
        }
        // The reverse check, for loaded bytes the listing leaves undefined. Dropped 00 and ff
        // bytes are accepted. It shares the limit of ten messages with the loop above, so after
        // ten mismatches no dropped byte is listed.
        for (auto [addr, byte] : loaded)
            if (!a.bytes.count(addr) && byte != 0x00 && byte != 0xFF && shown++ < 10) {
                std::snprintf(buf, sizeof buf, "dropped %04x\n", addr);
                faults += buf;
            }
        break;
    }
    }
    if (assembled) *assembled = true;
    return faults;
}

} // namespace tracetest
