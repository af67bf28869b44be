// Whole runs: the console transcript, bad input, write failures.
#include <gtest/gtest.h>

#include "frame/context.h"
#include "support/run.h"
#include "toy.h"

namespace {

using support::run_program;
using toy::Flavour;

std::string image_e() {
    std::string img("\x10\x01\x00", 3);
    img.append(0x100 - 3, '\xff');
    img += "Hello\r\n";
    img.push_back('\0');
    return img;
}

TEST(WholeRun, ListingShapeOfLabelJumpAndText) {
    auto r = run_program(toy::factory(), {{"prog.hex", support::to_hex(0, image_e())},
                                          {"prog.ctl", "L 0000 START\nT 100-107\n"}},
                         {"prog"});
    ASSERT_EQ(r.exit_code, 0) << r.console;
    EXPECT_EQ(r.file("prog.toy"),
              ";\n;  TOY V1.0 Disassembly of prog.hex\n;  4/7/2001 9:05\n;\n\torg\t0\n;\nSTART:\tjmp\tX0100\n;"
              "\n\torg\t100h\n;\nX0100:\tdb\t'Hello'\n\tdb\t0dh,0ah,0\n;\n\tend\n;\n\n");
}

} // namespace
