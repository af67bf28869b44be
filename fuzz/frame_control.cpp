// The control-file reader of vak, pelk or mub: a whole run over a fuzzed
// control file beside a fuzzed binary image. The input is the option byte
// (and offset) of the loader targets, one byte giving the image length in
// units of 16 bytes, the image, and then the control file.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "frame_tool.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    static const std::string image = fuzz::scratch_dir() + "/p.bin";
    static const std::string control = fuzz::scratch_dir() + "/p.ctl";
    static const std::string output = fuzz::scratch_dir() + "/p" TOOL_EXT;

    const fuzz::LoaderInput in = fuzz::split_loader_input(data, size, fuzz::OPT_ALL);
    std::string_view rest = in.file;
    std::size_t image_size = 0;
    if (!rest.empty()) {
        image_size = std::min<std::size_t>(16u * static_cast<unsigned char>(rest[0]), rest.size() - 1);
        rest.remove_prefix(1);
    }
    fuzz::write_file(image, rest.substr(0, image_size));
    fuzz::write_file(control, rest.substr(image_size));
    fuzz::remove_file(output);

    std::vector<std::string> args{"p", "b"};
    args.insert(args.end(), in.options.begin(), in.options.end());
    fuzz::check_run(fuzz::run_tool(args, fuzz::runs_whole(data, size)), output, false);
    return 0;
}
