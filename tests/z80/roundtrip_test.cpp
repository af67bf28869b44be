// Round trips through pasmo: pelk's listing, assembled as it stands, gives back
// the image's bytes at every address the listing defines; every loaded byte the
// listing leaves out is a dropped 00 or ff.
//
// The only change made to a listing is mechanical and outside its lines: a
// definition "name equ $" is added in front of each org line and of the end line,
// so that pasmo's symbol file tells where each org segment ends. Instruction
// lines are never touched.
#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include <set>
#include <sstream>

#include "documented_forms.h"
#include "pelk_run.h"

using namespace z80test;

#ifndef PELK_EXAMPLES_DIR
#error "PELK_EXAMPLES_DIR must name examples/z80"
#endif

namespace {

// The value of a number in the listing's notation: 5, 0ah, 100h, 0c000h.
uint32_t listing_number(std::string text)
{
    if (!text.empty() && (text.back() == 'h' || text.back() == 'H')) {
        text.pop_back();
        return static_cast<uint32_t>(std::stoul(text, nullptr, 16));
    }
    return static_cast<uint32_t>(std::stoul(text, nullptr, 10));
}

struct Assembled {
    bool ok = false;
    std::string messages;
    std::map<uint32_t, uint8_t> bytes;  // pasmo's output
    std::set<uint32_t> defined;         // addresses inside the listing's org segments
    std::string overlap;                // an address two segments both define
};

Assembled assemble(const std::string& pasmo, const std::string& listing)
{
    Assembled result;
    ScratchDir dir;
    std::string source;
    std::vector<uint32_t> origins;
    int marks = 0;
    for (const std::string& line : split_lines(listing)) {
        bool org = line.rfind("\torg\t", 0) == 0;
        if (org || line == "\tend") source += "pelk_rt_" + std::to_string(marks++) + "\tequ\t$\n";
        if (org) origins.push_back(listing_number(line.substr(5)));
        source += line + "\n";
    }
    write_file(dir.file("in.asm"), source);
    std::string cmd = pasmo + " --err --hex " + dir.file("in.asm") + " " + dir.file("out.hex") + " " +
                      dir.file("out.sym") + " > " + dir.file("msg.txt") + " 2>&1";
    result.ok = std::system(cmd.c_str()) == 0;
    result.messages = read_file(dir.file("msg.txt"));
    if (!result.ok) return result;

    std::istringstream hex(read_file(dir.file("out.hex")));
    for (std::string rec; std::getline(hex, rec);) {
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
        if (name.rfind("PELK_RT_", 0) != 0 && name.rfind("pelk_rt_", 0) != 0) continue;
        mark_value[std::stoi(name.substr(8))] = listing_number(value);
    }
    // Mark k + 1 stands just before the org line after segment k, or before end.
    for (size_t k = 0; k < origins.size(); ++k) {
        uint32_t end = mark_value.at(static_cast<int>(k + 1));
        for (uint32_t a = origins[k]; a < end; ++a)
            if (!result.defined.insert(a & 0xFFFF).second && result.overlap.empty())
                result.overlap = std::to_string(a);
    }
    return result;
}

// Relative branches in a -d listing whose target wraps past 0xffff or 0x0000:
// pasmo refuses them, so round-trip images must hold none.
std::vector<std::string> wrapping_branches(const std::string& listing_with_comments)
{
    std::vector<std::string> found;
    for (const std::string& line : split_lines(listing_with_comments)) {
        if (line.find("\tjr\t") == std::string::npos && line.find("\tdjnz\t") == std::string::npos) continue;
        size_t c = line.find("; ");
        if (c == std::string::npos) continue;
        unsigned addr = 0, op = 0, disp = 0;
        if (std::sscanf(line.c_str() + c, "; %x %x %x", &addr, &op, &disp) != 3) continue;
        long target = long(addr) + 2 + static_cast<int8_t>(disp);
        if (target < 0 || target > 0xFFFF) found.push_back(line);
    }
    return found;
}

struct Subject {
    std::string name;
    std::vector<uint8_t> image;
    uint32_t origin = 0;
    std::optional<std::string> ctl;
    std::vector<std::string> options;
};

std::string offset_hex(uint32_t v)
{
    char buf[16];
    std::snprintf(buf, sizeof buf, "%x", unsigned(v & 0xFFFF));
    return buf;
}

void round_trip(const Subject& s)
{
    std::string pasmo = find_tool("pasmo");
    if (pasmo.empty()) {
        if (tools_required()) FAIL() << "pasmo is not installed";
        GTEST_SKIP() << "pasmo is not installed";
    }
    Job job;
    job.base = s.name;
    job.bin = s.image;
    job.ctl = s.ctl;
    job.args = {s.name, "b"};
    if (s.origin) job.args.push_back("x" + offset_hex(s.origin));
    for (const auto& o : s.options) job.args.push_back(o);

    Job commented = job;
    commented.args.push_back("d");
    RunResult with_comments = run_pelk(commented);
    ASSERT_EQ(with_comments.code, 0) << with_comments.console;
    std::vector<std::string> wraps = wrapping_branches(with_comments.listing);
    ASSERT_TRUE(wraps.empty()) << "relative branch wraps: " << wraps.front();

    RunResult r = run_pelk(job);
    ASSERT_EQ(r.code, 0) << r.console;
    for (const RunResult* listing : {&r, &with_comments}) {
        Assembled a = assemble(pasmo, listing->listing);
        ASSERT_TRUE(a.ok) << a.messages;
        ASSERT_TRUE(a.overlap.empty()) << "defined twice: " << a.overlap;
        ASSERT_FALSE(a.defined.empty());
        size_t wrong = 0;
        for (uint32_t addr : a.defined) {
            uint32_t k = (addr - s.origin) & 0xFFFF;
            uint8_t expect = k < s.image.size() ? s.image[k] : 0xFF;
            auto got = a.bytes.find(addr);
            ASSERT_NE(got, a.bytes.end()) << std::hex << addr;
            if (got->second != expect && wrong++ < 10)
                ADD_FAILURE() << std::hex << "at " << addr << ": " << unsigned(got->second) << " for "
                              << unsigned(expect);
        }
        for (uint32_t k = 0; k < s.image.size(); ++k) {
            uint32_t addr = (s.origin + k) & 0xFFFF;
            if (!a.defined.count(addr)) {
                EXPECT_TRUE(s.image[k] == 0x00 || s.image[k] == 0xFF) << std::hex << "dropped " << addr;
            }
        }
    }
}

std::vector<uint8_t> file_bytes(const std::string& path)
{
    std::string data = read_file(path);
    return std::vector<uint8_t>(data.begin(), data.end());
}

} // namespace

TEST(Z80RoundTrip, BundledExample)
{
    Subject s{"monitor", file_bytes(PELK_EXAMPLES_DIR "/monitor.bin"), 0,
              read_file(PELK_EXAMPLES_DIR "/monitor.ctl"), {}};
    ASSERT_FALSE(s.image.empty());
    round_trip(s);
    s.options = {"s"};
    round_trip(s);
}

TEST(Z80RoundTrip, EveryDocumentedForm)
{
    FormImage forms = layout_forms(0x0000);
    round_trip(Subject{"forms", forms.bytes, 0, std::nullopt, {}});
}

// Loaded high, so that the branch targets and operand names are others.
TEST(Z80RoundTrip, EveryDocumentedFormWithOffset)
{
    FormImage forms = layout_forms(0xC000);
    round_trip(Subject{"forms", forms.bytes, 0xC000, std::nullopt, {}});
}

// A real Z80 ROM from Debian's cbios package.
TEST(Z80RoundTrip, MsxSystemRom)
{
    const std::string path = "/usr/share/cbios/cbios_main_msx1.rom";
    std::vector<uint8_t> rom = file_bytes(path);
    if (rom.empty()) {
        if (tools_required()) FAIL() << path << " is missing (package cbios)";
        GTEST_SKIP() << path << " is missing (package cbios)";
    }
    round_trip(Subject{"cbios", rom, 0, std::nullopt, {}});
}
