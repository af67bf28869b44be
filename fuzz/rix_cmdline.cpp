// rix's command line: a whole run with fuzzed arguments (split at NUL bytes)
// in a folder that holds p.hex and p.bin.
#include <cstddef>
#include <cstdint>
#include <sstream>
#include <string>
#include <vector>

#include "i8080/rix.h"
#include "support.h"

namespace {

// A call, a jump back, an address load and a loop with a conditional jump.
const char image_hex[] = ":09000000CD0900C300002100013C\r\n"
                         ":090009003E05D3103DC20B00C9F5\r\n"
                         ":00000001FF\r\n";
const uint8_t image_bin[] = {0xCD, 0x09, 0x00, 0xC3, 0x00, 0x00, 0x21, 0x00, 0x01,
                             0x3E, 0x05, 0xD3, 0x10, 0x3D, 0xC2, 0x0B, 0x00, 0xC9};

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    const std::string& dir = fuzz::scratch_dir();
    fuzz::write_file(dir + "/p.hex", image_hex);
    fuzz::write_file(dir + "/p.bin", std::string_view(reinterpret_cast<const char*>(image_bin), sizeof image_bin));
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    const std::vector<std::string> args = fuzz::split_arguments(data, size);
    for (const std::string& arg : args)
        if (fuzz::leaves_scratch(arg)) return 0;
    if (!args.empty() && !args[0].empty() && args[0][0] == '/') return 0; // an absolute file name

    const std::string& dir = fuzz::scratch_dir();
    std::ostringstream console;
    i8080::Rix rix(console, dir);
    const int code = rix.run(args);
    const std::string text = console.str();
    if (code == i8080::EXIT_DONE) {
        const bool usage = args.empty();
        if (usage == fuzz::ends_with(text, "\nDone"))
            fuzz::fail(usage ? "usage text ends with \"Done\"" : "exit code 0 without \"Done\"", text);
    } else if (code != i8080::EXIT_FILE) {
        fuzz::fail("unexpected exit code", text);
    }
    if (!args.empty()) fuzz::remove_file(dir + "/" + args[0] + ".rix");
    return 0;
}
