/*
 * Tests BrowserResolver, which turns an attribute value into a link by decoding character
 * references, removing whitespace and parsing the result against the document's address or its
 * base href, and also tests FileAddress, which turns a local path into a file: address.
 * setDocument has to come before resolve. It reports whether the document has an address at all.
 * When it has none, resolve hands back its second argument, the plain row, unchanged. When it has
 * one but the value gives no address, resolve returns the cleaned value instead.
 */
#include "cli/browser_resolve.h"

#include <gtest/gtest.h>

namespace vlmk {
namespace {

// value is the attribute's text as it stands in the document; link is what resolve must return for
// it.
struct Case {
    const char* value;
    const char* link;
};

// The parsing itself is the URL parser's (tests/url); these are the steps
// around it.
TEST(BrowserResolver, DecodesReferencesThenParsesAgainstTheDocument) {
    const Case cases[] = {
        {"&#47;x", "http://h/x"},
        {"&#x2F;y&#X2f;z", "http://h/y/z"},
        {"a?b=1&amp;c=2", "http://h/d/a?b=1&c=2"},
        {"&lt;&gt;&quot;&apos;", "http://h/d/%3C%3E%22'"},
        {"a&nbsp;b", "http://h/d/a%C2%A0b"},
        {"no&amp semicolon&#47", "http://h/d/no&amp%20semicolon&#47"},
        {"&#0;&#xD800;&#99999999;", "http://h/d/%EF%BF%BD%EF%BF%BD%EF%BF%BD"},
        {"&unknown;", "http://h/d/&unknown;"},
        {" \t\n lead-and-trail \r\n\f", "http://h/d/lead-and-trail"},
        {"in\tside\r\nbreaks", "http://h/d/insidebreaks"},
        {"a b", "http://h/d/a%20b"},
        {"caf\xc3\xa9", "http://h/d/caf%C3%A9"},
        {"100%", "http://h/d/100%"},
        {"x#f#g", "http://h/d/x#f#g"},
        {"?q=1#frag", "http://h/d/p.htm?q=1#frag"},
        {"../../..", "http://h/"},
        {"\\\\evil.example/x", "http://evil.example/x"},
        {"//M\xc3\xbcnchen.example", "http://xn--mnchen-3ya.example/"},
        {"HTTP://Other.Example:80/A/../b", "http://other.example/b"},
        {" mailto:me@h ", "mailto:me@h"},
        {"javascript:go(1)", "javascript:go(1)"},
        {"data:text/plain,a\tb", "data:text/plain,a%09b"},
        // No address: the cleaned value.
        {" http://bad<host/&amp;\t", "http://bad<host/&"},
        {"http://[::1/x", "http://[::1/x"},
    };
    // One resolver serves every case, because setDocument is called once and resolve changes
    // nothing between calls.
    BrowserResolver resolver;
    ASSERT_TRUE(resolver.setDocument("http://h/d/p.htm", nullptr));
    for (const Case& c : cases) {
        // The second argument is never returned here: the document has an address, so each failing
        // value gives its cleaned text.
        EXPECT_EQ(resolver.resolve(c.value, "plain"), c.link) << c.value;
    }
}

TEST(BrowserResolver, TheBaseHrefIsResolvedAgainstTheDocument) {
    // address is the document's address, baseHref the base element's href, value the attribute to
    // resolve and link the expected result.
    struct BaseCase {
        const char* address;
        const char* baseHref;  // nullptr: none
        const char* value;
        const char* link;
    } cases[] = {
        {"http://h/d/p.htm", "http://other/x/", "y", "http://other/x/y"},
        {"http://h/d/p.htm", "../up/", "y", "http://h/up/y"},
        {"http://h/d/p.htm", " /r&#47;s/ ", "t", "http://h/r/s/t"},
        {"http://h/d/p.htm", "", "y", "http://h/d/y"},
        {"http://h/d/p.htm", nullptr, "../q", "http://h/q"},
        // A data: or javascript: base is passed over.
        {"http://h/d/p.htm", "data:text/html,x", "y", "http://h/d/y"},
        {"http://h/d/p.htm", "JavaScript:void(0)", "y", "http://h/d/y"},
        // Another base with an opaque path holds: nothing resolves against
        // it. A base that is no address leaves none: only values with a
        // scheme resolve.
        {"http://h/d/p.htm", "mailto:x", "y", "y"},
        {"http://h/d/p.htm", "http://a b<c/", "y", "y"},
        {"http://h/d/p.htm", "http://a b<c/", "HTTP://X/", "http://x/"},
        {"file:///srv/a%20b/p.html", "sub/", "c.htm#top", "file:///srv/a%20b/sub/c.htm#top"},
    };
    // A fresh resolver for each case, so no base from an earlier case is still in force.
    for (const BaseCase& c : cases) {
        BrowserResolver resolver;
        // The copy lets nullptr mean "no base element" while "" means a base element with an empty
        // href, which falls back to the document's own address.
        std::string href = c.baseHref ? c.baseHref : "";
        ASSERT_TRUE(resolver.setDocument(c.address, c.baseHref ? &href : nullptr));
        EXPECT_EQ(resolver.resolve(c.value, "plain"), c.link) << c.address << " " << href;
    }
}

TEST(BrowserResolver, ADocumentWithoutAnAddressKeepsThePlainRow) {
    BrowserResolver resolver;
    // An unclosed IPv6 bracket gives the document no address, so setDocument returns false and
    // resolve hands back the plain row as given.
    EXPECT_FALSE(resolver.setDocument("http://[::1/a.htm", nullptr));
    EXPECT_EQ(resolver.resolve("x.htm", "http://[::1/x.htm"), "http://[::1/x.htm");
    // A later setDocument with a valid address replaces the failed one, and links resolve against
    // it again.
    EXPECT_TRUE(resolver.setDocument("http://server/", nullptr));
    EXPECT_EQ(resolver.resolve("x.htm", "plain"), "http://server/x.htm");
}

TEST(BrowserResolver, ADocumentAddressIsEncodedLikeItsLinks) {
    BrowserResolver resolver;
    // The document's space and non-ASCII bytes are percent-encoded before the link is joined to
    // it, just as they would be in a link.
    ASSERT_TRUE(resolver.setDocument("http://server/my docs/caf\xc3\xa9/", nullptr));
    EXPECT_EQ(resolver.resolve("x.htm", "plain"), "http://server/my%20docs/caf%C3%A9/x.htm");
}

// A path's space, '#', '?', '%', backslash, '|' and bytes above 0x7F are encoded, while its
// slashes stay. Unlike resolve, which leaves "100%" as it is, FileAddress encodes '%' as %25, so
// the file name comes back unchanged.
TEST(FileAddress, PercentEncodesWhatAnAddressMayNotHold) {
    EXPECT_EQ(FileAddress("/srv/a.html"), "file:///srv/a.html");
    EXPECT_EQ(FileAddress("/srv/my docs/#1?.html"), "file:///srv/my%20docs/%231%3F.html");
    EXPECT_EQ(FileAddress("/srv/caf\xc3\xa9/100%.htm"), "file:///srv/caf%C3%A9/100%25.htm");
    EXPECT_EQ(FileAddress("/srv/a\\b|c\xff"), "file:///srv/a%5Cb%7Cc%FF");
}

}  // namespace
}  // namespace vlmk
