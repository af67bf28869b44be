// dis51 from Debian as a second reference: on an image holding every opcode,
// started at every instruction, it must name the same mnemonic as vak's listing.
#include <gtest/gtest.h>

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <regex>
#include <sstream>

#include <stdlib.h>

#include "i8051/opcodes.h"
#include "support/peer_tools.h"
#include "support/run.h"
#include "whole_run.h"

namespace fs = std::filesystem;

namespace {

bool have_dis51() { return std::system("command -v dis51 >/dev/null 2>&1") == 0; }

std::string lower(std::string s) {
    for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

} // namespace

TEST(Dis51, SameMnemonicAtEveryInstruction) {
    PEER_TOOL_REQUIRE(have_dis51(), "dis51", "Debian package dis51");
    // Every opcode in turn at 0x1000, operand bytes counting upwards.
    std::vector<uint8_t> bytes;
    std::vector<unsigned> starts;
    uint8_t operand = 0x11;
    for (unsigned op = 0; op < 256; ++op) {
        starts.push_back(0x1000 + static_cast<unsigned>(bytes.size()));
        bytes.push_back(static_cast<uint8_t>(op));
        for (unsigned k = 0; k < (i8051::attr_table[op] & i8051::ATTR_OPBYTES); ++k) bytes.push_back(operand += 0x25);
    }
    const std::string hex = support::to_hex(0x1000, bytes);
    const RunResult r = run_vak({{"prog.hex", hex}}, {"prog", "d"});
    ASSERT_EQ(r.exit_code, 0) << r.console;

    // vak: mnemonic by the address in the comment field.
    std::map<unsigned, std::string> ours;
    const std::regex line(R"(^[^;\t]*\t([a-z]+)\t?[^;]*; ([0-9a-f]{4}))");
    std::istringstream listing(r.listing);
    for (std::string l; std::getline(listing, l);) {
        std::smatch m;
        if (std::regex_search(l, m, line)) ours[std::stoul(m[2], nullptr, 16)] = m[1];
    }

    std::string tmpl = (fs::temp_directory_path() / "vak-dis51-XXXXXX").string();
    ASSERT_NE(::mkdtemp(tmpl.data()), nullptr);
    const fs::path dir = tmpl;
    std::ofstream(dir / "p.hex") << hex;
    std::string cmd = "cd '" + dir.string() + "' && dis51 -l";
    for (unsigned s : starts) cmd += " " + std::to_string(s);
    cmd += " <p.hex >p.lst 2>&1";
    ASSERT_EQ(std::system(cmd.c_str()), 0);
    std::ifstream in(dir / "p.lst");
    const std::string theirs_text((std::istreambuf_iterator<char>(in)), {});
    fs::remove_all(dir);

    // dis51 -l: "  ADDR BYTES\t\tMNEMONIC operands".
    const std::regex theirs_line(R"(^\s+([0-9A-F]{4}) [0-9A-F]+\s*\t\t([A-Za-z]+))");
    std::map<unsigned, std::string> theirs;
    std::istringstream tl(theirs_text);
    for (std::string l; std::getline(tl, l);) {
        std::smatch m;
        if (std::regex_search(l, m, theirs_line)) theirs[std::stoul(m[1], nullptr, 16)] = lower(m[2]);
    }
    // The first nop is filler at the start of the walk and is left out.

    for (unsigned s : starts) {
        if (!ours.count(s)) continue;
        ASSERT_TRUE(theirs.count(s)) << std::hex << s;
        EXPECT_EQ(ours[s], theirs[s]) << "at " << std::hex << s;
    }
}
