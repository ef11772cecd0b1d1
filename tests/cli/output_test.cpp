/*
 * Tests the two terminal sanitisers. AppendForTerminal appends the bytes with each control
 * character (C0, DEL, C1) turned into one "?", but keeps tab, line feed and NUL. TerminalLine also
 * replaces those three and stops at a limit counted in whole characters. A table of byte cases
 * covers C1 both as UTF-8 and as lone bytes, plus broken sequences such as surrogates, overlong
 * forms and cut characters. A sweep over code points then checks that each one is kept or replaced
 * as a whole.
 */
#include "cli/output.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

namespace vlmk {
namespace {

// Collects AppendForTerminal's output into a fresh string so that cases can compare it.
std::string forTerminal(std::string_view bytes) {
    std::string out;
    AppendForTerminal(out, bytes);
    return out;
}

// UTF-8 of one code point.
std::string utf8(char32_t c) {
    // U+00E9 takes the two-byte branch: 0xC0 | (0xE9 >> 6) = 0xC3, then 0x80 | (0xE9 & 0x3F) =
    // 0xA9, giving C3 A9. Surrogates are not refused here, so callers skip them.
    std::string s;
    if (c < 0x80) {
        s += static_cast<char>(c);
    } else if (c < 0x800) {
        s += static_cast<char>(0xC0 | (c >> 6));
        s += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        s += static_cast<char>(0xE0 | (c >> 12));
        s += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        s += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        s += static_cast<char>(0xF0 | (c >> 18));
        s += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        s += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        s += static_cast<char>(0x80 | (c & 0x3F));
    }
    return s;
}

TEST(TerminalText, ControlCharactersInEveryFormBecomeQuestionMarks) {
    struct Case {
        const char* name;
        std::string bytes;
        std::string shown;  // by AppendForTerminal
        std::string line;   // by TerminalLine
    };
    const Case cases[] = {
        {"C0 and DEL",
         "a\x1b[2J\x07\x7f"
         "b",
         "a?[2J??b", "a?[2J??b"},
        {"tab, line feed and NUL are kept, but not on one line", std::string("a\tb\nc\0d", 7),
         std::string("a\tb\nc\0d", 7), "a?b?c?d"},
        {"C1 in UTF-8 (CSI)",
         "a\xC2\x9B"
         "31m",
         "a?31m", "a?31m"},
        {"the first and last C1", "\xC2\x80|\xC2\x9F", "?|?", "?|?"},
        {"a stray C1 byte",
         "a\x9B"
         "31m\x85",
         "a?31m?", "a?31m?"},
        {"a C1 byte after a lead byte that it does not complete",
         "\xC0\x9B\xE2\x9B"
         "A",
         "\xC0?\xE2?A", "\xC0?\xE2?A"},
        {"a C1 byte inside a valid character is kept", "\xE2\x80\x9B\xF0\x9F\x98\x80",
         "\xE2\x80\x9B\xF0\x9F\x98\x80", "\xE2\x80\x9B\xF0\x9F\x98\x80"},
        {"a surrogate and an overlong form are stray bytes", "\xED\xA0\x80\xE0\x80\x9B",
         "\xED\xA0?\xE0??", "\xED\xA0?\xE0??"},
        {"U+00A0 and Latin-1 bytes are not controls", "\xC2\xA0\xE9\xFF", "\xC2\xA0\xE9\xFF",
         "\xC2\xA0\xE9\xFF"},
        {"a C1 character cut at the end", "a\xC2", "a\xC2", "a\xC2"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(forTerminal(c.bytes), c.shown) << c.name;
        EXPECT_EQ(TerminalLine(c.bytes, 1000), c.line) << c.name;
    }
}

// Every character that is not a control character goes through as it is;
// every control character is one "?".
TEST(TerminalText, EveryCodePointIsKeptOrReplacedWhole) {
    // Every code point below 0x3000, then every 97th; surrogates are skipped because they are not
    // characters.
    for (char32_t c = 0; c <= 0x10FFFF; c += (c < 0x3000 ? 1 : 97)) {
        if (c >= 0xD800 && c <= 0xDFFF) continue;
        std::string text = "<";
        text += utf8(c);
        text += '>';
        const bool control = c < 0x20 || (c >= 0x7F && c <= 0x9F);
        // These three are controls, but only TerminalLine replaces them.
        const bool keptOffLine = c == '\t' || c == '\n' || c == 0;
        EXPECT_EQ(forTerminal(text), control && !keptOffLine ? "<?>" : text)
            << std::hex << static_cast<std::uint32_t>(c);
        // The limit of 3 fits "<", the character and ">": a character of any byte length counts as
        // one.
        EXPECT_EQ(TerminalLine(text, 3), control ? "<?>" : text)
            << std::hex << static_cast<std::uint32_t>(c);
    }
}

TEST(TerminalText, ALineKeepsWholeCharactersUpToItsLimit) {
    const std::string text = "ab\xC3\xA9\x9B\xF0\x9F\x98\x80z";  // a b é stray 😀 z
    // A limit of 5 takes a, b, é, the stray byte (shown as "?") and the four-byte emoji, so each
    // counts as one; a limit of 0 gives nothing.
    EXPECT_EQ(TerminalLine(text, 2), "ab");
    EXPECT_EQ(TerminalLine(text, 3), "ab\xC3\xA9");
    EXPECT_EQ(TerminalLine(text, 4), "ab\xC3\xA9?");
    EXPECT_EQ(TerminalLine(text, 5), "ab\xC3\xA9?\xF0\x9F\x98\x80");
    EXPECT_EQ(TerminalLine(text, 60), "ab\xC3\xA9?\xF0\x9F\x98\x80z");
    EXPECT_EQ(TerminalLine(text, 0), "");
}

}  // namespace
}  // namespace vlmk
