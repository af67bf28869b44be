// The disassembler of the frame that a target is built for: TOOL_HEADER,
// TOOL_CLASS and TOOL_EXT come from the build (vak, pelk or mub).
#pragma once

#include <cstddef>
#include <cstdint>
#include <ctime>
#include <string>
#include <vector>

#include "frame/console.h"
#include "frame/context.h"
#include "support.h"
#include TOOL_HEADER

namespace fuzz {

// Pass 3 walks the whole 64 KB space and costs several times what the rest
// of a small run does, so most runs end after Pass 2: only an input whose
// hash is a multiple of 32 runs whole. The choice depends on the input
// alone, so every input repeats as it ran.
inline bool runs_whole(const uint8_t* data, std::size_t size) {
    uint32_t h = 2166136261u; // FNV-1a
    for (std::size_t i = 0; i < size; ++i) h = (h ^ data[i]) * 16777619u;
    return h % 32 == 0;
}

// Exit code of a run that was ended after Pass 2.
inline constexpr int STOPPED_BEFORE_PASS3 = -2;

struct ToolRun {
    int code = -1;
    std::string console;
};

// The tool's processor, able to end the run after Pass 2, whose last step
// is the processor's equate sections.
class StoppableTool : public TOOL_CLASS {
public:
    struct Stop {};
    bool stop_after_pass2 = false;
    void write_equate_sections(frame::RunContext& ctx) override {
        TOOL_CLASS::write_equate_sections(ctx);
        if (stop_after_pass2) throw Stop{};
    }
};

// A run in the scratch folder, on a fresh processor and with a fixed clock,
// as the command line asks; whole, or ended after Pass 2.
inline ToolRun run_tool(const std::vector<std::string>& args, bool whole) {
    static const std::tm clock = [] {
        std::tm t{};
        t.tm_year = 87;
        t.tm_mon = 4;
        t.tm_mday = 12;
        t.tm_hour = 9;
        t.tm_min = 30;
        return t;
    }();
    StoppableTool proc;
    proc.stop_after_pass2 = !whole;
    frame::Console console;
    frame::RunOptions options;
    options.clock = &clock;
    options.directory = scratch_dir();
    ToolRun run;
    try {
        run.code = frame::run(proc, args, console, options);
    } catch (const StoppableTool::Stop&) {
        run.code = STOPPED_BEFORE_PASS3;
    }
    run.console = console.captured();
    return run;
}

// What every finished run must show: "Done" and a listing that ends with
// "end" after exit code 0 (or, where the command line may ask for it, the
// usage text instead), neither after a failure.
inline void check_run(const ToolRun& run, const std::string& listing_path, bool usage_allowed) {
    const bool done = ends_with(run.console, "\nDone");
    if (run.code == STOPPED_BEFORE_PASS3) {
        if (run.console.find("Pass 2") == std::string::npos)
            fail("ended after Pass 2 without having shown it", run.console);
    } else if (run.code == 0) {
        if (usage_allowed && !done) {
            const std::string first = TOOL_CLASS().description().usage.front();
            if (run.console.find(first) == std::string::npos)
                fail("exit code 0 without \"Done\" or the usage text", run.console);
            return;
        }
        if (!done) fail("exit code 0 without \"Done\"", run.console);
        if (!ends_with(read_file(listing_path), "\tend\n;\n\n")) fail("listing without its end line", run.console);
    } else if (run.code >= 1 && run.code <= 3) {
        if (done) fail("a failed run ends with \"Done\"", run.console);
    } else {
        fail("unexpected exit code", run.console);
    }
}

} // namespace fuzz
