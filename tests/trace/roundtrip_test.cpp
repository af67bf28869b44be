// A traced control file never makes a byte vanish or move: the listing that vak,
// pelk and mub write from it assembles back byte for byte, and every traced
// instruction is written where it starts.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <random>

#include "support/random_case.h"
#include "trace_support.h"

#ifndef EXAMPLES_DIR
#error "EXAMPLES_DIR must name examples/"
#endif

using namespace tracetest;

namespace {

std::string read(const std::string& path) {
    std::string data;
    support::read_file(path, data);
    return data;
}

// romtrace's arguments for a disassembler's (b, x100; the name first).
std::vector<std::string> romtrace_args(Cpu cpu, const std::vector<std::string>& disassembler_args) {
    std::vector<std::string> args = {"-m", cpu_option(cpu)};
    for (size_t k = 1; k < disassembler_args.size(); ++k) {
        const std::string& a = disassembler_args[k];
        if (a == "b") args.push_back("-b");
        else if (a[0] == 'x') args.insert(args.end(), {"-x", a.substr(1)});
    }
    args.push_back(disassembler_args[0]);
    return args;
}

// Traces the files, then round-trips the listing written from the traced file.
// Images that run past 0ffffh and on at 0 are not assembled (their bytes below
// the load offset lie outside the listing).
void trace_and_round_trip(Cpu cpu, const support::Files& files, const std::vector<std::string>& disassembler_args,
                          bool* assembled = nullptr, uint32_t load_offset = 0) {
    const ToolRun r = run_romtrace(files, romtrace_args(cpu, disassembler_args));
    ASSERT_EQ(r.code, 0) << r.err;
    const std::string ctl = disassembler_args[0] + ".ctl";
    ASSERT_TRUE(r.files.count(ctl));
    if (!r.loaded.empty() && (r.loaded.begin()->first < load_offset || (r.loaded.count(0) && r.loaded.count(0xFFFF))))
        return;
    EXPECT_EQ(round_trip_faults(cpu, r.files, disassembler_args, r.loaded, r.code_starts, assembled), "")
        << r.files.at(ctl);
}

struct RandomCpu {
    Cpu cpu;
    std::vector<uint8_t> favourites; // opcodes that make the images look like code
};

class TracedRandomRoundTrip : public ::testing::TestWithParam<std::tuple<RandomCpu, unsigned>> {};

TEST_P(TracedRandomRoundTrip, ImagesAndUserLines) {
    const auto& [which, seed] = GetParam();
    std::mt19937 rng(seed);
    support::RandomOptions options;
    options.codes = "ABCLSTW"; // an I range leaves its bytes out whatever they hold
    options.favourite_bytes = which.favourites;
    const bool small = which.cpu == Cpu::I8048 || which.cpu == Cpu::I8041;
    options.space = small ? 0x1000 : 0x10000;
    options.option_letters = small ? "b" : "bx";
    int assembled_cases = 0;
    const int cases = 10;
    for (int n = 0; n < cases; ++n) {
        support::RandomCase c = support::random_case(rng, options);
        SCOPED_TRACE("case " + std::to_string(n));
        bool assembled = false;
        trace_and_round_trip(which.cpu, c.files, c.args, &assembled, c.load_offset);
        if (HasFailure()) return;
        assembled_cases += assembled;
    }
    if (!tools_required() && assembled_cases == 0) GTEST_SKIP() << "no assembler";
    EXPECT_GE(assembled_cases, cases / 2);
}

const RandomCpu kRandomCpus[] = {
    {Cpu::I8051, {0x02, 0x12, 0x22, 0x32, 0x80, 0x60, 0x70, 0x73, 0x90, 0x01, 0x11, 0xA5, 0x00, 0xFF}},
    {Cpu::I8052, {0x02, 0x12, 0x22, 0x80, 0x73, 0x90}},
    {Cpu::Z80, {0xCB, 0xDD, 0xED, 0xFD, 0xC3, 0xCD, 0x18, 0x20, 0x10, 0x21, 0x22,
                0x2A, 0x32, 0xC9, 0xE9, 0x00, 0xFF, 0x36, 0x7E, 0xC7, 0xCF, 0xD7}},
    {Cpu::I8048, {0x04, 0x14, 0x24, 0x34, 0x83, 0x93, 0xB3, 0xE5, 0xF5, 0xC6, 0x96, 0x00, 0xFF}},
    {Cpu::I8041, {0x04, 0x14, 0x83, 0xB3, 0xE5, 0xF5, 0x86, 0xD6}},
};

INSTANTIATE_TEST_SUITE_P(Cpus, TracedRandomRoundTrip,
                         ::testing::Combine(::testing::ValuesIn(kRandomCpus), ::testing::Values(11u, 2024u, 777u)),
                         [](const auto& info) {
                             return std::string("m") + cpu_option(std::get<0>(info.param).cpu) + "_seed" +
                                    std::to_string(std::get<1>(info.param));
                         });

// Found by the fuzz target: an image that runs past 0ffffh and on at 0. The walk
// covers only the range from the load offset up, and so does the trace.
TEST(TracedWrappedImage, OnlyTheWalkedRangeIsTraced) {
    std::string image(0x40, '\0');
    image.replace(0, 5, "\xc3\x00\x00\x18\xfe"); // fff0: jp 0 / jr $
    image.replace(0x10, 4, "\x3e\x01\x18\xfe");  // 0000 (wrapped): ld a,1 / jr $
    const support::Files files = {{"prog.bin", image}};
    const ToolRun r = run_romtrace(files, {"-m", "z80", "-b", "-x", "fff0", "-e", "fff0", "prog"});
    ASSERT_EQ(r.code, 0) << r.err;
    ASSERT_FALSE(r.code_starts.empty());
    for (uint32_t a : r.code_starts) EXPECT_GE(a, 0xFFF0u);
    EXPECT_EQ(r.loaded.begin()->first, 0xFFF0u);
    // (pasmo does not end when its output reaches 0ffffh: the listing is read, not assembled.)
    const support::RunResult listed = support::run_program(factory(Cpu::Z80), r.files, {"prog", "b", "xfff0", "d"});
    const std::vector<uint32_t> written = instruction_addresses(listed.file("prog.z80"));
    for (uint32_t a : r.code_starts) EXPECT_NE(std::find(written.begin(), written.end(), a), written.end()) << a;
}

struct Example {
    Cpu cpu;
    const char* folder;
    const char* base;
    const char* image; // file name
    std::vector<std::string> args;
};

class TracedExample : public ::testing::TestWithParam<Example> {};

// With and without the example's own control file as the user's lines.
TEST_P(TracedExample, RoundTrip) {
    const Example& e = GetParam();
    const std::string dir = std::string(EXAMPLES_DIR) + "/" + e.folder + "/";
    support::Files files;
    files[e.image] = read(dir + e.image);
    ASSERT_FALSE(files[e.image].empty());
    {
        SCOPED_TRACE("traced alone");
        trace_and_round_trip(e.cpu, files, e.args);
    }
    files[std::string(e.base) + ".ctl"] = read(dir + e.base + ".ctl");
    SCOPED_TRACE("traced below the example's lines");
    trace_and_round_trip(e.cpu, files, e.args);
}

INSTANTIATE_TEST_SUITE_P(Bundled, TracedExample,
                         ::testing::Values(Example{Cpu::I8051, "i8051", "hello", "hello.hex", {"hello"}},
                                           Example{Cpu::Z80, "z80", "monitor", "monitor.bin", {"monitor", "b"}},
                                           Example{Cpu::I8048, "i8048", "keypad", "keypad.hex", {"keypad"}}));

// Lines pelk decodes from data: the "; data truncated" cuts and the undefined
// prefix pairs the instruction writer puts out as bytes (a db line whose comment
// has the instruction layout "; addr  bytes").
unsigned data_lines(const std::string& commented_listing) {
    unsigned count = 0;
    for (const std::string& line : support::split_lines(commented_listing)) {
        if (line.find("; data truncated") != std::string::npos) ++count;
        if (line.rfind("\tdb\t", 0) != 0 && line.find(":\tdb\t") == std::string::npos) continue;
        const size_t c = line.rfind("; ");
        unsigned addr = 0, b1 = 0, b2 = 0;
        if (c != std::string::npos && std::sscanf(line.c_str() + c, "; %4x  %2x %2x", &addr, &b1, &b2) == 3 &&
            line.compare(c + 6, 2, "  ") == 0)
            ++count;
    }
    return count;
}

// The ROMs of Debian's cbios package, each at the address it runs at.
TEST(TracedCbios, RoundTripAndFewerLinesFromData) {
    struct Rom {
        const char* name;
        uint32_t at;
    };
    const Rom roms[] = {
        {"cbios_main_msx1", 0},      {"cbios_main_msx2", 0},      {"cbios_main_msx2+", 0},
        {"cbios_main_msx1_jp", 0},   {"cbios_main_msx2_br", 0},   {"cbios_sub", 0},
        {"cbios_basic", 0x4000},     {"cbios_disk", 0x4000},      {"cbios_music", 0x4000},
        {"cbios_logo_msx1", 0x8000}, {"cbios_logo_msx2", 0x8000}, {"cbios_logo_msx2+", 0x8000},
    };
    unsigned before_total = 0, after_total = 0, found = 0;
    for (const Rom& rom : roms) {
        const std::string image = read(std::string("/usr/share/cbios/") + rom.name + ".rom");
        if (image.empty()) continue;
        ++found;
        SCOPED_TRACE(rom.name);
        support::Files files{{"rom.bin", image}};
        std::vector<std::string> args = {"rom", "b"};
        if (rom.at) {
            char x[16];
            std::snprintf(x, sizeof x, "x%x", static_cast<unsigned>(rom.at & 0xFFFF));
            args.push_back(x);
        }
        std::vector<std::string> commented = args;
        commented.push_back("d");
        const unsigned before = data_lines(support::run_program(factory(Cpu::Z80), files, commented).file("rom.z80"));
        const ToolRun r = run_romtrace(files, romtrace_args(Cpu::Z80, args));
        ASSERT_EQ(r.code, 0) << r.err;
        const unsigned after = data_lines(support::run_program(factory(Cpu::Z80), r.files, commented).file("rom.z80"));
        EXPECT_EQ(round_trip_faults(Cpu::Z80, r.files, args, r.loaded, r.code_starts), "");
        std::printf("%-20s lines from data %5u without, %5u with the traced file; %u traced lines\n", rom.name, before,
                    after, static_cast<unsigned>(r.result.lines.size()));
        before_total += before;
        after_total += after;
    }
    if (found == 0) {
        if (tools_required()) FAIL() << "the cbios ROMs are missing (package cbios)";
        GTEST_SKIP() << "the cbios ROMs are missing (package cbios)";
    }
    std::printf("all cbios ROMs:      lines from data %5u without, %5u with the traced files\n", before_total,
                after_total);
    EXPECT_LE(after_total * 5, before_total) << "fewer than 80% of the lines from data are gone";
}

} // namespace
