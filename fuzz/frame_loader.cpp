// A loader of vak, pelk or mub: a whole run over a fuzzed Intel HEX file
// (LOAD_HEX) or binary file, with fuzzed options in front of the file.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "frame_tool.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
#ifdef LOAD_HEX
    static const std::string input = fuzz::scratch_dir() + "/p.hex";
    static const char* const mode = "h";
#else
    static const std::string input = fuzz::scratch_dir() + "/p.bin";
    static const char* const mode = "b";
#endif
    static const std::string output = fuzz::scratch_dir() + "/p" TOOL_EXT;

    const fuzz::LoaderInput in = fuzz::split_loader_input(data, size, fuzz::OPT_ALL);
    fuzz::write_file(input, in.file);
    fuzz::remove_file(output);

    std::vector<std::string> args{"p", mode};
    args.insert(args.end(), in.options.begin(), in.options.end());
    const fuzz::ToolRun run = fuzz::run_tool(args, fuzz::runs_whole(data, size));
    fuzz::check_run(run, output, false);
    if (run.code == 3) fuzz::fail("names defined twice without a control file", run.console);
    return 0;
}
