#include <gtest/gtest.h>
#include <cstdio>
#include "support/run.h"
#include "toy.h"
using namespace toy;
static void show(const char* title, support::Files f, std::vector<std::string> args, Flavour fl = Flavour::Vak) {
    auto r = support::run_program(toy::factory(fl), f, args);
    std::string l = r.file("prog.toy");
    size_t p = l.find("9:05");
    std::string body = p == std::string::npos ? l : l.substr(p + 4);
    std::printf("=== %s (exit %d)\n", title, r.exit_code);
    for (char c : body) { if (c == '\t') std::printf("\\t"); else if (c == '\n') std::printf("\\n\n"); else std::putchar(c);} 
    std::printf("\n");
}
TEST(Probe, Show) {
    show("words", {{"prog.bin", std::string("\x12\x34\x56\x78\x9a\xbc\x30", 7)}, {"prog.ctl", "W 0-3\nW 4\nS 5678 sym\n"}}, {"prog", "b"});
    show("words -d mub", {{"prog.bin", std::string("\x12\x34\x41\x42\x30", 5)}, {"prog.ctl", "W 0\nA 2\n"}}, {"prog", "bd"}, Flavour::Mub);
    show("words -d vak", {{"prog.bin", std::string("\x12\x34\x00\x04\x30", 5)}, {"prog.ctl", "W 0\nA 2\n"}}, {"prog", "bd"});
    show("table", {{"prog.bin", std::string("\x00\x04\x00\x05\x30\x30\x30", 7)}, {"prog.ctl", "A 0-3\nL 5 five\n"}}, {"prog", "b"});
    show("ret filler", {{"prog.bin", std::string("\x30\xff\xff\xff\x30", 5)}, {"prog.ctl", "L 4\n"}}, {"prog", "b"});
    show("nop cut", {{"prog.bin", std::string("\x30\x02\x00\x00\x00\x00\x30", 7)}, {"prog.ctl", ""}}, {"prog", "bd"});
    show("nop cut C", {{"prog.bin", std::string("\x30\x02\x00\x00\x00\x00\x30", 7)}, {"prog.ctl", "C 3-5\n"}}, {"prog", "b"});
    show("jump filler C", {{"prog.bin", std::string("\x10\x00\x05\x00\xff\x30", 6)}, {"prog.ctl", "C 3-4\n"}}, {"prog", "b"});
    show("label lengths", {{"prog.bin", std::string("\x02\x02\x02", 3)}, {"prog.ctl", "L 0 SIXSIX\nL 1 SEVEN77\n"}}, {"prog", "b"});
    show("long operand -d", {{"prog.bin", std::string("\x10\x00\x00\x02\x02\x02", 6)}, {"prog.ctl", "L 0 AVERYLONGLABELNAMEOFTWENTYSIX\n"}}, {"prog", "bd"});
    show("last byte instr", {{"prog.bin", std::string("\x02\x02\x10", 3)}}, {"prog", "b"});
    show("runs into data", {{"prog.bin", std::string("\x02\x05\x06\x07\x30", 5)}, {"prog.ctl", "B 1-2\n"}}, {"prog", "b"});
    show("ascii macro", {{"prog.bin", "ab"}, {"prog.ctl", "T 0-1\n"}}, {"prog", "ba"});
    show("ascii pelk", {{"prog.bin", "ab"}, {"prog.ctl", "T 0-1\n"}}, {"prog", "ba"}, Flavour::Pelk);
    show("mub text", {{"prog.bin", "ab"}, {"prog.ctl", "T 0-1\n"}}, {"prog", "bs"}, Flavour::Mub);
    show("hole", {{"prog.hex", support::to_hex(0, std::string("\x10\x00\x05", 3), false) + support::to_hex(6, std::string("\x30", 1))}}, {"prog"});
    show("wrap", {{"prog.bin", std::string("\x02\x02\x20", 3)}}, {"prog", "b", "xfffd"});
}
