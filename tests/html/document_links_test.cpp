/*
 * Checks DocumentLinks, which reports each link attribute of an HTML document to a
 * ResolvedLinkSink, resolved against the document's address and its first base. readInBlocks plays
 * the engine: it calls begin with the address and Content-Type, then feeds the bytes in blocks. It
 * starts over from the first byte whenever feed or finish asks for another read. Rows records each
 * reported link as a line of text so that tests can compare whole lists, and CollectDocumentLinks
 * returns the same data from one call.
 */
#include "html/document_links.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace vlmk::html {
namespace {

// Every link as "kind tag value@line -> URL" (or "-> null").
struct Rows : ResolvedLinkSink {
    // A link whose address could not be resolved shows "null" in place of the URL.
    void link(const Link& link, std::optional<std::string_view> url) override {
        std::string row;
        row.append(link.kind).append(" ").append(link.tag).append(" ").append(link.value);
        row.append("@").append(std::to_string(link.line)).append(" -> ");
        row.append(url ? *url : std::string_view("null"));
        rows.push_back(row);
    }
    std::vector<std::string> rows;
};

// The rows gathered over all reads, and how many reads the document took.
struct Read {
    std::vector<std::string> rows;
    int reads = 0;
};

// Reads `document` as the engine does, in blocks of `blockSize` bytes, as
// many times as the links ask.
Read readInBlocks(const std::string& document, const std::string& address,
                  const std::string& contentType = {}, std::size_t blockSize = 64 << 10) {
    // The default block of 64 << 10 is 65,536 bytes. Links are collected from href and src
    // attributes.
    Rows rows;
    DocumentLinks links(rows, {"href", "src"});
    links.begin(address, contentType);
    Read read;
    // A false from feed ends the current read, and the next read starts at byte 0. A false from
    // finish also asks for one more read. The cap of ten reads keeps a document that never settles
    // from hanging the test.
    for (bool done = false; !done && read.reads < 10;) {
        ++read.reads;
        bool again = false;
        for (std::size_t at = 0; !again && at < document.size(); at += blockSize) {
            again = !links.feed(std::string_view(document).substr(at, blockSize));
        }
        done = !again && links.finish();
    }
    // Rows from every read are kept, so a document read several times must still report each link
    // once.
    read.rows = rows.rows;
    return read;
}

std::string filler(std::size_t bytes) {
    std::string text;
    while (text.size() < bytes) text += "<p>Some text of the page, and more of it.</p>\n";
    return text;
}

TEST(DocumentLinks, TheFirstBaseAppliesToEveryLinkOfAShortDocumentReadOnce) {
    const Read read = readInBlocks(
        "<a href=x>\n<base href=\"http://other/dir/\"><base href=/ignored/><img src=y>",
        "http://h/page.html", {}, 7);
    // A document shorter than the held text needs only one read.
    EXPECT_EQ(read.reads, 1);
    EXPECT_EQ(read.rows,
              (std::vector<std::string>{"href a x@1 -> http://other/dir/x",
                                        "href base http://other/dir/@2 -> http://other/dir/",
                                        "href base /ignored/@2 -> http://h/ignored/",
                                        "src img y@2 -> http://other/dir/y"}));
}

// Past the text held, the base is looked for in a read of its own and the
// links come in another, with the same rows as a document read at once.
TEST(DocumentLinks, LongDocumentsAreReadAgainOnlyAsTheBaseNeeds) {
    // The document passes the held limit by 100,000 bytes, so its links cannot all wait in memory
    // for a base that comes later.
    const std::string big = filler(DocumentLinks::kHoldLimit + 100'000);
    const struct {
        const char* name;
        std::string document;
        int reads;
        std::string firstRow;
    } cases[] = {
        {"no base", "<a href=a>" + big, 2, "href a a@1 -> http://h/d/a"},
        // "<base" seen only past the text held: the finder must start over.
        {"a base past the text held", "<a href=a>" + big + "<base href=/b/>", 3,
         "href a a@1 -> http://h/b/a"},
        {"\"<base\" in a comment early, the base late",
         "<a href=a><!-- <base href=/no/> -->" + big + "<base href=/b/>", 2,
         "href a a@1 -> http://h/b/a"},
        {"\"<base\" in a script late, no base",
         "<a href=a>" + big + "<script>'<base href=/no/>'</script>", 3,
         "href a a@1 -> http://h/d/a"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Read read = readInBlocks(c.document, "http://h/d/page.html");
        EXPECT_EQ(read.reads, c.reads);
        ASSERT_FALSE(read.rows.empty());
        EXPECT_EQ(read.rows.front(), c.firstRow);
        // Reading the whole document as a single block must give as many rows as reading it at the
        // default block size.
        EXPECT_EQ(
            read.rows.size(),
            readInBlocks(c.document, "http://h/d/page.html", {}, c.document.size()).rows.size());
    }
}

TEST(DocumentLinks, TheEncodingDecidesTheTextAndTheQuery) {
    const struct {
        const char* name;
        std::string document;
        std::string contentType;
        std::string row;
    } cases[] = {
        {"utf-8 unlabelled", "<a href='?q=\xC3\xA9'>", "",
         "href a ?q=\xC3\xA9@1 -> http://h/?q=%C3%A9"},
        {"windows-1252 by meta", "<meta charset=latin1><a href='?q=\xE9'>", "",
         "href a ?q=\xC3\xA9@1 -> http://h/?q=%E9"},
        {"windows-1252 guessed", "<a href='?q=\xE9'>", "",
         "href a ?q=\xC3\xA9@1 -> http://h/?q=%E9"},
        {"the header over the meta", "<meta charset=utf-8><a href='/\xE9?q=\xE9'>",
         "text/html; charset=ISO-8859-1", "href a /\xC3\xA9?q=\xC3\xA9@1 -> http://h/%C3%A9?q=%E9"},
        {"utf-16le by its byte-order mark",
         std::string("\xFF\xFE<\0a\0 \0h\0r\0e\0f\0=\0x\0>\0", 22), "", "href a x@1 -> http://h/x"},
        {"a meta naming utf-16 means utf-8", "<meta charset=utf-16><a href='?\xC3\xA9'>", "",
         "href a ?\xC3\xA9@1 -> http://h/?%C3%A9"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Blocks of 3 bytes split labels and multi-byte characters. The value is reported as UTF-8
        // whatever the encoding, and only the query uses the document's encoding. For example,
        // with an ISO-8859-1 header, "/\xE9?q=\xE9" resolves to the path %C3%A9 and the query %E9.
        EXPECT_EQ(readInBlocks(c.document, "http://h/", c.contentType, 3).rows,
                  std::vector<std::string>{c.row});
    }
}

TEST(DocumentLinks, CollectsAWholeDocument) {
    // Reads the whole document in one call. The javascript: base leaves "a" resolved against the
    // document's address, and an address that fails to parse gets no URL.
    const std::vector<ResolvedLink> links = CollectDocumentLinks(
        "<base href=javascript:x><a href=a>\n<a href='http://[::1'>", "http://h/d/", "", {"href"});
    ASSERT_EQ(links.size(), 3u);
    // Index 0 is the base tag itself, reported as a link.
    EXPECT_EQ(links[1], (ResolvedLink{"href", "a", "a", "http://h/d/a", 1}));
    EXPECT_EQ(links[2], (ResolvedLink{"href", "a", "http://[::1", std::nullopt, 2}));
}

}  // namespace
}  // namespace vlmk::html
