// trace-score: scores listings against the truth of their images, one line each
// and a total; or checks that truths cover their images exactly.
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "support/score.h"

namespace {

// Options come first, then file names, taken in groups of three (image, truth, listing) or, with
// -c, of two. Each group is loaded afresh; its listing is read into a view, scored against truth
// and image, and added to a running total. Scores go to stdout and complaints to stderr. The exit
// status is 2 for bad usage or an input that cannot be read or parsed, 1 when a -c or -x check
// fails, and 0 otherwise.
const char usage[] = "Usage: trace-score -m 8051|z80|dis51 [-x] IMAGE TRUTH LISTING [IMAGE TRUTH LISTING]...\n"
                     "       trace-score -c IMAGE TRUTH [IMAGE TRUTH]...\n"
                     "  -m  the listing's form: vak or pelk with the d option, or dis51 -l\n"
                     "  -x  exit status 1 unless every listing shows its truth exactly\n"
                     "  -c  check that each truth covers every loaded byte of its image once\n";

// Binary mode keeps line ends as they are stored. An empty file succeeds with empty text; false
// means the file could not be opened.
bool read_text(const std::string& path, std::string& text) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    text.assign(std::istreambuf_iterator<char>(in), {});
    return true;
}

// The image's file name without folder and extension.
std::string name_of(const std::string& path) {
    // Without a slash, npos + 1 wraps to 0 and the whole path is kept; without a dot, the whole
    // name is. "out/a.b.hex" gives "a.b".
    std::string name = path.substr(path.find_last_of('/') + 1);
    return name.substr(0, name.find_last_of('.'));
}

bool load(const std::string& image_path, const std::string& truth_path, score::Image& image, score::Truth& truth) {
    std::string error, text;
    if (!score::load_image(image_path, image, error)) {
        std::fprintf(stderr, "trace-score: %s\n", error.c_str());
        return false;
    }
    if (!read_text(truth_path, text)) {
        std::fprintf(stderr, "trace-score: cannot read %s\n", truth_path.c_str());
        return false;
    }
    if (!score::parse_truth(text, truth, error)) {
        std::fprintf(stderr, "trace-score: %s: %s\n", truth_path.c_str(), error.c_str());
        return false;
    }
    return true;
}

} // namespace

int main(int argc, char** argv) {
    std::vector<std::string> args(argv + 1, argv + argc);
    std::string form;
    bool exact = false, check = false;
    size_t k = 0;
    // Stops at the first argument that is no option, so options must precede the files; a lone "-"
    // counts as a file name.
    for (; k < args.size() && args[k].size() > 1 && args[k][0] == '-'; ++k) {
        if (args[k] == "-m" && k + 1 < args.size()) form = args[++k];
        else if (args[k] == "-x") exact = true;
        else if (args[k] == "-c") check = true;
        else {
            std::fputs(usage, stderr);
            return 2;
        }
    }
    std::vector<std::string> files(args.begin() + static_cast<long>(k), args.end());
    const size_t group = check ? 2 : 3;
    score::Format format = score::Format::Vak;
    // A missing or unknown form empties the list, so that the test below prints the usage. With -c
    // no listing is read, and the form does not matter.
    if (form == "z80") format = score::Format::Pelk;
    else if (form == "dis51") format = score::Format::Dis51;
    else if (form != "8051" && !check) files.clear();
    if (files.empty() || files.size() % group != 0) {
        std::fputs(usage, stderr);
        return 2;
    }

    int status = 0;
    score::Score total;
    for (size_t i = 0; i < files.size(); i += group) {
        score::Image image;
        score::Truth truth;
        // Ends the whole run, but the lines of earlier groups are already printed.
        if (!load(files[i], files[i + 1], image, truth)) return 2;
        const std::string name = name_of(files[i]);
        if (check) {
            std::string faults = score::coverage_faults(truth, image);
            if (!faults.empty()) {
                std::fprintf(stderr, "%s: the truth does not cover the image exactly:\n%s", name.c_str(),
                             faults.c_str());
                status = 1;
            }
            continue;
        }
        std::string listing;
        if (!read_text(files[i + 2], listing)) {
            std::fprintf(stderr, "trace-score: cannot read %s\n", files[i + 2].c_str());
            return 2;
        }
        score::View view = score::read_listing(listing, format);
        score::Score s = score::score(truth, image, view);
        total += s;
        std::printf("%s\n", score::format_line(name, s).c_str());
        for (size_t n = 0; n < view.unread.size() && n < 5; ++n)
            std::fprintf(stderr, "%s: line not read: %s\n", name.c_str(), view.unread[n].c_str());
        if (s.value_faults || view.overlaps)
            std::fprintf(stderr, "%s: %zu bytes shown otherwise than the image holds, %zu shown twice\n", name.c_str(),
                         s.value_faults, view.overlaps);
        // exact() compares only hits and starts, so unread lines, differing values and overlaps
        // have to be tested here as well.
        if (exact && (!s.exact() || !view.unread.empty() || s.value_faults || view.overlaps)) status = 1;
    }
    // For a single listing the total would only repeat its line.
    if (!check && files.size() > group) std::printf("%s\n", score::format_line("total", total).c_str());
    return status;
}
