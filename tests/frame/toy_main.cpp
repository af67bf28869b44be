// The toy processor as a program, for timing the frame (bench/) and trying it by hand.
#include <cstdio>

#include "frame/context.h"
#include "toy.h"

int main(int argc, char** argv) {
    toy::ToyProcessor proc;
    frame::Console console(stdout);
    int code = frame::run(proc, std::vector<std::string>(argv + 1, argv + argc), console);
    console.flush();
    return code;
}
