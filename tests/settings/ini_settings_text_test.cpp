// The settings file's text: values written and read back, lines edited in
// place, without Qt.
#include "settings/ini_settings_text.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "settings/ini_value_codec.h"

namespace vlmk::ini {
namespace {

// U+0001 to U+00FF in UTF-8: every character a scrambled sample list holds.
std::string firstCharacters() {
    // Code points below 0x80 take one byte; the rest take two, with the top two bits after 0xC0
    // and the low six after 0x80, so 0xE9 becomes 0xC3 0xA9.
    std::string text;
    for (unsigned point = 1; point < 0x100; ++point) {
        if (point < 0x80) {
            text.push_back(static_cast<char>(point));
        } else {
            text.push_back(static_cast<char>(0xC0 | point >> 6));
            text.push_back(static_cast<char>(0x80 | (point & 0x3F)));
        }
    }
    return text;
}

// How a value is written on its line, and that it reads back.
TEST(SettingsText, ValuesAreWrittenEscapedAndReadBack) {
    struct Case {
        const char* name;
        std::string value;
        std::string written;
    };
    const Case cases[] = {
        {"plain", "plain", "plain"},
        {"empty", "", ""},
        {"blanks at the ends are quoted", " a ", "\" a \""},
        {"a comma is quoted", "a, b", "\"a, b\""},
        {"a semicolon is quoted", "a;b", "\"a;b\""},
        {"an equals sign is quoted", "k=v", "\"k=v\""},
        {"quotes and backslashes are escaped", "\"q\" \\", "\\\"q\\\" \\\\"},
        {"line breaks and tabs are escaped", "a\r\nb\tc", "a\\r\\nb\\tc"},
        {"a hex digit after a numeric escape is escaped too",
         "\x01"
         "a1g",
         "\\x1\\x61\\x31g"},
        {"a leading @ is doubled", "@at", "@@at"},
        {"a NUL makes a string value", std::string("a\0z", 3), "@String(a\\0z)"},
        {"characters beyond ASCII stay UTF-8", "\xC3\xBC \xF0\x9F\x98\x80",
         "\xC3\xBC \xF0\x9F\x98\x80"},
    };
    // Each case checks both directions: escapeValue must give the written form, and decodeValue
    // must turn it back into the value.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(escapeValue(c.value), c.written);
        EXPECT_EQ(decodeValue(c.written), c.value);
    }
}

// Values as people and other programs write them (the window's tests hold
// the same lines against Qt's own reader).
TEST(SettingsText, HandWrittenValuesReadAsTheirText) {
    struct Case {
        const char* name;
        const char* written;
        std::optional<std::string> text;  // nullopt: a typed value, no text
    };
    // An unknown escape such as \q and a \x with no digits add nothing, which is why the C escapes
    // case reads as just AB.
    const Case cases[] = {
        {"blanks around the value", "  abc \t", "abc"},
        {"a list is joined by a comma and a space", "\"a, b\" , c", "a, b, c"},
        {"a list ending in a comma", "a,", "a, "},
        {"C escapes, octal and hex", "\\x41\\102\\q\\x", "AB"},
        {"@@ stands for @", "@@at", "@at"},
        {"a byte array is read as UTF-8", "@ByteArray(\\xc3\\xbc)", "\xC3\xBC"},
        {"a string value", "@String(a\\0b)", std::string("a\0b", 3)},
        {"a surrogate pair", "\\xd83d\\xde00", "\xF0\x9F\x98\x80"},
        {"a lone surrogate", "\\xd800 alone", "? alone"},
        {"malformed UTF-8", "bad \xC3 \xFF", "bad \xEF\xBF\xBD \xEF\xBF\xBD"},
        {"a variant", "@Variant(\\0\\0\\0\\x7f\\0\\0\\0\\x12garbage)", std::nullopt},
        {"no value", "@Invalid()", std::nullopt},
        {"a rectangle", "@Rect(1 2 3 4)", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(decodeValue(c.written), c.text);
    }
}

TEST(SettingsText, EveryValueReadsBackFromTheFile) {
    // Each value goes through a whole file. It is written into the program's section beside an
    // Other section that has the same key, then the file must parse and each section must read
    // back its own value.
    const std::vector<std::string> values = {
        "",
        " leading and trailing blanks ",
        "line\nbreaks\r\n",
        "\a\b\f\v\x1f\x7f",
        "@ByteArray(x)",
        "@Variant(x)",
        std::string("\0", 1),
        firstCharacters(),
        "/home/user/Documents/links (2).htm",
    };
    for (const std::string& value : values) {
        SCOPED_TRACE(testing::PrintToString(value));
        const std::string file =
            withValue("[Other]\nSnapshot=elsewhere\n", "Vellumark", "Snapshot", value);
        EXPECT_TRUE(isParsable(file));
        EXPECT_EQ(findValue(file, "Vellumark", "Snapshot"), value);
        EXPECT_EQ(findValue(file, "Other", "Snapshot"), "elsewhere");
    }
}

// Each write changes one line and keeps every other byte, comments and
// other programs' sections included.
TEST(SettingsText, WriteChangesOnlyItsOwnLine) {
    struct Case {
        const char* name;
        const char* before;
        const char* key;
        const char* value;
        const char* after;
    };
    // A replaced line keeps the spacing before the equals sign and any trailing comment, but not
    // the blanks after it. With a key given twice, the last line is replaced, and findValue reads
    // that last one too.
    const Case cases[] = {
        {"new file", "", "Check1", "1", "[Vellumark]\nCheck1=1\n"},
        {"value replaced in place", "; mine\n[Vellumark]\r\nCheck1 = 0 ; note\r\nCheck2=1\r\n",
         "Check1", "1", "; mine\n[Vellumark]\r\nCheck1 =1; note\r\nCheck2=1\r\n"},
        {"key added to its section", "[Vellumark]\nCheck1=0\n\n[Other]\nx=1\n", "Check2", "a,b",
         "[Vellumark]\nCheck1=0\nCheck2=\"a,b\"\n\n[Other]\nx=1\n"},
        {"key added after a trailing comment", "[Vellumark]\nCheck1=0;c\n[Other]\n", "Check2", "1",
         "[Vellumark]\nCheck1=0;c\nCheck2=1\n[Other]\n"},
        {"section added", "[Other]\nx=1", "Check1", " 1",
         "[Other]\nx=1\n\n[Vellumark]\nCheck1=\" 1\"\n"},
        {"section at the end without a line break", "[Vellumark]", "Check1", "1",
         "[Vellumark]\nCheck1=1\n"},
        {"unclosed quote closed first", "[Other]\nx=\"open", "Check1", "1",
         "[Other]\nx=\"open\"\n\n[Vellumark]\nCheck1=1\n"},
        {"final backslash kept from the new line", "[Vellumark]\nx=a\\", "Check1", "1",
         "[Vellumark]\nx=a\\\n\nCheck1=1\n"},
        {"escaped line break at the end kept from the new line", "[Vellumark]\nx=a\\\n", "Check1",
         "1", "[Vellumark]\nx=a\\\n\nCheck1=1\n"},
        {"last of two lines replaced", "[Vellumark]\nCheck1=a\nCheck1=b\n", "Check1", "c",
         "[Vellumark]\nCheck1=a\nCheck1=c\n"},
        {"file that cannot be parsed written anew", "[Other]\nnonsense\n", "Check1", "1",
         "[Vellumark]\nCheck1=1\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A file that cannot be parsed loses its old content and is written anew with only the one
        // key.
        EXPECT_EQ(ini::withValue(c.before, "Vellumark", c.key, c.value), c.after);
        // Every result must read back the value that was written, whether it was quoted or not.
        EXPECT_EQ(ini::findValue(c.after, "Vellumark", c.key), c.value);
    }
}

}  // namespace
}  // namespace vlmk::ini
