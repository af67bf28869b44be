// The corpus of compiled programs and its truth. Each truth covers its image
// byte for byte and agrees with our decoders on every instruction's length; made
// into a control file it gives a listing that shows the truth exactly and that
// the assembler turns back into the image. That proves corpus, truth and scorer
// together.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <sstream>

#include "as31_support.h"
#include "frame/console.h"
#include "frame/context.h"
#include "i8051/vak.h"
#include "pasmo_support.h"
#include "support/peer_tools.h"
#include "support/run.h"
#include "support/score.h"
#include "z80/pelk.h"

#ifndef CORPUS_DIR
#error "CORPUS_DIR must name tests/corpus"
#endif

namespace {

// Checks every program named in corpus.list against its truth file, once through the decoders and
// once through a whole listing. corpus() turns the list into entries, and the Corpus fixture loads
// the image and truth for each. The first test decodes every code item directly; the second makes
// a control file, runs the disassembler with it, scores the listing and hands it to an assembler.
// Entry::cpu chooses the processor, listing format and assembler.
struct Entry {
    std::string cpu;  // "8051" or "z80"
    std::string path; // of the image, below CORPUS_DIR
    std::string name; // the image's name without extension
};

// Test names and failure messages show the image.
void PrintTo(const Entry& e, std::ostream* os) { *os << e.path; }

std::vector<Entry> corpus() {
    std::vector<Entry> entries;
    std::ifstream list(CORPUS_DIR "/corpus.list");
    for (std::string line; std::getline(list, line);) {
        if (line.empty() || line[0] == '#') continue;
        std::istringstream fields(line);
        Entry e;
        fields >> e.cpu >> e.path;
        // Without a slash, find_last_of gives npos, and npos + 1 wraps to 0, so the whole path is
        // kept. The next line cuts at the first dot: images/cmdshell-51.hex becomes cmdshell-51.
        e.name = e.path.substr(e.path.find_last_of('/') + 1);
        e.name = e.name.substr(0, e.name.find('.'));
        entries.push_back(e);
    }
    return entries;
}

std::string read_text(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), {});
}

// Found by name alone, so two entries with the same file name would share one truth.
std::string truth_path(const Entry& e) { return CORPUS_DIR "/images/" + e.name + ".truth"; }

// What truth-to-ctl.sh makes of the truth.
std::string control_file(const Entry& e) {
    std::string cmd = "bash '" CORPUS_DIR "/truth-to-ctl.sh' '" + truth_path(e) + "'";
    std::string text;
    if (std::FILE* p = popen(cmd.c_str(), "r")) {
        char buf[4096];
        for (size_t n; (n = std::fread(buf, 1, sizeof buf, p)) > 0;) text.append(buf, n);
        // Output of a failed script may be partial, so it is thrown away; callers take an empty
        // string as failure.
        if (pclose(p) != 0) text.clear();
    }
    return text;
}

bool tool_missing(const char* name) {
    // The shell's command -v exits nonzero when it does not find the name.
    return std::system(("command -v " + std::string(name) + " >/dev/null 2>&1").c_str()) != 0;
}

class Corpus : public ::testing::TestWithParam<Entry> {
protected:
    void SetUp() override {
        const Entry& e = GetParam();
        hex_ = read_text(CORPUS_DIR "/" + e.path);
        ASSERT_FALSE(hex_.empty()) << e.path;
        image_ = score::parse_hex(hex_);
        std::string error;
        ASSERT_TRUE(score::parse_truth(read_text(truth_path(e)), truth_, error)) << error;
        // An empty truth would let the loops over its items pass without checking anything.
        ASSERT_FALSE(truth_.items.empty());
    }

    // Makes a new processor at each call; any cpu other than 8051 gets the Z80 one.
    std::unique_ptr<frame::Processor> processor() const {
        if (GetParam().cpu == "8051") return std::make_unique<i8051::Vak>();
        return std::make_unique<z80::Pelk>();
    }

    std::string hex_;
    score::Image image_;
    score::Truth truth_;
};

TEST_P(Corpus, TruthCoversTheImageWithTheLengthsWeDecode) {
    EXPECT_EQ(score::coverage_faults(truth_, image_), "");

    std::unique_ptr<frame::Processor> proc = processor();
    frame::Console console;
    frame::RunContext ctx(*proc, console);
    for (uint32_t a = 0; a < 0x10000; ++a) {
        // Only loaded addresses are copied into the context, so gaps in the image stay unset
        // there.
        if (!image_.loaded(a)) continue;
        ctx.images.set_byte(a, static_cast<uint8_t>(image_.byte[a]));
        ctx.images.set_flag(a, 0x00);
    }
    ctx.load_offset = 0;
    ctx.highest_address = 0xFFFF;
    size_t instructions = 0, faults = 0;
    for (const score::Item& item : truth_.items) {
        if (!item.code) continue;
        ++instructions;
        // Each item is decoded from a fresh entry state at its own start, so a wrong length does
        // not shift the items after it.
        frame::FlowState state = proc->entry_state(item.start);
        unsigned decoded = proc->decode(ctx, item.start, state).length;
        // Every mismatch is reported up to the tenth, which keeps a badly wrong truth from
        // flooding the log.
        if (decoded != item.length && faults++ < 10)
            ADD_FAILURE() << std::hex << "at " << item.start << ": truth " << item.length << ", decoded " << decoded;
    }
    // Guards against a truth that marks almost everything as data and so leaves few lengths to
    // compare.
    EXPECT_GT(instructions, 100u);
}

TEST_P(Corpus, TruthControlFileGivesAListingOfTheTruthThatAssemblesBack) {
    const Entry& e = GetParam();
    const bool i8051 = e.cpu == "8051";
    const std::string ctl = control_file(e);
    ASSERT_FALSE(ctl.empty()) << "truth-to-ctl.sh failed";

    // The factory captures the fixture by reference, so it may only be used while this test runs.
    support::ProcessorFactory factory = [&]() -> std::unique_ptr<frame::Processor> { return processor(); };
    support::RunResult run =
        support::run_program(factory, {{e.name + ".hex", hex_}, {e.name + ".ctl", ctl}}, {e.name, "d"});
    ASSERT_EQ(run.exit_code, 0) << run.console;
    const std::string listing = run.file(e.name + (i8051 ? ".vak" : ".z80"));
    ASSERT_FALSE(listing.empty());

    score::View view = score::read_listing(listing, i8051 ? score::Format::Vak : score::Format::Pelk);
    score::Score s = score::score(truth_, image_, view);
    // The message is evaluated only when the check fails, so front() is not called on an empty
    // list.
    EXPECT_TRUE(view.unread.empty()) << view.unread.front();
    EXPECT_EQ(view.overlaps, 0u);
    EXPECT_EQ(s.value_faults, 0u);
    // Hits must equal totals: every code and data byte of the truth has to be shown as what it is.
    EXPECT_EQ(s.code_hit, s.code_bytes);
    EXPECT_EQ(s.data_hit, s.data_bytes);
    EXPECT_EQ(s.wrong_starts, 0u);

    std::string faults;
    if (i8051) {
        // Asked for only after the scoring, so those checks run even where the assembler is not
        // installed.
        PEER_TOOL_REQUIRE(!tool_missing("as31"), "as31", "Debian package as31");
        std::map<uint16_t, uint8_t> bytes;
        for (uint32_t a = 0; a < 0x10000; ++a)
            if (image_.loaded(a)) bytes[static_cast<uint16_t>(a)] = static_cast<uint8_t>(image_.byte[a]);
        faults = as31rt::round_trip_faults(listing, bytes);
    } else {
        PEER_TOOL_REQUIRE(!tool_missing("pasmo"), "pasmo", "Debian package pasmo");
        std::map<uint32_t, uint8_t> bytes;
        for (uint32_t a = 0; a < 0x10000; ++a)
            if (image_.loaded(a)) bytes[a] = static_cast<uint8_t>(image_.byte[a]);
        faults = z80test::round_trip_faults("pasmo", listing, bytes);
    }
    // Cuts a long fault report to 2000 characters; an empty one stays empty and passes.
    EXPECT_EQ(faults.substr(0, 2000), "");
}

INSTANTIATE_TEST_SUITE_P(Images, Corpus, ::testing::ValuesIn(corpus()), [](const auto& info) {
    std::string name = info.param.name;
    for (char& c : name)
        if (c == '-') c = '_';
    return name;
});

} // namespace
