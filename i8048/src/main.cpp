/*
 * Runs the disassembly frame with the 8048 processor on the arguments after the program name; its
 * result is the exit code.
 */
#include <cstdio>
#include <string>
#include <vector>

#include "frame/console.h"
#include "frame/context.h"
#include "i8048/mub.h"

int main(int argc, char** argv) {
    i8048::Mub proc;
    frame::Console console(stdout);
    const std::vector<std::string> args(argv + 1, argv + argc);
    const int code = frame::run(proc, args, console);
    console.flush();
    return code;
}
