// The instruction writer over the whole documented instruction set: one image
// holds every unprefixed, CB, ED, DD, FD, DD CB and FD CB form, and its listing
// must show each of them, in order, as the encoding defines it.
#include <gtest/gtest.h>

#include "documented_forms.h"
#include "pelk_run.h"

using namespace z80test;

namespace {

// The instruction fields of the listing's code lines, label fields removed.
std::vector<std::string> instruction_fields(const std::string& listing) {
    std::vector<std::string> fields;
    for (const std::string& line : split_lines(listing)) {
        if (line.empty() || line[0] == ';' || line.rfind("\torg\t", 0) == 0 || line == "\tend" ||
            line.find("\tequ\t") != std::string::npos)
            continue;
        size_t tab = line.find('\t');
        if (tab == std::string::npos) continue; // a label alone on its line
        fields.push_back(line.substr(tab + 1));
    }
    return fields;
}

} // namespace

TEST(Z80Forms, EveryDocumentedFormIsWrittenAsTheEncodingDefinesIt) {
    FormImage image = layout_forms(0x0000);
    ASSERT_GT(image.forms.size(), 690u);
    Job job;
    job.bin = image.bytes;
    RunResult r = run_pelk(job);
    ASSERT_EQ(r.code, 0) << r.console;
    std::vector<std::string> fields = instruction_fields(r.listing);
    ASSERT_EQ(fields.size(), image.forms.size()) << r.listing;
    for (size_t i = 0; i < fields.size(); ++i) {
        const PlacedForm& f = image.forms[i];
        EXPECT_EQ(fields[i], listing_text(f.text)) << "at " << std::hex << f.addr;
    }
    // The only name outside the image is the 16-bit operand of the forms.
    EXPECT_NE(r.listing.find("\nX1234\tequ\t1234h"), std::string::npos);
}

// With -d every line lists exactly the bytes of its form: lengths of both passes
// and of the writer agree with the encoding.
TEST(Z80Forms, CommentFieldsListTheBytesOfEachForm) {
    FormImage image = layout_forms(0x4000);
    Job job;
    job.bin = image.bytes;
    job.args = {"prog", "x4000", "d"};
    RunResult r = run_pelk(job);
    ASSERT_EQ(r.code, 0) << r.console;
    size_t k = 0;
    for (const std::string& line : split_lines(r.listing)) {
        size_t c = line.find("\t; ");
        if (c == std::string::npos || line[0] == ';') continue;
        ASSERT_LT(k, image.forms.size());
        const PlacedForm& f = image.forms[k++];
        char expect[64];
        int n = std::snprintf(expect, sizeof expect, "; %04x ", unsigned(f.addr));
        for (uint8_t b : f.bytes) n += std::snprintf(expect + n, sizeof expect - n, " %02x", b);
        EXPECT_EQ(line.substr(c + 1, n), expect) << line;
    }
    EXPECT_EQ(k, image.forms.size());
}
