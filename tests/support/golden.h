// Golden end-to-end cases: a folder per case holding the input files, an "args" file
// (one argument per line), "expected.<ext>" for each generated file (a listing
// prog.vak is compared with expected.vak) and "expected.console".
//
// The header's date line is masked on both sides. With GOLDEN_UPDATE=1 in the
// environment the expected files are rewritten from the actual run instead (check
// the differences before committing them).
#pragma once
#include <string>
#include <vector>

#include "run.h"

namespace support {

// The case folders below root (sorted), each one a folder holding an "args" file.
std::vector<std::string> golden_cases(const std::string& root);

// Replaces the header's date line (";  m/d/yyyy h:mm") by ";  <date>".
std::string mask_date(const std::string& listing);

// Runs one case and reports every difference with gtest (EXPECT_*).
void check_golden_case(const std::string& dir, const ProcessorFactory& factory);

// All cases below root; fails when there is none.
void check_golden_cases(const std::string& root, const ProcessorFactory& factory);

} // namespace support
