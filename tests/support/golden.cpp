/*
 * Runs a processor on stored cases and compares its console text and the files it writes with
 * stored results. A case is a directory with a file "args"; files named "expected." plus an
 * extension hold the results and the rest are inputs. Each case is read, run through run_program
 * and then compared in both directions, so missing and surplus files both fail. With GOLDEN_UPDATE
 * set to 1 the results are written to the case instead of compared.
 */
#include "golden.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <regex>

namespace support {

namespace fs = std::filesystem;

std::vector<std::string> golden_cases(const std::string& root) {
    std::vector<std::string> cases;
    std::error_code ec;
    // Errors go to ec instead of being thrown, so a root that doesn't exist gives an empty list.
    // An error on the way ends the walk and keeps the cases found so far.
    for (auto it = fs::recursive_directory_iterator(root, ec); !ec && it != fs::recursive_directory_iterator();
         it.increment(ec)) {
        if (it->is_regular_file() && it->path().filename() == "args")
            cases.push_back(it->path().parent_path().string());
    }
    // Directory order is not fixed; sorting makes the cases run in the same order everywhere.
    std::sort(cases.begin(), cases.end());
    return cases;
}

std::string mask_date(const std::string& listing) {
    // Matches only a line that is nothing but a semicolon, two spaces, a date and a time: ";
    // 1/2/2005 8:04" becomes ";  <date>". The line end is looked at but not consumed, so it stays
    // in the text and can begin the match for a date on the next line.
    static const std::regex date("(^|\n);  [0-9]+/[0-9]+/[0-9]+ [0-9]+:[0-9][0-9](?=\r?\n|$)");
    return std::regex_replace(listing, date, "$1;  <date>");
}

namespace {

// Takes one argument per line, spaces included. A carriage return at the end is dropped and empty
// lines are skipped, so "-a\r\n\nb" gives "-a" and "b", and an empty argument can't be expressed.
std::vector<std::string> read_args(const std::string& text) {
    std::vector<std::string> args;
    size_t at = 0;
    while (at < text.size()) {
        size_t nl = text.find('\n', at);
        // The last line may lack its newline; at then passes the end of the text and the loop
        // stops.
        if (nl == std::string::npos) nl = text.size();
        std::string arg = text.substr(at, nl - at);
        if (!arg.empty() && arg.back() == '\r') arg.pop_back();
        if (!arg.empty()) args.push_back(arg);
        at = nl + 1;
    }
    return args;
}

void write_file(const fs::path& path, const std::string& contents) {
    // Binary mode keeps the line endings exactly as the run produced them.
    std::FILE* f = std::fopen(path.string().c_str(), "wb");
    ASSERT_NE(f, nullptr) << path;
    std::fwrite(contents.data(), 1, contents.size(), f);
    std::fclose(f);
}

} // namespace

void check_golden_case(const std::string& dir, const ProcessorFactory& factory) {
    SCOPED_TRACE("golden case " + dir);
    Files inputs;
    std::vector<std::string> expected_names;
    std::string args_text;
    for (const auto& entry : fs::directory_iterator(dir)) {
        if (!entry.is_regular_file()) continue;
        std::string name = entry.path().filename().string();
        std::string contents;
        ASSERT_TRUE(read_file(entry.path().string(), contents)) << name;
        if (name == "args") args_text = contents;
        else if (name.rfind("expected.", 0) == 0) expected_names.push_back(name);
        else inputs[name] = contents;
    }
    RunResult result = run_program(factory, inputs, read_args(args_text));
    const bool update = std::getenv("GOLDEN_UPDATE") && std::string(std::getenv("GOLDEN_UPDATE")) == "1";

    // Generated files: those that were not inputs.
    std::map<std::string, std::string> generated; // extension -> contents
    for (const auto& [name, contents] : result.files) {
        if (inputs.count(name)) continue;
        size_t dot = name.rfind('.');
        // Stored under the text after the last dot, to match the names of the expected files:
        // "a.b.lst" goes under "lst", and a name without a dot under itself.
        generated[dot == std::string::npos ? name : name.substr(dot + 1)] = contents;
    }
    // Writes the results and returns before any comparison, so an update run does not test the
    // output.
    if (update) {
        write_file(fs::path(dir) / "expected.console", result.console);
        for (const auto& [ext, contents] : generated) write_file(fs::path(dir) / ("expected." + ext), contents);
        return;
    }
    bool console_checked = false;
    for (const std::string& name : expected_names) {
        std::string expected;
        ASSERT_TRUE(read_file((fs::path(dir) / name).string(), expected));
        std::string ext = name.substr(std::string("expected.").size());
        if (ext == "console") {
            console_checked = true;
            EXPECT_EQ(result.console, expected) << "console of " << dir;
            continue;
        }
        auto it = generated.find(ext);
        if (it == generated.end()) {
            // Records the failure and goes on, so one run reports every file of the case that
            // differs.
            ADD_FAILURE() << "no ." << ext << " file was written in " << dir;
            continue;
        }
        // Dates are masked on both sides, since the stored file carries the time of an earlier
        // run.
        EXPECT_EQ(mask_date(it->second), mask_date(expected)) << "file ." << ext << " of " << dir;
    }
    EXPECT_TRUE(console_checked) << dir << " has no expected.console";
    // The other direction: a generated file without a stored counterpart is a failure too.
    for (const auto& [ext, contents] : generated) {
        (void)contents;
        EXPECT_NE(std::find(expected_names.begin(), expected_names.end(), "expected." + ext), expected_names.end())
            << "unexpected ." << ext << " file written in " << dir;
    }
}

void check_golden_cases(const std::string& root, const ProcessorFactory& factory) {
    std::vector<std::string> cases = golden_cases(root);
    // Without this a wrong root would run no case at all and still pass.
    ASSERT_FALSE(cases.empty()) << "no golden cases below " << root;
    for (const std::string& dir : cases) check_golden_case(dir, factory);
}

} // namespace support
