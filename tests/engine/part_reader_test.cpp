// A long document read in parts by two threads gives the rows of one reading
// from its start, whatever stands across the points where parts begin.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/detail/browser_pass.h"
#include "html/document_links.h"
#include "support/test_support.h"

namespace vlmk {
namespace {

using Strings = std::vector<std::string>;

constexpr std::int64_t kTestPartSize = 16 << 10;
const Strings kAttributes = {"href", "src", "srcset"};

// What stands across a part's start: its opening, a piece repeated past the
// start (each with ">" in it, so the part would begin inside), its close.
// A reading that began the part in HTML text would find links that are
// not there.
struct Span {
    const char* open;
    const char* piece;
    const char* close;
};
const std::vector<Span> kSpans = {
    {"<script>", "if (a > b) s = \"<a href='in-script'>\";\n", "</script>"},
    {"<!--", " a > b <a href=\"in-comment\"> ", "-->"},
    {"<a href=v title=\"", " x > <a href='in-value'> ", "\">"},
    {"<svg><g>", "<![CDATA[ x > <a href=\"in-cdata\"> ]]><g></g>\n", "</svg>"},
    {"<textarea>", " 1 > 0 <img src=\"in-textarea\"> ", "</textarea>"},
    {"<math><mi>", "<a href=\"in-math\">x</a> y > z\r\n", "</mi></math>"},
    // No ">" for longer than a part: no part begins there.
    {"<p>", "", "</p>"},
};

// A document of about 1.5 MiB (longer than the text held for the base, so
// that it is read again in parts) with links on every line, in `charset`
// (none: the encoding is guessed), `base` past the text held when not
// empty, and a construct of kSpans, in turn, across the start of one odd
// part in three and the end of another.
std::string document(const std::string& charset, const std::string& value,
                     const std::string& base) {
    std::string text;
    if (!charset.empty()) text = "<meta charset=\"" + charset + "\">\n";
    const std::size_t size = 3u << 19;
    std::size_t span = 0;
    std::size_t spanned = 0;  // the last part start with a construct across
    bool based = false;
    for (std::size_t line = 0; text.size() < size; ++line) {
        const std::size_t part = text.size() / kTestPartSize + 1;
        const std::size_t start = part * kTestPartSize;
        if (start - text.size() < 300 && part > spanned && (part % 6 == 1 || part % 6 == 4)) {
            spanned = part;
            const Span& s = kSpans[span++ % kSpans.size()];
            text += s.open;
            if (*s.piece == '\0') text.append(static_cast<std::size_t>(kTestPartSize) + 500, 'x');
            while (text.size() < start + 200) text += s.piece;
            text += s.close;
        }
        const std::string n = std::to_string(line);
        text += "<p><a href=\"p" + n + ".html?v=" + value + "&amp;q=" + n + "\">t</a>";
        text += line % 3 == 0 ? "\r\n" : "\n";
        text += "<img src='i" + n + ".png' srcset=\"a.png 1x,\nb" + n + ".png 2x\">\n";
        if (!base.empty() && !based && text.size() > (5u << 18)) {
            text += "<base href=\"" + base + "\">";
            based = true;
        }
    }
    return text;
}

struct Rows : RowSink {
    Strings rows;
    void append(std::string_view row) override { rows.emplace_back(row); }
    void browserLink(const html::Link& link, std::optional<std::string_view> url) override {
        rows.push_back(std::string(link.kind) + " " + std::string(link.tag) + " " +
                       std::string(link.value) + "@" + std::to_string(link.line) + "=" +
                       std::string(url.value_or("null")));
    }
};

TEST(DocumentInParts, GivesTheRowsOfOneReadingFromTheStart) {
    struct Case {
        const char* charset;
        const char* value;  // written in the document's encoding
        const char* base;
    };
    const Case cases[] = {
        {"utf-8", "\xC3\xA9", ""},
        {"windows-1252", "\xE9", "http://h/d/"},
        {"", "\xE9\xC3\xA9", ""},  // guessed
    };
    test::TempDir dir;
    for (const Case& c : cases) {
        const std::string text = document(c.charset, c.value, c.base);
        const std::string path = dir.file("long.html");
        test::writeFile(path, text);
        const std::string address = "file://" + path;
        Strings expected;
        Strings urls;
        for (const html::ResolvedLink& link :
             html::CollectDocumentLinks(text, address, "", kAttributes)) {
            expected.push_back(link.kind + " " + link.tag + " " + link.value + "@" +
                               std::to_string(link.line) + "=" + link.url.value_or("null"));
            if (link.url) urls.push_back(*link.url);
        }
        ASSERT_GT(expected.size(), 30000u);
        for (bool values : {true, false}) {
            SCOPED_TRACE(std::string(c.charset) + (values ? " with values" : " URLs only"));
            BrowserPass pass(kAttributes);
            pass.keepLines(values);
            pass.keepValues(values);
            pass.partSize(kTestPartSize);
            Rows sink;
            const ReadResult result = pass.read(path, address, "", sink, -1, nullptr, nullptr);
            EXPECT_EQ(result.end, ReadResult::End::Read);
            // The parts with nothing across their start or end come from
            // the second thread, the others not.
            const int oddParts = static_cast<int>(text.size() / kTestPartSize / 2);
            EXPECT_GT(pass.partsTaken(), oddParts / 5);
            EXPECT_LT(pass.partsTaken(), oddParts / 2);
            const Strings& want = values ? expected : urls;
            ASSERT_EQ(sink.rows.size(), want.size());
            for (std::size_t i = 0; i < want.size(); ++i) {
                ASSERT_EQ(sink.rows[i], want[i]) << "row " << i;
            }
        }
    }
}

}  // namespace
}  // namespace vlmk
