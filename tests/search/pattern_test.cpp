#include <gtest/gtest.h>

#include <string>

#include "search/pattern.h"

TEST(NameMatches, Table) {
    const std::string long_name = std::string(100, 'x') + ".dat";
    const struct {
        std::string pattern;
        std::string name;
        bool matches;
    } cases[] = {
        {"*.*", "readme", true},
        {"*.*", ".bashrc", true},
        {"*.*", "a.b.c", true},
        {"*", "anything.at.all", true},
        {"*.c", "MAIN.C", true},
        {"Main.C", "main.c", true},
        {"*.c", "main.cc", false},
        {"*.c", "main.c.orig", false},
        {"readme.*", "README", true},
        {"readme.*", "readme.txt", true},
        {"readme.*", "readme.txt.gz", true},
        {"readme.*", "readmes", false},
        {"foo.bar.*", "foo.bar", false}, // foo.bar has the extension bar
        {"?.c", "x.c", true},
        {"?.c", ".c", false},
        {"?.c", "\xc3\xa9.c", true}, // one character in two bytes
        {"??.c", "\xc3\xa9.c", false},
        {"a*b*c", "axxbyyc", true},
        {"a*b*c", "axxbyy", false},
        {"*ab", "aab", true},
        {"a**b", "ab", true},
        {"[ab]", "[ab]", true}, // no character classes
        {"[ab]", "a", false},
        {"\xc3\x89*", "\xc3\xa9", false}, // only ASCII letters fold
        {"", "a", false},
        {"abc", "abcd", false},
        {"abcd", "abc", false},
        {std::string(100, 'X') + ".*", long_name, true},
        {std::string(100, '?') + ".dat", long_name, true},
        {std::string(99, '?') + ".dat", long_name, false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(search::name_matches(c.pattern, c.name), c.matches)
            << "pattern \"" << c.pattern << "\" name \"" << c.name << "\"";
}

// A byte that starts no valid UTF-8 sequence is one character on its own, in
// the pattern and in the name.
TEST(NameMatches, BytesThatAreNotUtf8) {
    const struct {
        std::string pattern;
        std::string name;
        bool matches;
    } cases[] = {
        {"*a*\x80", "aa\x80", true},
        {"a?\x80", "aa\x80", true},
        {"?", "\x80", true},
        {"??", "a\x80", true},
        {"?", "a\x80", false},
        {"???", "\xc3\xa9\x80", false}, // a two-byte character and a stray byte
        {"??", "\xc3\xa9\x80", true},
        {"\xc3*", "\xc3\xa9", false}, // a lead byte alone is not half a character
        {"\xc3?", "\xc3\xa9", false},
        {"\xc3?", "\xc3\x41", true},    // C3 41 is no sequence: two characters
        {"\xc3\x41", "\xc3\x61", true}, // and the letter after it folds
        {"?\xa9", "\xc3\xa9", false},
        {"*\xa9", "\xc3\xa9", false},
        {"???", "\xe2\x82", false}, // a cut three-byte sequence: two characters
        {"??", "\xe2\x82", true},
        {"?", "\xe2\x82\xac", true},   // whole, it is one
        {"??", "\xc0\x80", true},      // overlong forms are no characters
        {"???", "\xed\xa0\x80", true}, // nor are surrogates
        {"?", "\xf0\x9f\x98\x80", true},
        {"????", "\xf4\x90\x80\x80", true}, // beyond U+10FFFF
        {"?", "\xf4\x8f\xbf\xbf", true},
        {"*\xff*", "ab\xff.c", true},
        {"*.*", "\xff\xfe", true},
        {"\xff.*", "\xff", true},
    };
    for (const auto& c : cases)
        EXPECT_EQ(search::name_matches(c.pattern, c.name), c.matches)
            << "pattern \"" << c.pattern << "\" name \"" << c.name << "\"";
}
