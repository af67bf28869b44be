// Loading: the highest location printed, and the range the passes then walk.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "support.h"

namespace {

using rix_test::hex_file;
using rix_test::hex_record;
using Bytes = std::vector<std::uint8_t>;

// mov b,c: one byte, never filler, so every loaded address shows in the listing.
Bytes code(std::size_t n) { return Bytes(n, 0x41); }

// Covers the addresses from `from` up to but not including `to`. The last record is not shortened,
// so the span has to be a multiple of size: blocks(0, 0x1000, 16) gives 256 entries, keyed 0x0000
// to 0x0ff0.
std::map<unsigned, Bytes> blocks(unsigned from, unsigned to, unsigned size) {
    std::map<unsigned, Bytes> r;
    for (unsigned a = from; a < to; a += size) r[a] = code(size);
    return r;
}

struct LoadCase {
    const char* what;
    std::vector<std::string> args; // option d is added
    std::string file;
    std::string content;
    // One past the last loaded byte, as four lower-case hex digits, but held at ffff: bytes
    // through 01ff give 0200, while bytes through ffff give ffff, because 10000 does not fit in 16
    // bits.
    const char* highest;
    unsigned first, last; // first and last address written
};

TEST(Loading, HighestLocationAndWalkedRange) {
    const LoadCase cases[] = {
        {"hex 0000-0fff prints one past the end",
         {"p"},
         "p.hex",
         hex_file(blocks(0, 0x1000, 16)),
         "1000",
         0x0000,
         0x0fff},
        {"binary with x100 loads at 0100",
         {"p", "b", "x100"},
         "p.bin",
         rix_test::bytes(code(0x100)),
         "0200",
         0x0100,
         0x01ff},
        {"hex with x100 loads at record addresses, walks from 0100",
         {"p", "x100"},
         "p.hex",
         hex_file(blocks(0, 0x200, 32)),
         "0200",
         0x0100,
         0x01ff},
        {"hex ending at ffff", {"p"}, "p.hex", hex_file({{0xFFF0, code(16)}}), "ffff", 0xfff0, 0xffff},
        {"hex reaching ffff before a lower record",
         {"p"},
         "p.hex",
         hex_record(0xFFF0, code(16)) + hex_record(0x1000, code(16)) + ":00000001FF\n",
         "ffff",
         0x1000,
         0xffff},
        {"hex record wrapping past ffff",
         {"p", "x8000"},
         "p.hex",
         hex_file({{0xFFF8, code(16)}}),
         "ffff",
         0xfff8,
         0xffff},
        {"binary ending at ffff", {"p", "b", "xfff0"}, "p.bin", rix_test::bytes(code(16)), "ffff", 0xfff0, 0xffff},
        {"binary running past ffff", {"p", "b", "xfff0"}, "p.bin", rix_test::bytes(code(32)), "ffff", 0xfff0, 0xffff},
    };
    for (const LoadCase& c : cases) {
        SCOPED_TRACE(c.what);
        rix_test::TempDir dir;
        dir.write(c.file, c.content);
        std::vector<std::string> args = c.args;
        // d goes last because run_rix takes the listing's name from args[0], which has to stay p.
        // The option makes the listing carry the address comments that comment_addresses reads
        // below.
        args.push_back("d");
        const auto r = rix_test::run_rix(dir, args);
        ASSERT_EQ(r.code, 0) << r.console;
        // Only a fragment is searched for, since page progress can stand before it. The carriage
        // return belongs to the text: this line is drawn over the progress.
        EXPECT_NE(r.console.find(std::string("\rHighest location = ") + c.highest + "\n"), std::string::npos)
            << r.console.substr(0, 300);
        ASSERT_TRUE(r.listing.has_value());
        const auto addrs = rix_test::comment_addresses(*r.listing);
        // front() and back() are undefined on an empty vector, so the case stops here when no
        // address was listed.
        ASSERT_FALSE(addrs.empty());
        EXPECT_EQ(addrs.front(), c.first);
        EXPECT_EQ(addrs.back(), c.last);
        // Each address in the walked range once, in order.
        for (std::size_t i = 1; i < addrs.size(); ++i) EXPECT_GT(addrs[i], addrs[i - 1]);
    }
}

// The console lines of a pass that walks from `from` through ffff: one for every
// page it enters, then ffff.
std::string walk_through_ffff(const std::string& pass, unsigned from) {
    // No carriage return before the first step: the caller's text puts it at the start of a
    // console line.
    std::string text = pass + " 0000";
    char step[16];
    // Starts at the next page boundary above `from`: 0x8080 gives 0x8100, and 0 gives 0x0100
    // because 0000 is already written. page is wider than 16 bits, so it can step from 0xff00 to
    // 0x10000 and end the loop.
    for (unsigned page = (from & 0xFF00) + 0x100; page <= 0xFF00; page += 0x100) {
        std::snprintf(step, sizeof step, "\r%s %04x", pass.c_str(), page);
        text += step;
    }
    return text + "\r" + pass + " ffff";
}

// Nothing loaded: the highest location is ffff and both passes walk from the
// offset through ffff, whatever the offset.
TEST(Loading, EmptyFileWalksFromTheOffsetThroughFfff) {
    const struct {
        std::vector<std::string> args;
        std::string file;
        unsigned from;
    } cases[] = {
        {{"p"}, "p.hex", 0},
        {{"p", "b"}, "p.bin", 0},
        {{"p", "b", "x100"}, "p.bin", 0x100},
        {{"p", "x100"}, "p.hex", 0x100},
        {{"p", "bx8080"}, "p.bin", 0x8080},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file + " from " + std::to_string(c.from));
        rix_test::TempDir dir;
        dir.write(c.file, "");
        const auto r = rix_test::run_rix(dir, c.args);
        EXPECT_EQ(r.code, 0);
        // One string spans the highest location, both passes and the start of the third, so any
        // extra or missing console output between them fails the test.
        EXPECT_NE(r.console.find("\rHighest location = ffff\n" + walk_through_ffff("Pass 1", c.from) + "\n" +
                                 walk_through_ffff("Pass 2", c.from) + "\nPass 3"),
                  std::string::npos)
            << r.console;
        // The listing is compared whole: the heading and the end line, with no org and no
        // instruction. An absent listing is also unequal to the text.
        EXPECT_EQ(r.listing, ";\n;  8080/8085 Disassembly of " + c.file + "\n;\n\tend\n;\n\n");
    }
}

// Blank lines and lines that are not records are skipped; without an end record the
// file is read to its end, and every record is loaded once.
TEST(Loading, SkipsNonRecordsAndNeedsNoEndRecord) {
    rix_test::TempDir dir;
    // The lone colon has no count to read and is skipped like the other lines. The two records
    // together give 3E 07 C9 at 0000 to 0002, which is why the expected listing has a single org.
    dir.write("p.hex", "\n# notes\n:\nnot a record\n" + hex_record(0, {0x3E, 0x07}) + "\n" + hex_record(2, {0xC9}));
    const auto r = rix_test::run_rix(dir, {"p"});
    EXPECT_EQ(r.code, 0);
    EXPECT_EQ(r.listing, ";\n;  8080/8085 Disassembly of p.hex\n;\n\torg\t0\n;\n\tmvi\ta,7\n\tret\n;\n;\n\tend\n;\n\n");
}

// The record with count 00 ends loading, so the ret at 0001 is not stored and the highest location
// is 0001, not 0002. The last line is not reached either: its count of 41 hex, 65 bytes, would end
// the run with code 2.
TEST(Loading, StopsAtTheFirstCountZero) {
    rix_test::TempDir dir;
    dir.write("p.hex", hex_record(0, {0xC9}) + ":00000001FF\n" + hex_record(1, {0xC9}) + ":41nonsense\n");
    const auto r = rix_test::run_rix(dir, {"p"});
    EXPECT_EQ(r.code, 0);
    EXPECT_NE(r.console.find("\rHighest location = 0001\n"), std::string::npos);
}

TEST(Loading, RecordFormsThatLoad) {
    struct Form {
        const char* what;
        std::string text;
        const char* listed;
    };
    // In the last form the count is " 2" and the address " 000", each with a blank in place of a
    // leading zero; then come type 00 and the data C6 02, with no checksum at all. In the first
    // form the bytes 02, 3e and 4f add up to 8f, so a matching checksum would be 71, yet the
    // record with 00 loads.
    const Form forms[] = {
        {"lower-case data digits", ":020000003e4f00\n", "\tmvi\ta,4fh"},
        {"CR LF line ends", ":020000003E4F00\r\n:00000001FF\r\n", "\tmvi\ta,4fh"},
        {"record type and checksum not looked at", ":02000004D3FE99\n", "\tout\t0feh"},
        {"blanks before count and address", ": 2 00000C602\n", "\tadi\t2"},
    };
    for (const Form& f : forms) {
        SCOPED_TRACE(f.what);
        rix_test::TempDir dir;
        dir.write("p.hex", f.text);
        const auto r = rix_test::run_rix(dir, {"p"});
        EXPECT_EQ(r.code, 0) << r.console;
        ASSERT_TRUE(r.listing.has_value());
        EXPECT_NE(r.listing->find(std::string(f.listed) + "\n"), std::string::npos) << *r.listing;
    }
}

TEST(Loading, SixtyFourBytesLoadSixtyFiveDoNot) {
    rix_test::TempDir dir;
    dir.write("p.hex", hex_file({{0, code(64)}}));
    auto r = rix_test::run_rix(dir, {"p"});
    EXPECT_EQ(r.code, 0);
    EXPECT_NE(r.console.find("\rHighest location = 0040\n"), std::string::npos);

    const std::string bad = hex_record(0, code(65));
    dir.write("p.hex", bad);
    // The first run left a listing in this folder. Without the removal the last check would find
    // that one and could not tell that the refused run wrote none.
    std::filesystem::remove(dir.path() / "p.rix");
    r = rix_test::run_rix(dir, {"p"});
    EXPECT_EQ(r.code, 2);
    // bad ends with its own newline, so the message has to show the whole record, newline
    // included, as the last thing on the console.
    EXPECT_TRUE(r.console.ends_with("reading p.hex\n\ninvalid count in " + bad)) << r.console;
    EXPECT_FALSE(r.listing.has_value());
}

// 0x300 bytes from 0080 fill 0080 to 037f, which enters the pages 0100, 0200 and 0300. The
// starting page is not announced, since loading begins inside it.
TEST(Loading, ProgressAtEveryPage) {
    rix_test::TempDir dir;
    dir.write("p.bin", rix_test::bytes(code(0x300)));
    const auto r = rix_test::run_rix(dir, {"p", "b", "x80"});
    EXPECT_NE(r.console.find("reading p.bin\n\r0100\r0200\r0300\rHighest location = 0380\n"), std::string::npos)
        << r.console;
}

} // namespace
