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
