// The command line of vak, pelk or mub: a whole run with fuzzed arguments
// (split at NUL bytes) in a folder that holds p.hex, p.bin and p.ctl.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "frame_tool.h"

namespace {

// Bytes that every processor takes for some instructions, jumps among them.
const char image_hex[] = ":1000000002000C7400F5F0E4C3120010D2E580FE8B\r\n"
                         ":10001000227854C022E6A0A3D5F7FA900100E49319\r\n"
                         ":00000001FF\r\n";
const char image_bin[] = "\x02\x00\x0c\x74\x00\xf5\xf0\xe4\xc3\x12\x00\x10\xd2\xe5\x80\xfe"
                         "\x22\x78\x54\xc0\x22\xe6\xa0\xa3\xd5\xf7\xfa\x90\x01\x00\xe4\x93";
const char control[] = "L 0000 START\r\n"
                       "L 0010 SUB\r\n"
                       "S 0054 COUNT\r\n"
                       "T 0018-001B\r\n"
                       "B 001C+2\r\n"
                       "W 001E\r\n";

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    const std::string& dir = fuzz::scratch_dir();
    fuzz::write_file(dir + "/p.hex", image_hex);
    fuzz::write_file(dir + "/p.bin", std::string_view(image_bin, sizeof image_bin - 1));
    fuzz::write_file(dir + "/p.ctl", control);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    const std::vector<std::string> args = fuzz::split_arguments(data, size);
    for (const std::string& arg : args)
        if (fuzz::leaves_scratch(arg)) return 0;

    const fuzz::ToolRun run = fuzz::run_tool(args, fuzz::runs_whole(data, size));
    std::string base;
    for (const std::string& arg : args)
        if (!arg.empty() && arg[0] != '-' && arg[0] != '/') {
            base = arg;
            break;
        }
    fuzz::check_run(run, fuzz::scratch_dir() + "/" + base + TOOL_EXT, true);
    if (!base.empty()) fuzz::remove_file(fuzz::scratch_dir() + "/" + base + TOOL_EXT);
    return 0;
}
