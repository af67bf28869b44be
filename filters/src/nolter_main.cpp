/*
 * Hands the command line to the filter; its result becomes the exit code.
 */
#include <iostream>

#include "filters/nolter.h"

int main(int argc, char** argv) { return filters::run_nolter({argv, static_cast<std::size_t>(argc)}, std::cout); }
