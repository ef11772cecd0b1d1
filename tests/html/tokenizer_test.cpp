/*
 * Tests the Tokenizer, which finds start tags in HTML fed in blocks. Each tag goes to a TagSink
 * with its name, namespace, template flag, offset and attributes, each attribute marked kept or
 * not. The tokenize helper chooses kept attributes and line tracking, feeds the blocks, then calls
 * finish. A shared table of cases is run whole, cut at every byte and without lines, so the result
 * must not depend on how input is split. Further tests cover keepOnlyOn, reset, Options, start tag
 * offsets and stopping from inside the sink.
 */
#include "html/tokenizer.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vlmk::html {
namespace {

// Each start tag with a kept attribute as "name a=value@line ...", the name
// prefixed by "svg:" or "math:" for a foreign element and by "t:" inside a
// template.
class Recorder : public TagSink {
public:
    // Prints only kept attributes with their lines; under the default options only tags holding a
    // kept attribute arrive, as the table's script and title cases show.
    void startTag(const StartTag& tag) override {
        std::string row = tag.inTemplate ? "t:" : "";
        if (tag.ns == Namespace::Svg) row += "svg:";
        if (tag.ns == Namespace::MathMl) row += "math:";
        row += tag.name;
        for (const Attribute& attribute : tag.attributes) {
            if (!attribute.kept) continue;
            row.append(" ").append(attribute.name).append("=").append(attribute.value);
            row.append("@").append(std::to_string(attribute.line));
        }
        // Joins tags with " | " so a whole document becomes one string to compare.
        if (!rows.empty()) rows.append(" | ");
        rows.append(row);
    }
    std::string rows;
};

// The rows of `document` fed in blocks that end at `splits`.
std::string tokenize(const std::string& document, const std::vector<std::size_t>& splits = {},
                     bool lines = true) {
    Recorder recorder;
    Tokenizer tokenizer(recorder);
    // Only href and src are kept; any other attribute reaches the sink with kept false.
    tokenizer.keepAttribute("href");
    tokenizer.keepAttribute("src");
    tokenizer.keepLines(lines);
    std::size_t from = 0;
    // Splits are absolute offsets in ascending order, and each block runs from the previous split
    // to this one: splits {3, 5} on "<a href=1>" feed "<a ", "hr" and "ef=1>".
    for (std::size_t split : splits) {
        tokenizer.feed(std::string_view(document).substr(from, split - from));
        from = split;
    }
    // The remainder is fed even when empty, then finish; a tag cut off by the end of input gives
    // no row, as the cut-tag cases expect.
    tokenizer.feed(std::string_view(document).substr(from));
    tokenizer.finish();
    return recorder.rows;
}

struct Case {
    const char* name;
    std::string document;
    std::string rows;
};

const std::vector<Case>& cases() {
    // A repeated attribute keeps its first value in any letter case. The table also sets out where
    // tag-like text is not a tag, and how text elements, foreign content and templates change what
    // counts as a tag.
    static const std::vector<Case> table = {
        // Attributes.
        {"quotes", "<a href=\"x\" src='y' href2=z>", "a href=x@1 src=y@1"},
        {"white space around =", "<a href \n= \"x\">", "a href=x@2"},
        {"unquoted", "<a href=x>y", "a href=x@1"},
        {"unquoted runs to >", "<a href=x/>", "a href=x/@1"},
        {"unquoted keeps quotes and <", "<a href=x\"'<=`y>", "a href=x\"'<=`y@1"},
        {"names in lower case", "<A HREF=\"X\">", "a href=X@1"},
        {"a repeated attribute counts once", "<a href=1 HREF=2 src=3 href=4>",
         "a href=1@1 src=3@1"},
        {"empty value", "<a href=\"\">", "a href=@1"},
        {"no value", "<a href>", "a href=@1"},
        {"no value before another", "<a href src=x>", "a href=@1 src=x@1"},
        {"quote in a name", "<a x\"href=1 href=2>", "a href=2@1"},
        {"slash between attributes", "<a/href=1>", "a href=1@1"},
        {"no space after a value", "<a href=\"1\"href=2 src=\"3\"src=4>", "a href=1@1 src=3@1"},
        {"= opens a name", "<a =href=1 href=2>", "a href=2@1"},
        {"references decoded", "<a href=\"&amp;&#128;&copy=x\">", "a href=&\u20AC&copy=x@1"},
        {"line of the value", "\n\n<a\nhref=\"x\ny\" src=\n'z'>", "a href=x\ny@4 src=z@6"},
        {"CR LF is one line", "a\r\n\r\n<a href=1>", "a href=1@3"},
        {"lone CR is a line", "\r\r<a href=1>", "a href=1@3"},
        {"image is img", "<image src=x>", "img src=x@1"},
        {"many attributes before the kept ones",
         "<a c1=1 c2=2 c3=3 c4='4' c5=\"5\" c6 c7=7 c8=8 c9=9 c10=10 c11=11 c12=12 c13=13 "
         "c14=14 c15=15 c16=16 c17=17 HREF=\"x\" src=y>",
         "a href=x@1 src=y@1"},
        {"capitals in names and values", "<IMG Src=\"A&AMP;B\" HrEf='C'>",
         "img src=A&B@1 href=C@1"},
        {"NUL in names", std::string("<a\0 href=1 hr\0ef=2><b\0b href=\"\0\">", 33),
         "a\uFFFD href=1@1 | b\uFFFD"
         "b href=\uFFFD@1"},
        {"references in an unquoted value", "<a href=&amp;x&#65 src=a\rb>", "a href=&xA@1 src=a@1"},
        {"> in a quoted value", "<a href=\">\" src='>'>", "a href=>@1 src=>@1"},
        {"white space everywhere", "<a\t\n href\f=\r\n'x'\n/\tsrc = y / >", "a href=x@3 src=y@4"},
        // What is no tag.
        {"end tag attributes", "</a href=1><b href=2>", "b href=2@1"},
        {"not a tag name", "< a href=1><1 href=2>", ""},
        {"processing instruction", "<?x <a href=1><a href=2>", "a href=2@1"},
        {"tag cut by the end", "<a href=1", ""},
        {"value cut by the end", "<a href=1><b href=\"2>", "a href=1@1"},
        {"name cut by the end", "<a href=1><b href", "a href=1@1"},
        {"doctype ends at >", "<!DOCTYPE html \"<a href=1>\"><a href=2>", "a href=2@1"},
        {"empty doctype", "<!doctype><a href=1>", "a href=1@1"},
        {"bogus comment", "<!x <a href=1><a href=2><!><a href=3>", "a href=2@1 | a href=3@1"},
        {"CDATA in HTML is a bogus comment", "<![CDATA[<a href=1>]]><a href=2>", "a href=2@1"},
        // Comments.
        {"comment", "<!-- <a href=1> --><a href=2>", "a href=2@1"},
        {"comment ended at once", "<!--><a href=1><!---><a href=2>", "a href=1@1 | a href=2@1"},
        {"comment ended by --!>", "<!-- x --!><a href=1>", "a href=1@1"},
        {"-- > does not end", "<!-- -- ><a href=1> -->", ""},
        {"dashes before the end", "<!-- x ---><a href=1>", "a href=1@1"},
        {"nested comment start", "<!-- <!-- --><a href=1>", "a href=1@1"},
        {"comment to the end", "<!-- <a href=1>", ""},
        // Text elements.
        {"script", "<script><a href=1></script><a href=2>", "a href=2@1"},
        {"script end in any case", "<script><a href=1></SCRIPT ><a href=2>", "a href=2@1"},
        {"script end with /", "<script></script/><a href=1>", "a href=1@1"},
        {"other end tags in a script", "<script>\"</scr\"+\"ipt>\"<a href=1></scripts></script>",
         ""},
        {"escaped script ends", "<script><!-- </script><a href=1>", "a href=1@1"},
        {"double-escaped script", "<script><!--<script></script><a href=1></script><a href=2>",
         "a href=2@1"},
        {"double escape ends at -->", "<script><!--<script>--></script><a href=1>", "a href=1@1"},
        {"script with a src", "<script src=x></script><a href=1>", "script src=x@1 | a href=1@1"},
        {"style", "<style><a href=1></style><a href=2>", "a href=2@1"},
        {"textarea", "<textarea><a href=1></textarea><a href=2>", "a href=2@1"},
        {"title", "<title></titlex><a href=1></title><a href=2>", "a href=2@1"},
        {"xmp", "<xmp><a href=1></xmp><a href=2>", "a href=2@1"},
        {"iframe", "<iframe src=f><a href=1></iframe><a href=2>", "iframe src=f@1 | a href=2@1"},
        {"noembed", "<noembed><a href=1></noembed><a href=2>", "a href=2@1"},
        {"noframes", "<noframes><a href=1></noframes><a href=2>", "a href=2@1"},
        {"noscript", "<noscript><a href=1></noscript><a href=2>", "a href=2@1"},
        {"self-closing text element", "<style/><a href=1></style><a href=2>", "a href=2@1"},
        {"plaintext", "<plaintext></plaintext><a href=1>", ""},
        // Foreign content.
        {"svg holds tags in style and script",
         "<svg><style><a href=1></style><script><a href=2></script></svg><a href=3>",
         "svg:a href=1@1 | svg:a href=2@1 | a href=3@1"},
        {"after svg", "<svg></svg><style><a href=1></style>", ""},
        {"self-closing svg", "<svg/><style><a href=1></style>", ""},
        {"CDATA in svg", "<svg><![CDATA[<a href=1>]]><a href=2></svg>", "svg:a href=2@1"},
        {"foreignObject is HTML",
         "<svg><foreignObject><style><a href=1></style></foreignObject>"
         "<style><a href=2></style>",
         "svg:a href=2@1"},
        {"desc and title are HTML",
         "<svg><desc><style><a href=1></style></desc>"
         "<title><style><a href=2></style></title></svg>",
         ""},
        {"svg inside an integration point", "<svg><desc><svg><style><a href=1>", "svg:a href=1@1"},
        {"HTML element inside an integration point",
         "<svg><foreignObject><div><a href=1></div></foreignObject><a href=2>",
         "a href=1@1 | svg:a href=2@1"},
        {"svg names written as the tree does",
         "<svg><lineargradient href=1></lineargradient><foreignobject src=2>",
         "svg:linearGradient href=1@1 | svg:foreignObject src=2@1"},
        {"breaking out", "<svg><g><p><style><a href=1></style><a href=2>", "a href=2@1"},
        {"font with color breaks out", "<svg><font color=red><style><a href=1></style>", ""},
        {"font alone does not", "<svg><font><style><a href=1></style>", "svg:a href=1@1"},
        {"</p> breaks out", "<svg><g></p><style><a href=1></style>", ""},
        {"end tag of an HTML ancestor", "<div><svg><g></div><style><a href=1></style>", ""},
        {"end tag of a custom element", "<my-icon><svg></my-icon><style><a href=1></style>", ""},
        {"stray end tag of a foreign element", "<svg><path/></path><style><a href=1></style>",
         "svg:a href=1@1"},
        {"</body> leaves foreign content open", "<svg></body></html><style><a href=1></style>",
         "svg:a href=1@1"},
        {"an integration point stops an HTML end tag",
         "<svg><desc></b></desc><style><a href=1></style>", "svg:a href=1@1"},
        {"annotation-xml stops an HTML end tag", "<math><annotation-xml></video><image src=1>",
         "math:image src=1@1"},
        {"but not </template>", "<template><svg><desc></template><a href=1>", "a href=1@1"},
        {"start tags the body drops open nothing",
         "<svg><foreignObject><td><tr></foreignObject><style><a href=1></style>", "svg:a href=1@1"},
        {"html and body open nothing", "<svg><desc><html><body></desc><style><a href=1></style>",
         "svg:a href=1@1"},
        {"end tag of a foreign element", "<svg><g><a href=1></g></svg><a href=2>",
         "svg:a href=1@1 | a href=2@1"},
        {"math", "<math><a href=1></math><a href=2>", "math:a href=1@1 | a href=2@1"},
        {"mi is a text integration point", "<math><mi><style><a href=1></style></mi></math>", ""},
        {"mglyph in mi stays MathML", "<math><mi><mglyph><style><a href=1>", "math:a href=1@1"},
        {"annotation-xml for HTML",
         "<math><annotation-xml encoding=\"Text/HTML\"><style><a href=1></style>", ""},
        {"annotation-xml for other content", "<math><annotation-xml><style><a href=1></style>",
         "math:a href=1@1"},
        {"svg in annotation-xml", "<math><annotation-xml><svg><a href=1>", "svg:a href=1@1"},
        // Templates.
        {"template contents",
         "<template><a href=1><template></template><a href=2></template>"
         "<a href=3>",
         "t:a href=1@1 | t:a href=2@1 | a href=3@1"},
        {"template ended from foreign content", "<template><svg></template><a href=1>",
         "a href=1@1"},
    };
    return table;
}

TEST(Tokenizer, FindsTagsAsTheStandardSays) {
    for (const Case& c : cases()) {
        EXPECT_EQ(tokenize(c.document), c.rows) << c.name << ": " << c.document;
    }
}

// A document cut anywhere into blocks gives the same tags.
TEST(Tokenizer, BlocksCutAnywhere) {
    for (const Case& c : cases()) {
        // Cuts at 0 and at the end feed an empty block, which the tokenizer must accept without
        // effect.
        for (std::size_t split = 0; split <= c.document.size(); ++split) {
            ASSERT_EQ(tokenize(c.document, {split}), c.rows) << c.name << " cut at " << split;
        }
        std::vector<std::size_t> everyByte;
        // Offsets 1 through size-1 give one byte per block.
        for (std::size_t i = 1; i < c.document.size(); ++i) everyByte.push_back(i);
        ASSERT_EQ(tokenize(c.document, everyByte), c.rows) << c.name << " byte by byte";
    }
}

// Without lines, the same tags with every line 0, whole or cut.
TEST(Tokenizer, KeepsNoLinesWhenAsked) {
    for (const Case& c : cases()) {
        std::string rows;
        // Rewrites the expected rows, replacing each number after "@" with 0, so "a href=x@12"
        // becomes "a href=x@0"; this works because no expected value contains "@".
        for (std::size_t i = 0; i < c.rows.size(); ++i) {
            rows.push_back(c.rows[i]);
            if (c.rows[i] != '@') continue;
            rows.push_back('0');
            while (i + 1 < c.rows.size() && c.rows[i + 1] >= '0' && c.rows[i + 1] <= '9') ++i;
        }
        EXPECT_EQ(tokenize(c.document, {}, false), rows) << c.name;
        // A cut in the middle checks that zero lines also hold across blocks.
        EXPECT_EQ(tokenize(c.document, {c.document.size() / 2}, false), rows) << c.name;
    }
}

TEST(Tokenizer, KeepsOnlyOnOneTag) {
    Recorder recorder;
    Tokenizer tokenizer(recorder);
    tokenizer.keepAttribute("href");
    // Only href on base tags is kept, so the a tag has no kept attribute and gives no row, and the
    // base inside script is text.
    tokenizer.keepOnlyOn("base");
    tokenizer.feed("<a href=1><base href=2><script><base href=3></script>");
    tokenizer.finish();
    EXPECT_EQ(recorder.rows, "base href=2@1");
}

TEST(Tokenizer, ResetStartsAnotherDocument) {
    Recorder recorder;
    Tokenizer tokenizer(recorder);
    tokenizer.keepAttribute("href");
    tokenizer.feed("\n<svg><script><a href=1>");
    tokenizer.reset();
    tokenizer.feed("<a href=2>");
    tokenizer.finish();
    EXPECT_EQ(recorder.rows, "svg:a href=1@2 | a href=2@1");
}

// Every tag given, as "name a=value ..." (every attribute), end tags as
// "/name".
class EveryTag : public TagSink {
public:
    // Every attribute name is printed, with =value only when it is kept, so unkept values are
    // never compared.
    void startTag(const StartTag& tag) override {
        add(std::string(tag.name));
        for (const Attribute& attribute : tag.attributes) {
            rows.append(" ").append(attribute.name);
            if (attribute.kept) rows.append("=").append(attribute.value);
        }
    }
    // End tags arrive only when everyTag is set, as bare names.
    void endTag(std::string_view name) override {
        std::string row = "/";
        add(row.append(name));
    }
    void add(const std::string& row) {
        if (!rows.empty()) rows.append(" | ");
        rows.append(row);
    }
    std::string rows;
};

TEST(Tokenizer, OptionsChangeTheReading) {
    using Options = Tokenizer::Options;
    struct OptionCase {
        const char* name;
        Options options;
        std::string document;
        std::string rows;
    };
    // everyTag gives tags without kept attributes plus end tags, and everyAttribute keeps all
    // attributes, a valueless one as empty. repeatedAttributes passes duplicates through,
    // scripting false lets noscript hold tags, and foreignContent false reads svg content as HTML,
    // with CDATA as a comment.
    const OptionCase cases[] = {
        {"every tag and attribute",
         {.everyTag = true, .everyAttribute = true},
         "<p><A X=1 y=\"&amp;\" y=2 z></a><br/></P>",
         "p | a x=1 y=& z= | /a | br | /p"},
        {"every tag, kept attributes only",
         {.everyTag = true},
         "<a href=1 x=2><b></b>",
         "a href=1 x | b | /b"},
        {"repeated attributes",
         {.repeatedAttributes = true},
         "<a href=1 HREF=2 x=3 href=4>",
         "a href=1 href=2 x href=4"},
        {"noscript holds tags without scripting",
         {.scripting = false, .everyTag = true},
         "<noscript><a href=1></noscript>",
         "noscript | a href=1 | /noscript"},
        {"noscript holds text with scripting",
         {.everyTag = true},
         "<noscript><a href=1></noscript>",
         "noscript | /noscript"},
        {"no foreign content",
         {.foreignContent = false, .everyTag = true},
         "<svg><style><a href=1></style><![CDATA[<a href=2>]]><image href=3><template>",
         "svg | style | /style | image href=3 | template"},
        {"foreign content",
         {.everyTag = true},
         "<svg><style><a href=1></style><![CDATA[<a href=2>]]><image href=3>",
         "svg | style | a href=1 | /style | image href=3"},
    };
    for (const OptionCase& c : cases) {
        for (std::size_t split = 0; split <= c.document.size(); ++split) {
            EveryTag sink;
            // Options are fixed when the tokenizer is built; kept attributes are added after.
            Tokenizer tokenizer(sink, c.options);
            tokenizer.keepAttribute("href");
            tokenizer.feed(std::string_view(c.document).substr(0, split));
            tokenizer.feed(std::string_view(c.document).substr(split));
            tokenizer.finish();
            ASSERT_EQ(sink.rows, c.rows) << c.name << " cut at " << split;
        }
    }
}

// The offset of each start tag's "<", and of a start tag left unfinished,
// whatever the blocks.
TEST(Tokenizer, GivesWhereStartTagsBegin) {
    // The offset is the byte position of "<" from the start of the whole input, across blocks:
    // "ab<p>" puts p at 2.
    struct Offsets : TagSink {
        void startTag(const StartTag& tag) override {
            text += std::string(tag.name) + "@" + std::to_string(tag.offset) + " ";
        }
        std::string text;
    };
    // The comment's <x> is no tag; the "<" of "<a" sits at 18, "<script>" at 29, and the final "<b
    // c" is left open at 47.
    const std::string document = "ab<p>\n<!-- <x> --><a href=1\n><script>x</script><b c";
    for (std::size_t split = 0; split <= document.size(); ++split) {
        Offsets sink;
        Tokenizer tokenizer(sink, {.everyTag = true});
        tokenizer.feed(std::string_view(document).substr(0, split));
        tokenizer.feed(std::string_view(document).substr(split));
        // finish is not called, so the open tag stays unfinished and unfinishedStartTag reports
        // where it began.
        ASSERT_EQ(sink.text, "p@2 a@18 script@29 ") << "cut at " << split;
        ASSERT_EQ(tokenizer.unfinishedStartTag(), std::optional<std::uint64_t>(47))
            << "cut at " << split;
    }
    struct Unfinished {
        const char* document;
        std::optional<std::uint64_t> offset;
    };
    // A start tag stays unfinished from its "<" until its ">", even inside an open quote. A lone
    // "<" at the end counts, since a letter may follow, while "x<1", "<!", comments, end tags and
    // text inside title give none.
    const Unfinished unfinished[] = {
        {"x<", 1},    {"x<a", 1},   {"x<a b='>", 1},        {"x<a b/", 1},
        {"x<a>", {}}, {"x</a", {}}, {"x</a b=", {}},        {"x<!--<a", {}},
        {"x<!", {}},  {"x<1", {}},  {"<title></title", {}}, {"<title></title x", {}},
    };
    for (const Unfinished& u : unfinished) {
        EveryTag sink;
        Tokenizer tokenizer(sink, {.everyTag = true});
        tokenizer.feed(u.document);
        EXPECT_EQ(tokenizer.unfinishedStartTag(), u.offset) << u.document;
    }
}

TEST(Tokenizer, StopsWhenTheSinkSays) {
    struct Stopper : EveryTag {
        void startTag(const StartTag& tag) override {
            EveryTag::startTag(tag);
            // stop, called from inside startTag, ends the current feed and makes later feeds do
            // nothing until reset, after which the tokenizer reads again.
            if (tag.name == "stop") tokenizer->stop();
        }
        // Set after both objects exist, since the tokenizer is built from the sink.
        Tokenizer* tokenizer = nullptr;
    };
    Stopper sink;
    Tokenizer tokenizer(sink, {.everyTag = true});
    sink.tokenizer = &tokenizer;
    tokenizer.feed("<a><stop><b>");
    tokenizer.feed("<c>");
    EXPECT_EQ(sink.rows, "a | stop");
    tokenizer.reset();
    tokenizer.feed("<d>");
    EXPECT_EQ(sink.rows, "a | stop | d");
}

}  // namespace
}  // namespace vlmk::html
