#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "search/hobbin.h"
#include "search/linux_platform.h"

int main(int argc, char** argv) {
    std::vector<std::string> args(argv + 1, argv + argc);
    search::LinuxPlatform platform;
    int code = search::run_hobbin(args, platform, stdout, stderr);
    if (std::fflush(stdout) != 0 || std::ferror(stdout)) {
        std::fprintf(stderr, "hobbin: can't write output: %s\n", std::strerror(errno));
        code = 1;
    }
    // Ends here, not through the platform's destructor: the break key stays
    // ignored, as the run left it, up to the very end.
    std::exit(code);
}
