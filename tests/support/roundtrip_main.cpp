// trace-roundtrip: assembles a vak listing with as31 or a pelk listing with pasmo
// and compares the bytes with the image's.
#include <cstdio>
#include <fstream>
#include <iterator>
#include <map>
#include <string>

#include "as31_support.h"
#include "pasmo_support.h"
#include "support/score.h"

// Exit status 1 means the assembled bytes differ or the assembler found fault; 2 means the
// comparison never took place, because of wrong arguments or a file that cannot be read.
int main(int argc, char** argv) {
    if (argc != 5 || std::string(argv[1]) != "-m" ||
        (std::string(argv[2]) != "8051" && std::string(argv[2]) != "z80")) {
        std::fputs("Usage: trace-roundtrip -m 8051|z80 IMAGE LISTING\n"
                   "  exit status 0 when as31 (8051) or pasmo (z80) gives back the image's bytes\n",
                   stderr);
        return 2;
    }
    // The usage check above leaves just two values, so anything but 8051 is z80 from here on.
    const bool i8051 = std::string(argv[2]) == "8051";
    score::Image image;
    std::string error;
    if (!score::load_image(argv[3], image, error)) {
        std::fprintf(stderr, "trace-roundtrip: %s\n", error.c_str());
        return 2;
    }
    std::ifstream in(argv[4], std::ios::binary);
    if (!in) {
        std::fprintf(stderr, "trace-roundtrip: cannot read %s\n", argv[4]);
        return 2;
    }
    const std::string listing((std::istreambuf_iterator<char>(in)), {});
    std::string faults;
    if (i8051) {
        // Holds the loaded addresses alone; a hole in the image has no entry, which keeps it
        // distinct from a loaded 00.
        std::map<uint16_t, uint8_t> bytes;
        for (uint32_t a = 0; a < 0x10000; ++a)
            if (image.loaded(a)) bytes[static_cast<uint16_t>(a)] = static_cast<uint8_t>(image.byte[a]);
        faults = as31rt::round_trip_faults(listing, bytes);
    } else {
        std::map<uint32_t, uint8_t> bytes;
        for (uint32_t a = 0; a < 0x10000; ++a)
            if (image.loaded(a)) bytes[a] = static_cast<uint8_t>(image.byte[a]);
        faults = z80test::round_trip_faults("pasmo", listing, bytes);
    }
    // An empty text is the sign of success. Otherwise the report is cut at the listing marker, if
    // there is one, and then to 3000 characters.
    if (faults.empty()) return 0;
    // The faults come first; as31's report goes on with the whole listing.
    std::fprintf(stderr, "%s\n", faults.substr(0, faults.find("--- listing ---")).substr(0, 3000).c_str());
    return 1;
}
