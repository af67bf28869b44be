// pelk: Z80 ROM image to assembler source.
#include <cstdio>
#include <string>
#include <vector>

#include "frame/console.h"
#include "frame/context.h"
#include "z80/pelk.h"

int main(int argc, char** argv) {
    z80::Pelk proc;
    frame::Console console(stdout);
    std::vector<std::string> args(argv + 1, argv + argc);
    int code = frame::run(proc, args, console);
    // The output is flushed before the code is returned, so nothing the frame printed is still
    // waiting in the console.
    console.flush();
    return code;
}
