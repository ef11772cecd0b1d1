/*
 * Checks the link scanner against slow reference versions written here. referenceScan restates the
 * match rules position by position, and referenceResolve restates the rules that rewrite a value
 * into a row. Fixed tables and seeded random documents must then give the same rows from ScanPass,
 * from a BlockScanner fed in small blocks, and from FindMatches called chunk by chunk. Rows
 * collects what a pass appends, in order, and scan wraps one ScanPass with it. NormalizeAddress
 * and appendDocumentText, which turns bytes into document text, get tables of their own.
 */
#include "engine/scanner.h"

#include <gtest/gtest.h>

#include <cctype>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "engine/text.h"

namespace vlmk {
namespace {

struct Rows : RowSink {
    std::vector<std::string> rows;
    void append(std::string_view row) override { rows.emplace_back(row); }
};

// The scanner written the slow way, position by position from 1, to compare
// the fast one with.
std::vector<std::string> referenceScan(const std::string& doc, LinkPattern pattern,
                                       const std::string& base) {
    const std::string name = pattern == LinkPattern::Href ? "href=" : "src=";
    const long length = static_cast<long>(doc.size());
    // The document's ASCII capitals are lower-cased before comparing, so the name is kept in lower
    // case here. A quote of either kind must follow the name, which makes the window one byte
    // longer than it: 6 for href=, 5 for src=.
    const long window = static_cast<long>(name.size()) + 1;
    // Positions are 1-based, so position p is at index p-1.
    auto at = [&](long p) { return doc[static_cast<size_t>(p - 1)]; };
    std::vector<std::string> rows;
    for (long p = 1; p <= length; ++p) {
        // A window that would run past the end can't match. With the document "href=" alone
        // (length 5, window 6), even p=1 is skipped, so it gives no row.
        if (p + window - 1 > length) continue;
        bool match = true;
        for (long k = 0; k < window - 1; ++k) {
            char c = at(p + k);
            // Adding 32 lower-cases only ASCII capitals; bytes above 0x7F are compared as they
            // are.
            if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
            if (c != name[static_cast<size_t>(k)]) match = false;
        }
        char quote = at(p + window - 1);
        if (!match || (quote != '"' && quote != '\'')) continue;
        // The value starts right after the quote, so a quote that is the last byte gives no value
        // and no row.
        long start = p + window;
        if (start > length) continue;
        long q = start;
        // q moves before its first test, so the byte at start is never taken as the closing quote.
        // In "href='' class='x'" the value therefore starts at the second quote and runs to the
        // next one, giving "' class=". With no quote left, q passes the end and the value takes
        // the rest: "href='x" gives "x".
        do {
            ++q;
        } while (q <= length && at(q) != '"' && at(q) != '\'');
        std::string value;
        // The value covers positions start to q-1, which is at least one byte, and it becomes
        // document text before it is resolved.
        appendDocumentText(
            value, doc.substr(static_cast<size_t>(start - 1), static_cast<size_t>(q - start)));
        std::string row;
        ResolveLink(value, base, row);
        // Matching goes on at p+1, not after the value, so a pattern inside a value gives a row of
        // its own.
        rows.push_back(row);
    }
    return rows;
}

// Up to `maxLength` bytes drawn from `alphabet`, with up to three of the
// `planted` texts inserted at random places.
std::string randomDocument(std::mt19937& random, const std::string& alphabet, size_t maxLength,
                           const std::vector<std::string>& planted) {
    // maxLength must be nonzero for the modulo. The document may come out empty, and each planted
    // text can go anywhere from the front to the end.
    std::string doc(random() % maxLength, ' ');
    for (char& c : doc) c = alphabet[random() % alphabet.size()];
    for (int k = random() % 4; k > 0; --k) {
        doc.insert(random() % (doc.size() + 1), planted[random() % planted.size()]);
    }
    return doc;
}

// The default base "" scans the document as a local one.
std::vector<std::string> scan(const std::string& doc, LinkPattern pattern,
                              const std::string& base = "") {
    Rows sink;
    ScanPass(doc, pattern, base, sink);
    return sink.rows;
}

// Against this base, a value whose first four bytes read http in any case is kept, and any other
// joins the base after one leading slash is dropped. Every row then gains a trailing slash, and
// .htm/ and .html/ lose theirs. So a.htm ends without a slash, while P.HTM keeps it because the
// rewrite is case-sensitive, and httpdocs/a.gif counts as absolute.
TEST(ResolveLink, WorkedExamplesAgainstAWebBase) {
    struct Case {
        const char* value;
        const char* row;
    } cases[] = {
        {"a.htm", "http://server/dir/a.htm"},
        {"sub/b.html", "http://server/dir/sub/b.html"},
        {"img/x.gif", "http://server/dir/img/x.gif/"},
        {"/img/x.gif", "http://server/dir/img/x.gif/"},
        {"//cdn/y.js", "http://server/dir//cdn/y.js/"},
        {"news/", "http://server/dir/news/"},
        {"/", "http://server/dir/"},
        {"../up.htm", "http://server/dir/../up.htm"},
        {"#top", "http://server/dir/#top/"},
        {"javascript:go()", "http://server/dir/javascript:go()/"},
        {"p.htm?x=1", "http://server/dir/p.htm?x=1/"},
        {"P.HTM", "http://server/dir/P.HTM/"},
        {"a.htm/b.htm", "http://server/dir/a.htmb.htm"},
        {"http://other/", "http://other/"},
        {"https://other/q", "https://other/q/"},
        {"HTTPS://other/p.html", "HTTPS://other/p.html"},
        {"httpdocs/a.gif", "httpdocs/a.gif/"},
        {"page.html/", "http://server/dir/page.html"},
        {"INDEX.HTML", "http://server/dir/INDEX.HTML/"},
        {"ftp://h/x", "http://server/dir/ftp://h/x/"},
        {"x.htm/.htm/", "http://server/dir/x.htm.htm"},
        {"a.htm/l", "http://server/dir/a.html"},  // the two replacements run one after the other
        {"htt", "http://server/dir/htt/"},
    };
    // One row string is reused for every call, so each expectation also checks that ResolveLink
    // replaces what the last call left.
    std::string row;
    for (const Case& c : cases) {
        ResolveLink(c.value, "http://server/dir", row);
        EXPECT_EQ(row, c.row) << "value " << c.value;
    }
}

// The four rules written the plain way, to compare the fast one with.
std::string referenceResolve(std::string v, const std::string& base) {
    // Only one leading slash is dropped, so //cdn/y.js keeps one.
    if (!v.empty() && v[0] == '/') v.erase(0, 1);
    // substr stops at the end, so a value shorter than four bytes compares whole, never equals
    // http, and is joined to the base.
    std::string head = v.substr(0, 4);
    for (char& c : head) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    // An empty base still gets the slash, so local rows start with /.
    if (head != "http") v = base + "/" + v;
    if (v.back() != '/') v += "/";
    // The .htm/ pass runs first and its output feeds the .html/ pass. For a.htm/l, the joined and
    // slashed value .../a.htm/l/ becomes .../a.html/ and then .../a.html.
    for (const std::string from : {".htm/", ".html/"}) {
        std::string out;
        size_t at = 0;
        // The search goes on after each replaced match, so matches never overlap.
        for (size_t found; (found = v.find(from, at)) != std::string::npos;
             at = found + from.size()) {
            out += v.substr(at, found - at) + from.substr(0, from.size() - 1);
        }
        v = out + v.substr(at);
    }
    return v;
}

TEST(ResolveLink, AgreesWithThePlainRulesOnRandomValues) {
    std::mt19937 random(99);
    const std::string alphabet = ".htmlHTP/x";
    std::string row;
    for (int round = 0; round < 20000; ++round) {
        // Long enough for rows of several 16-byte blocks.
        std::string value(1 + random() % 48, ' ');
        for (char& c : value) c = alphabet[random() % alphabet.size()];
        // Odd rounds use a base that itself holds .htm, so the joined part is rewritten too. The
        // alphabet of http, .htm, .html, capitals, slash and x makes rewrites and near misses
        // frequent.
        const std::string base = round % 2 ? "http://s/a.htm" : "";
        ResolveLink(value, base, row);
        ASSERT_EQ(row, referenceResolve(value, base)) << "value " << value;
    }
}

// With an empty base the join still puts / in front, and backslashes are kept as they are.
TEST(ResolveLink, LocalDocumentsJoinToAnEmptyBase) {
    std::string row;
    ResolveLink("img/x.gif", "", row);
    EXPECT_EQ(row, "/img/x.gif/");
    ResolveLink("a.htm", "", row);
    EXPECT_EQ(row, "/a.htm");
    ResolveLink("C:\\pics\\x.gif", "", row);
    EXPECT_EQ(row, "/C:\\pics\\x.gif/");
}

TEST(ResolveLink, ABaseHoldingAPageNameIsRewrittenToo) {
    std::string row;
    ResolveLink("b.gif", "http://server/a.htm", row);
    EXPECT_EQ(row, "http://server/a.htmb.gif/");
}

TEST(NormalizeAddress, Table) {
    struct Case {
        const char* entry;
        const char* document;
        const char* base;
    } cases[] = {
        {"server", "http://server/", "http://server"},
        {"server/page.htm", "http://server/page.htm", "http://server"},
        {"http://server/dir/page.htm", "http://server/dir/page.htm", "http://server/dir"},
        {"HTTP://server/a.html", "HTTP://server/a.html", "HTTP://server"},
        {"http://server/dir", "http://server/dir/", "http://server/dir"},
        {"http://server/dir/", "http://server/dir/", "http://server/dir"},
        {"https://server/", "https://server/", "https://server"},
        {"http://server/Page.HTM", "http://server/Page.HTM/", "http://server/Page.HTM"},
        {"http://server/list.php?id=1", "http://server/list.php?id=1/",
         "http://server/list.php?id=1"},
        {"ftp://server/a.htm", "http://ftp://server/a.htm", "http://ftp://server"},
        {"", "http://", "http:/"},
        {"ab", "http://ab/", "http://ab"},
        // An entry is bytes; its addresses, and the rows joined to them, are
        // document text.
        {"server/caf\xE9/a.htm", "http://server/caf\xC3\xA9/a.htm", "http://server/caf\xC3\xA9"},
        {"http://server/\xE9htm", "http://server/\xC3\xA9htm", "http://server"},
    };
    for (const Case& c : cases) {
        DocumentAddresses addresses;
        EXPECT_TRUE(NormalizeAddress(c.entry, addresses));
        EXPECT_EQ(addresses.documentAddress, c.document) << "entry " << c.entry;
        EXPECT_EQ(addresses.baseAddress, c.base) << "entry " << c.entry;
    }
}

// A false return leaves the entry as the document address, unchanged, and keeps the base from
// before the call.
TEST(NormalizeAddress, AnAddressWithoutSlashKeepsThePreviousBase) {
    DocumentAddresses addresses{"", "http://before/dir"};
    EXPECT_FALSE(NormalizeAddress("httpxhtm", addresses));
    EXPECT_EQ(addresses.documentAddress, "httpxhtm");
    EXPECT_EQ(addresses.baseAddress, "http://before/dir");
}

TEST(ScanPass, RulesOfTheMatch) {
    struct Case {
        const char* name;
        std::string doc;
        LinkPattern pattern;
        std::vector<std::string> rows;  // local document: base ""
    } cases[] = {
        {"upper-case letters, value case kept",
         "<a HREF='Page.HTM'>",
         LinkPattern::Href,
         {"/Page.HTM/"}},
        {"blank before =", "<a href = 'x.htm'>", LinkPattern::Href, {}},
        {"blank after =", "<a href= 'x.htm'>", LinkPattern::Href, {}},
        {"unquoted", "<a href=x.htm>", LinkPattern::Href, {}},
        {"data-src", "<img data-src='a.gif'>", LinkPattern::Src, {"/a.gif/"}},
        {"xlink:href", "<use xlink:href='#i'>", LinkPattern::Href, {"/#i/"}},
        {"either quote ends a value", "<a href=\"it's.htm\">", LinkPattern::Href, {"/it/"}},
        {"empty value runs on", "<a href='' class='x'>", LinkPattern::Href, {"/' class=/"}},
        {"match inside a value", "href='x src='y.gif'", LinkPattern::Src, {"/y.gif/"}},
        {"value of the outer match", "href='x src='y.gif'", LinkPattern::Href, {"/x src=/"}},
        {"overlapping matches", "href='href='a'", LinkPattern::Href, {"/href=/", "/a/"}},
        {"twice the same", "href='a.htm' href='a.htm'", LinkPattern::Href, {"/a.htm", "/a.htm"}},
        {"too short for href", "href=", LinkPattern::Href, {}},
        {"too short for src", "src=", LinkPattern::Src, {}},
        {"empty", "", LinkPattern::Href, {}},
        {"opening quote is the last byte", "<a href='", LinkPattern::Href, {}},
        {"value meets the end", "<a href='abc", LinkPattern::Href, {"/abc/"}},
        {"one byte before the end", "href='x", LinkPattern::Href, {"/x/"}},
        {"sixteen-bit text", std::string("h\0r\0e\0f\0=\0'\0a\0'\0", 16), LinkPattern::Href, {}},
        {"spaces and entities kept",
         "href='a b&amp;\n<c>'",
         LinkPattern::Href,
         {"/a b&amp;\n<c>/"}},
        {"curly quotes do not count",
         "href=\xE2\x80\x9C"
         "a\"",
         LinkPattern::Href,
         {}},
        {"not valid UTF-8 becomes windows-1252",
         "src='\xE9t\xE9.gif'",
         LinkPattern::Src,
         {"/\xC3\xA9t\xC3\xA9.gif/"}},
        {"valid UTF-8 kept byte for byte",
         "src='\xC3\xA9t\xC3\xA9.gif'",
         LinkPattern::Src,
         {"/\xC3\xA9t\xC3\xA9.gif/"}},
        {"NUL inside a value",
         std::string("href='a\0b'", 10),
         LinkPattern::Href,
         {std::string("/a\0b/", 5)}},
    };
    // Each case is checked against both ScanPass and referenceScan, so the table pins down the
    // reference as well. With base "" a row is the value between slashes.
    for (const Case& c : cases) {
        EXPECT_EQ(scan(c.doc, c.pattern), c.rows) << c.name;
        EXPECT_EQ(referenceScan(c.doc, c.pattern, ""), c.rows) << "reference: " << c.name;
    }
}

// The fast scanner against the reference on random documents made of the
// pattern's own bytes, at every alignment, so every block edge is crossed
// (16 and 32 positions at a time, and one at a time at the end).
TEST(ScanPass, AgreesWithThePositionByPositionReference) {
    // Fixed seeds give the same documents on every run, so a failure repeats.
    std::mt19937 random(12345);
    // The pattern bytes in both cases, both quotes, = and blank make matches frequent. \x80 and a
    // valid two-byte sequence send value text through the byte conversion.
    const std::string alphabet = "hrefsrcHREFSRC=='\"\"'x/. \x80\xC3\xA9";
    for (int round = 0; round < 3000; ++round) {
        std::string doc =
            randomDocument(random, alphabet, 200, {"href='", "HREF=\"", "src='", "Src=\""});
        // 0 to 39 leading dashes shift the document against the scanner's blocks.
        std::string padded = std::string(random() % 40, '-') + doc;
        for (LinkPattern pattern : {LinkPattern::Href, LinkPattern::Src}) {
            ASSERT_EQ(scan(padded, pattern, "http://b"), referenceScan(padded, pattern, "http://b"))
                << "document: " << padded;
        }
    }
}

// Documents fed in blocks of every size give the rows of one whole pass,
// also when patterns and values straddle blocks.
TEST(BlockScanner, BlocksGiveTheRowsOfTheWholeDocument) {
    std::mt19937 random(777);
    const std::string alphabet = "hrefsrcHREF=='\"\"'x/.\xE9";
    for (int round = 0; round < 2000; ++round) {
        std::string doc =
            randomDocument(random, alphabet, 80, {"href='", "SRC=\"", "href='abc", "src='"});
        Rows href, src;
        BlockScanner scanner("http://b");
        // Two passes on one scanner each get their own sink, and both are fed from the same
        // committed bytes.
        scanner.addPass(LinkPattern::Href, href);
        scanner.addPass(LinkPattern::Src, src);
        // Blocks of 1 to 9 bytes are shorter than most patterns with their values, so both get
        // split across commits.
        const size_t blockSize = 1 + random() % 9;
        for (size_t at = 0; at < doc.size(); at += blockSize) {
            size_t n = std::min(blockSize, doc.size() - at);
            // Each block is written into space() and handed over with commit(n). finish() ends the
            // document, which a planted href='abc needs, because its value has no closing quote.
            std::memcpy(scanner.space(), doc.data() + at, n);
            scanner.commit(n);
        }
        scanner.finish();
        ASSERT_EQ(href.rows, scan(doc, LinkPattern::Href, "http://b")) << doc << " / " << blockSize;
        ASSERT_EQ(src.rows, scan(doc, LinkPattern::Src, "http://b")) << doc << " / " << blockSize;
    }
}

TEST(FindMatches, ChunksTogetherFindWhatOneCallFinds) {
    std::string doc;
    for (int i = 0; i < 500; ++i)
        doc += "<a href='p" + std::to_string(i) + ".htm'><img src=\"i.gif\">";
    for (LinkPattern pattern : {LinkPattern::Href, LinkPattern::Src}) {
        std::vector<std::uint32_t> whole, pieces;
        // Each call gets the whole document with a [from, to) range of 37 bytes, and FindMatches
        // appends, so pieces gathers every chunk's results. Equality with one call means a match
        // near a chunk edge is found exactly once.
        FindMatches(doc, pattern, 0, doc.size(), whole);
        for (size_t from = 0; from < doc.size(); from += 37) {
            FindMatches(doc, pattern, from, std::min(doc.size(), from + 37), pieces);
        }
        EXPECT_EQ(whole, pieces);
        // Each of the 500 repetitions holds one href=' and one src=".
        EXPECT_EQ(whole.size(), 500u);
    }
}

// Valid UTF-8 is copied as is. Each byte outside a valid sequence becomes a character of its own,
// so the three bytes of the encoded surrogate give three characters.
TEST(DocumentText, InvalidBytesBecomeTheirWindows1252Characters) {
    struct Case {
        std::string bytes;
        std::string text;
    } cases[] = {
        {"plain", "plain"},
        {"\x80", "\xE2\x82\xAC"},                          // euro sign
        {"\x81", "\xC2\x81"},                              // undefined: the C1 control
        {"\xC3", "\xC3\x83"},                              // lone lead byte
        {"\xC3\xA9\xE9", "\xC3\xA9\xC3\xA9"},              // valid then invalid
        {"\xED\xA0\x80", "\xC3\xAD\xC2\xA0\xE2\x82\xAC"},  // a surrogate is not valid
        {"\xF0\x9F\x98\x80", "\xF0\x9F\x98\x80"},          // four-byte form kept
    };
    for (const Case& c : cases) {
        std::string text;
        appendDocumentText(text, c.bytes);
        EXPECT_EQ(text, c.text);
    }
}

}  // namespace
}  // namespace vlmk
