// romtrace: drafts the control file of a ROM image from its code flow.
#include <cstdio>
#include <string>
#include <vector>

#include "trace/romtrace.h"

int main(int argc, char** argv) {
    std::vector<std::string> args(argv + 1, argv + argc);
    romtrace::Output output;
    int code = romtrace::run(args, output);
    std::fwrite(output.out.data(), 1, output.out.size(), stdout);
    std::fwrite(output.err.data(), 1, output.err.size(), stderr);
    if (std::fflush(stdout) != 0 && code == 0) code = 2;
    return code;
}
