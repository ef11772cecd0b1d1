/*
 * Tests the link pipeline from start to finish. BaseFinder makes a first pass over the whole
 * document to pick its base. LinkResolver::setDocument then takes that base with the document
 * address. LinkReader makes a second pass and hands each link to a LinkSink, which resolves it and
 * records a row. The helper links() keeps that order: the base must be known before any link is
 * resolved, so a base written after a link still applies to it. The tests cover row order, srcset
 * candidates and their lines, the choice of base, the quick check mayHoldBase, and the encoding
 * used for queries.
 */
#include "html/links.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace vlmk::html {
namespace {

// Every link of a document as "kind tag value@line -> URL" (or "-> null").
class Rows : public LinkSink {
public:
    // Builds one row per link and resolves the URL as the link arrives, so the resolver must
    // already have its document and base before the reader is fed.
    void link(const Link& link) override {
        std::string row;
        row.append(link.kind).append(" ").append(link.tag).append(" ").append(link.value);
        row.append("@").append(std::to_string(link.line)).append(" -> ");
        // An empty optional means the link has no URL against the current base, and the row shows
        // "null"; the mailto: and unparsable base cases depend on this.
        const std::optional<std::string_view> url = resolver.resolve(link);
        row.append(url ? *url : std::string_view("null"));
        rows.push_back(row);
    }
    LinkResolver resolver;
    std::vector<std::string> rows;
};

// The document's links as the browser rules give them: its base found
// first, then every link resolved.
std::vector<std::string> links(const std::string& document, const std::string& address,
                               const std::vector<std::string>& attributes = {"href", "src"},
                               bool lines = true) {
    // The first pass is fed and finished before any link is read, which is why a base found late
    // in the document still governs earlier links.
    BaseFinder finder;
    finder.feed(document);
    finder.finish();
    Rows rows;
    // A null base pointer means no base was found, so links resolve against the address alone;
    // setDocument must succeed for every document used here.
    EXPECT_TRUE(rows.resolver.setDocument(address, finder.found() ? &finder.href() : nullptr));
    LinkReader reader(rows, attributes);
    reader.keepLines(lines);
    reader.feed(document);
    reader.finish();
    return rows.rows;
}

TEST(Links, InDocumentOrderAndAttributeOrder) {
    EXPECT_EQ(links("<img src=a.png href=b><a href=c>\n<script src=d></script>",
                    "http://h/dir/page.html"),
              (std::vector<std::string>{
                  "src img a.png@1 -> http://h/dir/a.png", "href img b@1 -> http://h/dir/b",
                  "href a c@1 -> http://h/dir/c", "src script d@2 -> http://h/dir/d"}));
}

TEST(Links, MoreAttributesAndSrcset) {
    EXPECT_EQ(links("<img srcset=\"a.png 1x,\nb.png 2x\" data-x=y poster=p>", "http://h/",
                    {"srcset", "poster"}),
              (std::vector<std::string>{"srcset img a.png@1 -> http://h/a.png",
                                        "srcset img b.png@2 -> http://h/b.png",
                                        "poster img p@2 -> http://h/p"}));
    // A width descriptor such as 100w is accepted, and the attribute name appears as the row's
    // kind.
    EXPECT_EQ(links("<link imagesrcset=\"x.png 100w\">", "http://h/", {"imagesrcset"}),
              (std::vector<std::string>{"imagesrcset link x.png@1 -> http://h/x.png"}));
    // Without lines, every line is 0, a candidate's too.
    EXPECT_EQ(links("\n<img srcset=\"a.png 1x,\nb.png 2x\" poster=p>", "http://h/",
                    {"srcset", "poster"}, false),
              (std::vector<std::string>{"srcset img a.png@0 -> http://h/a.png",
                                        "srcset img b.png@0 -> http://h/b.png",
                                        "poster img p@0 -> http://h/p"}));
}

struct BaseCase {
    const char* name;
    std::string document;
    std::vector<std::string> rows;
};

// The base's own row resolves against the document address. Only the first base with an href
// counts. A base resolving to javascript: or data: is passed over, while mailto: or an unparsable
// base leaves relative links null. Bases inside svg or template are not bases but still give rows;
// one inside a comment gives neither.
TEST(Links, TheFirstBaseAppliesToEveryLink) {
    const std::string address = "http://h/dir/page.html";
    const BaseCase cases[] = {
        {"no base", "<a href=x>", {"href a x@1 -> http://h/dir/x"}},
        {"base after the link",
         "<a href=x><base href=\"http://o/b/\">",
         {"href a x@1 -> http://o/b/x", "href base http://o/b/@1 -> http://o/b/"}},
        {"only the first base",
         "<base href=/one/><base href=/two/><a href=x>",
         {"href base /one/@1 -> http://h/one/", "href base /two/@1 -> http://h/two/",
          "href a x@1 -> http://h/one/x"}},
        {"a relative base's own row against the document",
         "<base href=sub/><a href=x>",
         {"href base sub/@1 -> http://h/dir/sub/", "href a x@1 -> http://h/dir/sub/x"}},
        {"a base without href passes",
         "<base target=_top><base href=/b/><a href=x>",
         {"href base /b/@1 -> http://h/b/", "href a x@1 -> http://h/b/x"}},
        {"an empty href is a base",
         "<base href><a href=x#y>",
         {"href base @1 -> http://h/dir/page.html", "href a x#y@1 -> http://h/dir/x#y"}},
        {"a space in an absolute base",
         "<base href=\"http://o/a b/\"><a href=x>",
         {"href base http://o/a b/@1 -> http://o/a%20b/", "href a x@1 -> http://o/a%20b/x"}},
        {"javascript: base passed over",
         "<base href=\"javascript:void(0)\"><a href=x>",
         {"href base javascript:void(0)@1 -> javascript:void(0)", "href a x@1 -> http://h/dir/x"}},
        {"data: base passed over",
         "<base href=\"data:text/html,x\"><a href=x>",
         {"href base data:text/html,x@1 -> data:text/html,x", "href a x@1 -> http://h/dir/x"}},
        {"mailto: base leaves relative links without a URL",
         "<base href=\"mailto:a@b\"><a href=x><a href=\"http://o/\">",
         {"href base mailto:a@b@1 -> mailto:a@b", "href a x@1 -> null",
          "href a http://o/@1 -> http://o/"}},
        {"an unparsable base",
         "<base href=\"http://[::1/\"><a href=x><a href=\"http://o/\">",
         {"href base http://[::1/@1 -> null", "href a x@1 -> null",
          "href a http://o/@1 -> http://o/"}},
        {"a base in svg is no base",
         "<svg><base href=/s/></svg><a href=x>",
         {"href base /s/@1 -> http://h/s/", "href a x@1 -> http://h/dir/x"}},
        {"a base in a template is no base",
         "<template><base href=/t/></template><a href=x>",
         {"href base /t/@1 -> http://h/t/", "href a x@1 -> http://h/dir/x"}},
        {"a base in a comment is no base",
         "<!-- <base href=/c/> --><a href=x>",
         {"href a x@1 -> http://h/dir/x"}},
        {"references decoded in the base",
         "<base href=\"/a&amp;b/\"><a href=x>",
         {"href base /a&b/@1 -> http://h/a&b/", "href a x@1 -> http://h/a&b/x"}},
        {"an empty href", "<a href=\"\">About</a>", {"href a @1 -> http://h/dir/page.html"}},
    };
    // Each case runs through links() with a fresh finder and resolver, so no base carries from one
    // case to the next.
    for (const BaseCase& c : cases) {
        EXPECT_EQ(links(c.document, address), c.rows) << c.name;
    }
}

// mayHoldBase scans raw text for "<base" in any letter case. It may answer true where no real base
// exists, as inside a comment, but must answer false where that sequence cannot appear.
TEST(Links, QuickLookForABase) {
    const struct {
        const char* text;
        bool mayHold;
    } cases[] = {
        {"x<BaSe href=y>", true},
        {"<!-- <base", true},
        {"<b<base", true},
        {"<bas e> <ba", false},
        {"base href=x <a href=y>", false},
        {"<bas", false},
        {"<\x02ase", false},
        {"<b\xC1se", false},
        {"", false},
    };
    // After every length of text that almost holds one (the search goes 16
    // bytes at a time).
    for (const auto& c : cases) {
        // Padding of 0 to 39 bytes moves the case across 16-byte blocks, so a match split between
        // two blocks is tried; the padding repeats the near-miss "<bas<b", which must not match on
        // its own.
        for (std::size_t pad = 0; pad < 40; ++pad) {
            std::string text;
            while (text.size() < pad) text += "<bas<b";
            text.resize(pad);
            text += " ";
            text += c.text;
            EXPECT_EQ(BaseFinder::mayHoldBase(text), c.mayHold) << text;
        }
    }
}

TEST(Links, QueryTakesTheDocumentsEncoding) {
    Rows rows;
    // The document is declared as windows-1252, which governs how the query of a relative http
    // link is percent-encoded.
    ASSERT_TRUE(rows.resolver.setDocument("http://h/", nullptr, &url::windows1252Encoding()));
    LinkReader reader(rows, {"href"});
    // &#233; is decoded in the attribute before resolving, so the row's value shows é itself.
    reader.feed("<a href=\"?q=&#233;\"><a href=\"mailto:x?q=&#233;\">");
    reader.finish();
    // The http URL's query takes the document encoding (é gives %E9), while the mailto: URL gives
    // the UTF-8 bytes %C3%A9.
    EXPECT_EQ(rows.rows,
              (std::vector<std::string>{"href a ?q=\u00E9@1 -> http://h/?q=%E9",
                                        "href a mailto:x?q=\u00E9@1 -> mailto:x?q=%C3%A9"}));
}

}  // namespace
}  // namespace vlmk::html
