// rix's loaders: a whole run over a fuzzed Intel HEX file (RIX_HEX) or
// binary file, with fuzzed d and x options in front of the file.
#include <cstddef>
#include <cstdint>
#include <sstream>
#include <string>
#include <vector>

#include "i8080/rix.h"
#include "support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
#ifdef RIX_HEX
    static const char* const name = "p.hex";
#else
    static const char* const name = "p.bin";
#endif
    static const std::string dir = fuzz::scratch_dir();
    static const std::string input = dir + "/" + name;
    static const std::string output = dir + "/p.rix";

    const fuzz::LoaderInput in = fuzz::split_loader_input(data, size, fuzz::OPT_D | fuzz::OPT_X);
    fuzz::write_file(input, in.file);
    fuzz::remove_file(output);

    std::vector<std::string> args{"p"};
#ifndef RIX_HEX
    args.push_back("b");
#endif
    args.insert(args.end(), in.options.begin(), in.options.end());

    std::ostringstream console;
    i8080::Rix rix(console, dir);
    const int code = rix.run(args);
    const std::string text = console.str();
    if (code == i8080::EXIT_DONE) {
        if (!fuzz::ends_with(text, "\nDone")) fuzz::fail("exit code 0 without \"Done\"", text);
        if (!fuzz::ends_with(fuzz::read_file(output), "\tend\n;\n\n")) fuzz::fail("listing without its end line", text);
    } else if (code != i8080::EXIT_FILE) {
        fuzz::fail("unexpected exit code", text);
    }
    return 0;
}
