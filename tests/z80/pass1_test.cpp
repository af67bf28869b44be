// Pass 1 of pelk: the targets each instruction marks and the length it steps by.
#include <gtest/gtest.h>

#include <set>

#include "frame/context.h"
#include "frame/passes.h"
#include "pelk_run.h"
#include "z80/pelk.h"

using namespace z80test;

namespace {

struct StepCase {
    const char* name;
    uint32_t addr;
    std::vector<uint8_t> bytes;
    unsigned length;
    std::set<uint32_t> targets;
};

void PrintTo(const StepCase& c, std::ostream* os) { *os << c.name; }

class Z80Pass1Step : public ::testing::TestWithParam<StepCase> {};

// The image is loaded at 0x0000 to 0x0FFF (zeros), the instruction put at addr.
TEST_P(Z80Pass1Step, MarksTargetsAndSteps) {
    const StepCase& c = GetParam();
    z80::Pelk proc;
    frame::Console console;
    frame::RunContext ctx(proc, console);
    for (uint32_t a = 0; a < 0x1000; ++a) {
        ctx.images.set_byte(a, 0);
        ctx.images.set_flag(a, 0);
    }
    ctx.load_offset = 0;
    ctx.highest_address = 0x0FFF;
    for (size_t k = 0; k < c.bytes.size(); ++k) ctx.images.set_byte(c.addr + k, c.bytes[k]);

    frame::FlowState state;
    const frame::Instruction in = proc.decode(ctx, c.addr, state);
    frame::mark_references(ctx, in);
    EXPECT_EQ(in.length, c.length);
    std::set<uint32_t> marked;
    for (uint32_t a = 0; a < 0x10000; ++a)
        if (ctx.images.flag(a) != (a < 0x1000 ? 0x00 : 0xFF)) marked.insert(a);
    EXPECT_EQ(marked, c.targets);
    for (uint32_t t : c.targets) EXPECT_TRUE(ctx.images.flag(t) & frame::FLAG_REF);
}

const StepCase step_cases[] = {
    {"ld_hl_nn", 0x100, {0x21, 0x34, 0x02}, 3, {0x234}},
    {"jp", 0x100, {0xC3, 0x34, 0x02}, 3, {0x234}},
    {"ld_a_mem", 0x100, {0x3A, 0x34, 0x02}, 3, {0x234}},
    {"ld_mem_hl", 0x100, {0x22, 0x34, 0x02}, 3, {0x234}},
    {"call_outside", 0x100, {0xCD, 0x00, 0x20}, 3, {0x2000}},
    {"call_38", 0x100, {0xCD, 0x38, 0x00}, 3, {0x38}},
    {"rst_38", 0x100, {0xFF}, 1, {}},
    {"jr_itself", 0x100, {0x18, 0xFE}, 2, {0x100}},
    {"jr_forward", 0x100, {0x20, 0x7F}, 2, {0x181}},
    {"djnz_back", 0x100, {0x10, 0x80}, 2, {0x82}},
    {"immediate", 0x100, {0x3E, 0x05}, 2, {}},
    {"port", 0x100, {0xD3, 0x10}, 2, {}},
    {"jp_hl", 0x100, {0xE9}, 1, {}},
    {"cb", 0x100, {0xCB, 0x46}, 2, {}},
    {"cb_undefined", 0x100, {0xCB, 0x30}, 2, {}},
    {"ld_ix_nn", 0x100, {0xDD, 0x21, 0x34, 0x02}, 4, {0x234}},
    {"ld_mem_iy", 0x100, {0xFD, 0x22, 0x34, 0x02}, 4, {0x234}},
    {"ld_iy_mem", 0x100, {0xFD, 0x2A, 0x34, 0x02}, 4, {0x234}},
    {"ld_index_immediate", 0x100, {0xDD, 0x36, 0x05, 0x12}, 4, {}},
    {"index_load", 0x100, {0xDD, 0x7E, 0xFF}, 3, {}},
    {"index_short", 0x100, {0xFD, 0xE9}, 2, {}},
    {"index_bit", 0x100, {0xDD, 0xCB, 0x05, 0x46}, 4, {}},
    // Undefined pairs and unknown DD CB operations step by the two bytes that
    // Pass 2 writes as data.
    {"index_undefined", 0x100, {0xDD, 0x24}, 2, {}},
    {"index_bit_undefined", 0x100, {0xDD, 0xCB, 0x05, 0x00}, 2, {}},
    {"index_bit_36", 0x100, {0xFD, 0xCB, 0x05, 0x36}, 2, {}},
    {"ed_undefined", 0x100, {0xED, 0x01}, 2, {}},
    {"ed_ld_bc_mem", 0x100, {0xED, 0x4B, 0x34, 0x02}, 4, {0x234}},
    {"ed_ld_mem_sp", 0x100, {0xED, 0x73, 0x34, 0x02}, 4, {0x234}},
    {"ed_ldir", 0x100, {0xED, 0xB0}, 2, {}},
    {"ed_retn", 0x100, {0xED, 0x45}, 2, {}},
    // Operand bytes are read across 0xFFFF.
    {"wraps", 0xFFFE, {0xC3, 0x34}, 3, {0x0034}},
};

INSTANTIATE_TEST_SUITE_P(Cases, Z80Pass1Step, ::testing::ValuesIn(step_cases),
                         [](const auto& info) { return std::string(info.param.name); });

// Whole runs: what Pass 1 leaves for the listing.
TEST(Z80Pass1, DataRegionsAreNotDecoded) {
    Job job;
    job.bin = std::vector<uint8_t>{0xC9, 0xC3, 0x00, 0x20, 0xC9};
    job.ctl = "B 1-3\n";
    RunResult r = run_pelk(job);
    ASSERT_EQ(r.code, 0);
    EXPECT_EQ(r.listing.find("X2000"), std::string::npos) << r.listing;
}

// The walk stops after an instruction that runs past 0xFFFF instead of going on
// at 0x0000.
TEST(Z80Pass1, WalkEndsAtTheTopOfTheSpace) {
    std::vector<uint8_t> image(0x10000, 0x00);
    image[0x0000] = 0x3E; // ld a,0: would be written if the walk wrapped
    image[0xFFFE] = 0xC3;
    image[0xFFFF] = 0x10;
    Job job;
    job.bin = image;
    job.args = {"prog", "b", "d"};
    RunResult r = run_pelk(job);
    ASSERT_EQ(r.code, 0);
    EXPECT_NE(r.listing.find("\tjp\tX3e10"), std::string::npos) << r.listing.substr(r.listing.size() - 400);
    size_t first = r.listing.find("; 0000 ");
    ASSERT_NE(first, std::string::npos);
    EXPECT_EQ(r.listing.find("; 0000 ", first + 1), std::string::npos);
}

// Unknown pairs are stepped over by both passes alike: the jump behind them is
// decoded by Pass 1, its target gets a label line, and nothing else is marked.
TEST(Z80Pass1, StepsOverUnknownPairsLikePassTwo) {
    struct Case {
        std::vector<uint8_t> prefix;
        const char* data_line;
    };
    for (const Case& c : {Case{{0xDD, 0xCB}, "\tdb\t0ddh,0cbh"}, Case{{0xED, 0x01}, "\tdb\t0edh,1"}}) {
        std::vector<uint8_t> image = c.prefix;
        for (uint8_t b : {0xC3, 0x08, 0x00, 0xC9, 0xC9, 0xC9, 0xC9}) image.push_back(b);
        Job job;
        job.bin = image;
        RunResult r = run_pelk(job);
        ASSERT_EQ(r.code, 0);
        std::string expect =
            std::string("\n") + c.data_line + "\n;\n\tjp\tX0008\n;\n\tret\n;\n\tret\n;\n\tret\n;\nX0008:\tret\n";
        EXPECT_NE(r.listing.find(expect), std::string::npos) << r.listing;
        EXPECT_EQ(r.listing.find("equ"), std::string::npos) << r.listing;
    }
}

} // namespace
