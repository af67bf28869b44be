// rix: thin command-line front over the i8080 library.
#include <iostream>
#include <string>
#include <vector>

#include "i8080/rix.h"

int main(int argc, char** argv) {
    const std::vector<std::string> args(argv + 1, argv + argc);
    i8080::Rix rix(std::cout);
    const int code = rix.run(args);
    std::cout.flush();
    return code;
}
