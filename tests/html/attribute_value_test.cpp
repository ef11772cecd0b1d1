/*
 * Pins AppendAttributeValue, which decodes a raw attribute value and appends the text, to the HTML
 * tokenizer's rules for character references, line breaks and NUL. It also checks
 * LookUpNamedReference, the table of named references.
 */
#include "html/attribute_value.h"

#include <gtest/gtest.h>

#include <string>

namespace vlmk::html {
namespace {

struct Case {
    const char* name;
    std::string raw;
    std::string text;
};

// A legacy name without ; is decoded only when no =, letter or digit follows, so &not in &notit;
// stays, while &notin; takes the longest name. Numeric references from 80 to 9F go through the
// windows-1252 map, and zero, surrogates and values above 10FFFF become U+FFFD. CR LF and a lone
// CR become LF.
TEST(AttributeValue, DecodesAsTheTokenizerDoes) {
    const Case cases[] = {
        {"plain text", "a/b.html?x=1", "a/b.html?x=1"},
        {"named with ;", "a&amp;b", "a&b"},
        {"legacy name without ;", "&amp b", "& b"},
        {"legacy name before = stays", "?a=1&copy=2", "?a=1&copy=2"},
        {"legacy name before a letter stays", "&copyx", "&copyx"},
        {"legacy name before a digit stays", "&amp1", "&amp1"},
        {"legacy name before another sign", "&copy.", "\u00A9."},
        {"legacy name at the end", "x&lt", "x<"},
        {"name only with ; needs it", "&hellip x", "&hellip x"},
        {"name with ; before =", "&hellip;=", "\u2026="},
        {"longest name that matches", "&notin;", "\u2209"},
        {"shorter legacy prefix", "&notit;", "&notit;"},
        {"two characters", "&NotEqualTilde;", "\u2242\u0338"},
        {"unknown name", "&nosuch;", "&nosuch;"},
        {"case matters", "&AMP;&Amp;", "&&Amp;"},
        {"lone ampersand", "a & b &", "a & b &"},
        {"decimal", "&#47;&#0047", "//"},
        {"hexadecimal", "&#x2F;&#X2f", "//"},
        {"windows-1252 mapping", "&#128;&#x9F;&#150;", "\u20AC\u0178\u2013"},
        {"the five unmapped stay", "&#x81;&#x8D;&#x8F;&#x90;&#x9D;",
         "\u0081\u008D\u008F\u0090\u009D"},
        {"zero", "&#0;", "\uFFFD"},
        {"surrogate", "&#xD800;", "\uFFFD"},
        {"above the last code point", "&#x110000;", "\uFFFD"},
        {"many digits", "&#99999999999999999999;", "\uFFFD"},
        {"control kept", "&#1;&#x7F;", "\x01\x7F"},
        {"noncharacter kept", "&#xFFFE;", "\uFFFE"},
        {"no digits", "&#;&#x;&#xg", "&#;&#x;&#xg"},
        {"digits end the reference", "&#65x", "Ax"},
        {"line breaks", "a\r\nb\rc\n", "a\nb\nc\n"},
        {"NUL", std::string("a\0b", 3), "a\uFFFDb"},
    };
    for (const Case& c : cases) {
        std::string text;
        AppendAttributeValue(c.raw, text);
        EXPECT_EQ(text, c.text) << c.name;
    }
}

TEST(AttributeValue, AppendsToWhatIsThere) {
    std::string text = "x";
    AppendAttributeValue("&lt;", text);
    EXPECT_EQ(text, "x<");
}

// Names are looked up as stored, with their ; when they have one: nbsp is found without it, hellip
// only with it. second is 0 for a name of one code point.
TEST(AttributeValue, TableHasTheStandardsNames) {
    char32_t first = 0;
    char32_t second = 0;
    ASSERT_TRUE(LookUpNamedReference("CounterClockwiseContourIntegral;", first, second));
    EXPECT_EQ(first, 0x2233u);
    EXPECT_EQ(second, 0u);
    ASSERT_TRUE(LookUpNamedReference("nbsp", first, second));
    EXPECT_EQ(first, 0xA0u);
    EXPECT_FALSE(LookUpNamedReference("hellip", first, second));
    EXPECT_FALSE(LookUpNamedReference("", first, second));
}

}  // namespace
}  // namespace vlmk::html
