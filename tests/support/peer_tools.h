// Peer tools: the assemblers, disassemblers and formatters from outside the project
// that some checks compare against. Outside CI a check whose tool is missing is
// skipped and says so in one line of its output, which tests/run-all.sh collects
// into its closing summary; with CI set (as .ci/run runs) it fails instead.
#pragma once
#include <gtest/gtest.h>

#include <string>

namespace peer {

// The full path of the executable `name` on PATH, "" when there is none.
std::string find_on_path(const std::string& name);

// CI is set: a missing peer tool fails the check that needs it.
bool required();

// The line that names a missing tool and what brings it, e.g.
// "peer tool missing: as31 (Debian package as31)". tests/support/peer-tool.sh
// writes the same line for the shell checks.
std::string missing_line(const std::string& tool, const std::string& source);

// For a check that goes on without the tool, doing less: prints the line.
void note_missing(const std::string& tool, const std::string& source);

} // namespace peer

// Skips the calling test when `present` is false (fails it with CI set).
#define PEER_TOOL_REQUIRE(present, tool, source)                                                                       \
    do {                                                                                                               \
        if (!(present)) {                                                                                              \
            if (::peer::required()) FAIL() << (tool) << " is missing and CI is set: install " << (source);             \
            GTEST_SKIP() << ::peer::missing_line(tool, source);                                                        \
        }                                                                                                              \
    } while (0)
