/*
 * Runs the filter with its messages on standard output and returns its exit code.
 */
#include <iostream>

#include "filters/wendle.h"

int main(int argc, char** argv) { return filters::run_wendle({argv, static_cast<std::size_t>(argc)}, std::cout); }
