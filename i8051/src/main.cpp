// vak: 8051/8052 disassembler.
#include <cstdio>
#include <string>
#include <vector>

#include "frame/console.h"
#include "frame/context.h"
#include "i8051/vak.h"

int main(int argc, char** argv) {
    std::vector<std::string> args(argv + 1, argv + argc);
    frame::Console console(stdout);
    i8051::Vak vak;
    int code = frame::run(vak, args, console);
    // Flushed before returning, so output still held by the console is written before the result
    // of run becomes the exit status.
    console.flush();
    return code;
}
