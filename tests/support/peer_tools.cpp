/*
 * Looks up outside tools on PATH and words the message for a missing one.
 */
#include "peer_tools.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <sstream>

namespace peer {

std::string find_on_path(const std::string& name) {
    const char* path = std::getenv("PATH");
    if (!path) return "";
    std::stringstream dirs(path);
    for (std::string dir; std::getline(dirs, dir, ':');) {
        // An empty PATH entry stands for the current folder.
        const std::string candidate = (dir.empty() ? std::string(".") : dir) + "/" + name;
        if (::access(candidate.c_str(), X_OK) == 0) return candidate;
    }
    return "";
}

bool required() {
    const char* ci = std::getenv("CI");
    // CI set to an empty string counts as not set.
    return ci && *ci;
}

std::string missing_line(const std::string& tool, const std::string& source) {
    return "peer tool missing: " + tool + " (" + source + ")";
}

void note_missing(const std::string& tool, const std::string& source) {
    std::printf("%s\n", missing_line(tool, source).c_str());
    // Flushed so the line keeps its place among other output.
    std::fflush(stdout);
}

} // namespace peer
