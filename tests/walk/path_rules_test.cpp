// Character counts, the bad-name rule in both code pages, and CleanPath on
// both separators.
#include "walk/path_rules.h"

#include <gtest/gtest.h>

namespace vlmk {
namespace {

TEST(CharacterCount, CodePointsAndStrayBytes) {
    const struct {
        const char* text;
        std::size_t count;
    } cases[] = {
        {"", 0},
        {"abc", 3},
        {"caf\xC3\xA9", 4},               // é is one
        {"\xE6\x97\xA5\xE6\x9C\xAC", 2},  // two CJK characters
        {"\xF0\x9F\x98\x80", 1},          // one beyond the BMP
        {"a\xFF"
         "b",
         3},          // a stray byte counts as one
        {"\xC3", 1},  // a cut sequence too
        {"\xE6\x97"
         "x",
         3},                  // each byte of a cut sequence
        {"\xC0\xAF", 2},      // an overlong form is two bytes
        {"\xED\xA0\x80", 3},  // so is a surrogate
    };
    for (const auto& c : cases) EXPECT_EQ(CharacterCount(c.text), c.count) << c.text;
}

TEST(HasBadChars, BothCodePages) {
    const struct {
        const char* name;
        bool utf8;
        bool windows1252;
    } cases[] = {
        {"", false, false},
        {"plain name.htm", false, false},
        {"tab\there", true, true},
        {"del\x7F", true, true},
        {"question?", true, true},
        {"caf\xC3\xA9", false, false},  // é: code 233 in both
        {"\xD0\x9F\xD1\x80\xD0\xB8\xD0\xB2\xD0\xB5\xD1\x82", false,
         true},                                     // Cyrillic: no 1252 code
        {"\xE6\x97\xA5\xE6\x9C\xAC", false, true},  // CJK likewise
        {"don\xE2\x80\x99t", false, true},          // ’ is 146 in 1252
        {"euro \xE2\x82\xAC", false, true},         // € is 128 in 1252
        {"\xC2\x85", true, true},                   // U+0085 is 133 in both
        {"\xC2\xA0nbsp", false, false},             // U+00A0 is 160
        {"bad\xFF", true, true},                    // invalid UTF-8
        {"\x1F", true, true},
        {" ", false, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(HasBadChars(c.name), c.utf8) << c.name;
        EXPECT_EQ(HasBadChars(c.name, CodePage::Windows1252), c.windows1252) << c.name;
    }
}

TEST(CleanPath, BackslashRulesAsWritten) {
    const struct {
        const char* path;
        const char* cleaned;
    } cases[] = {
        {"", ""},
        {"C:\\\\a.htm", "C:\\a.htm"},  // root folder + name
        {"C:\\dir\\a.htm", "C:\\dir\\a.htm"},
        {"C:\\dir\\\\\\a.htm", "C:\\dir\\\\a.htm"},    // three become two
        {"C:\\dir\\\\\\\\a.htm", "C:\\dir\\\\a.htm"},  // four become two
        {"\\\\server\\share\\\\a.htm", "\\\\server\\share\\a.htm"},
        {"\\single", "\\\\single"},  // one leading becomes two
        {"\\\\\\\\\\many", "\\\\many"},
        {"\\", "\\\\"},
        {"\\\\\\", "\\\\"},
        {"a/b//c", "a/b//c"},  // slashes are not touched
    };
    for (const auto& c : cases) EXPECT_EQ(CleanPath(c.path, '\\'), c.cleaned) << c.path;
}

TEST(CleanPath, SlashRulesOfThisPlatform) {
    const struct {
        const char* path;
        const char* cleaned;
    } cases[] = {
        {"", ""},
        {"//a.htm", "/a.htm"},  // the root folder + name
        {"/home/u//a.htm", "/home/u/a.htm"},
        {"/home/u///a.htm", "/home/u//a.htm"},   // three become two
        {"/home/u////a.htm", "/home/u//a.htm"},  // four become two
        {"/", "/"},
        {"////", "/"},
        {"///x", "/x"},  // no network-share prefix here
        {"rel//x", "rel/x"},
        {"a\\\\b", "a\\\\b"},  // backslashes are plain bytes
        {"/caf\xC3\xA9//\xFF.htm", "/caf\xC3\xA9/\xFF.htm"},
    };
    for (const auto& c : cases) EXPECT_EQ(CleanPath(c.path), c.cleaned) << c.path;
}

}  // namespace
}  // namespace vlmk
