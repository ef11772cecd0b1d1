#include "cli/browser_resolve.h"

#include <gtest/gtest.h>

namespace vlmk {
namespace {

struct Case {
    const char* value;
    const char* link;
};

// RFC 3986 section 5.4, "normal" and "abnormal" examples, against its base;
// "//g" gains the path "/" as in a browser. The empty reference is left out:
// the scanner never gives an empty value.
TEST(BrowserResolver, ResolvesEveryExampleOfRfc3986) {
    const Case cases[] = {
        {"g:h", "g:h"},
        {"g", "http://a/b/c/g"},
        {"./g", "http://a/b/c/g"},
        {"g/", "http://a/b/c/g/"},
        {"/g", "http://a/g"},
        {"//g", "http://g/"},
        {"?y", "http://a/b/c/d;p?y"},
        {"g?y", "http://a/b/c/g?y"},
        {"#s", "http://a/b/c/d;p?q#s"},
        {"g#s", "http://a/b/c/g#s"},
        {"g?y#s", "http://a/b/c/g?y#s"},
        {";x", "http://a/b/c/;x"},
        {"g;x", "http://a/b/c/g;x"},
        {"g;x?y#s", "http://a/b/c/g;x?y#s"},
        {".", "http://a/b/c/"},
        {"./", "http://a/b/c/"},
        {"..", "http://a/b/"},
        {"../", "http://a/b/"},
        {"../g", "http://a/b/g"},
        {"../..", "http://a/"},
        {"../../", "http://a/"},
        {"../../g", "http://a/g"},
        // Abnormal.
        {"../../../g", "http://a/g"},
        {"../../../../g", "http://a/g"},
        {"/./g", "http://a/g"},
        {"/../g", "http://a/g"},
        {"g.", "http://a/b/c/g."},
        {".g", "http://a/b/c/.g"},
        {"g..", "http://a/b/c/g.."},
        {"..g", "http://a/b/c/..g"},
        {"./../g", "http://a/b/g"},
        {"./g/.", "http://a/b/c/g/"},
        {"g/./h", "http://a/b/c/g/h"},
        {"g/../h", "http://a/b/c/h"},
        {"g;x=1/./y", "http://a/b/c/g;x=1/y"},
        {"g;x=1/../y", "http://a/b/c/y"},
        {"g?y/./x", "http://a/b/c/g?y/./x"},
        {"g?y/../x", "http://a/b/c/g?y/../x"},
        {"g#s/./x", "http://a/b/c/g#s/./x"},
        {"g#s/../x", "http://a/b/c/g#s/../x"},
        {"http:g", "http:g"},
    };
    BrowserResolver resolver;
    ASSERT_TRUE(resolver.setDocument("http://a/b/c/d;p?q", nullptr));
    for (const Case& c : cases) {
        EXPECT_EQ(resolver.resolve(c.value, "plain"), c.link) << c.value;
    }
}

TEST(BrowserResolver, DecodesTrimsEncodesAndNormalises) {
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
        {"100%", "http://h/d/100%25"},
        {"%7e%2f%41", "http://h/d/~%2FA"},
        {"x#f#g", "http://h/d/x#f%23g"},
        {"?q=1#frag", "http://h/d/p.htm?q=1#frag"},
        {"HTTP://Other.Example/A/../b", "HTTP://Other.Example/A/../b"},
        {"//CDN.example", "http://cdn.example/"},
        {"//g?x", "http://g/?x"},
        {" mailto:me@h ", "mailto:me@h"},
        {"javascript:go(1)", "javascript:go(1)"},
        {"data:text/plain,a b", "data:text/plain,a b"},
    };
    BrowserResolver resolver;
    ASSERT_TRUE(resolver.setDocument("http://h/d/p.htm", nullptr));
    for (const Case& c : cases) {
        EXPECT_EQ(resolver.resolve(c.value, "plain"), c.link) << c.value;
    }
}

TEST(BrowserResolver, TheBaseHrefIsResolvedAgainstTheDocument) {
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
        {"http://h/d/p.htm", "mailto:x", "y", "mailto:y"},  // RFC 3986 merges with any scheme
        {"file:///srv/a%20b/p.html", "sub/", "c.htm#top", "file:///srv/a%20b/sub/c.htm#top"},
        {"http://h/d/p.htm", nullptr, "../q", "http://h/q"},
    };
    for (const BaseCase& c : cases) {
        BrowserResolver resolver;
        std::string href = c.baseHref ? c.baseHref : "";
        ASSERT_TRUE(resolver.setDocument(c.address, c.baseHref ? &href : nullptr));
        EXPECT_EQ(resolver.resolve(c.value, "plain"), c.link) << c.address << " " << href;
    }
}

TEST(BrowserResolver, ADocumentWithoutAnAbsoluteAddressKeepsThePlainRow) {
    BrowserResolver resolver;
    EXPECT_FALSE(resolver.setDocument("http://[::1/a.htm", nullptr));
    EXPECT_EQ(resolver.resolve("x.htm", "http://[::1/x.htm"), "http://[::1/x.htm");
    EXPECT_TRUE(resolver.setDocument("http://server/", nullptr));
    EXPECT_EQ(resolver.resolve("x.htm", "plain"), "http://server/x.htm");
}

TEST(BrowserResolver, ADocumentAddressIsEncodedLikeItsLinks) {
    BrowserResolver resolver;
    ASSERT_TRUE(resolver.setDocument("http://server/my docs/caf\xc3\xa9/", nullptr));
    EXPECT_EQ(resolver.resolve("x.htm", "plain"), "http://server/my%20docs/caf%C3%A9/x.htm");
}

TEST(FileAddress, PercentEncodesWhatAnAddressMayNotHold) {
    EXPECT_EQ(FileAddress("/srv/a.html"), "file:///srv/a.html");
    EXPECT_EQ(FileAddress("/srv/my docs/#1?.html"), "file:///srv/my%20docs/%231%3F.html");
    EXPECT_EQ(FileAddress("/srv/caf\xc3\xa9/100%.htm"), "file:///srv/caf%C3%A9/100%25.htm");
}

}  // namespace
}  // namespace vlmk
