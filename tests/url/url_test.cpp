/*
 * Tests the URL parser, the Url accessors, the query encodings and the Resolver against JSON
 * tables read from the source tree and against generated inputs. Each case is parsed, with its
 * base when it has one, and the href, or nullopt for input that is no address, is compared with
 * the table. Further tests check that every href parses back to itself, that a reused Url keeps
 * nothing from an earlier parse, that the fast byte searches agree with the per-byte table, and
 * that the Resolver's result equals parsing and then serialising over large generated sets.
 */
#include "url/url.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "url/encode_sets.h"

namespace vlmk::url {
namespace {

// encoding is passed to the parse as it stands; it stays nullptr for every recorded browser row.
struct Case {
    std::string name;
    std::string input;
    std::optional<std::string> base;
    std::optional<std::string> href;  // nullopt: the input is no address
    const QueryEncoding* encoding = nullptr;
};

nlohmann::json readJson(const std::string& name) {
    // Read from the source tree, so the tests run from any build folder; a missing file gives an
    // empty stream, which nlohmann::json::parse rejects by throwing.
    std::ifstream in(std::string(VLMK_SOURCE_DIR) + "/tests/url/" + name);
    return nlohmann::json::parse(in);
}

std::optional<std::string> optionalString(const nlohmann::json& value) {
    // JSON null means no value; anything else must be a string, or get throws.
    if (value.is_null()) return std::nullopt;
    return value.get<std::string>();
}

// The named rows: what the Standard says wherever the browser follows it,
// and the browser's own answer (rows named "browser: ...") where it does not.
std::vector<Case> namedCases() {
    std::vector<Case> cases;
    for (const auto& row : readJson("named_cases.json")) {
        // name, input and href must be present (at throws otherwise); base and encoding may be
        // left out.
        Case c{row.at("name"), row.at("input"), std::nullopt, optionalString(row.at("href"))};
        if (row.contains("base")) c.base = row.at("base").get<std::string>();
        if (row.contains("encoding")) {
            // Only windows-1252 is expected; any other name fails the test, but the row is still
            // parsed with windows-1252.
            EXPECT_EQ(row.at("encoding"), "windows-1252");
            c.encoding = &windows1252Encoding();
        }
        cases.push_back(std::move(c));
    }
    return cases;
}

// Answers recorded from the browser (bench/url_reference): a character in
// each component of each kind of address, and random inputs.
std::vector<Case> browserAnswers() {
    std::vector<Case> cases;
    for (const auto& row : readJson("browser_answers.json")) {
        // Each row is an array [input, base, href], with null for no base or no address; the name
        // stays empty, so the description begins with " input".
        cases.push_back({"", row.at(0), optionalString(row.at(1)), optionalString(row.at(2))});
    }
    return cases;
}

std::optional<std::string> resolve(const Case& c) {
    Parser parser;
    Url base;
    // The base is parsed on its own first; a base that does not parse is a failure of the test,
    // and the case then gives nullopt.
    if (c.base && !parser.parse(*c.base, nullptr, base)) {
        ADD_FAILURE() << "base " << *c.base << " does not parse";
        return std::nullopt;
    }
    Url url;
    if (!parser.parse(c.input, c.base ? &base : nullptr, url, c.encoding)) return std::nullopt;
    return url.href();
}

std::string describe(const Case& c) {
    // The input and base are JSON-quoted, so control bytes and blanks show in failure messages.
    return c.name + " input " + nlohmann::json(c.input).dump() +
           (c.base ? " base " + nlohmann::json(*c.base).dump() : std::string());
}

TEST(Url, NamedRows) {
    const std::vector<Case> cases = namedCases();
    // The floor keeps an empty or cut-short table from passing with nothing checked.
    ASSERT_GT(cases.size(), 100u);
    for (const Case& c : cases) {
        EXPECT_EQ(resolve(c), c.href) << describe(c);
    }
}

TEST(Url, RecordedBrowserAnswers) {
    const std::vector<Case> cases = browserAnswers();
    ASSERT_GT(cases.size(), 1000u);
    for (const Case& c : cases) {
        EXPECT_EQ(resolve(c), c.href) << describe(c);
    }
}

// Whatever the parser writes parses again to itself.
TEST(Url, EveryResultParsesToItself) {
    std::vector<Case> cases = namedCases();
    const std::vector<Case> recorded = browserAnswers();
    cases.insert(cases.end(), recorded.begin(), recorded.end());
    Parser parser;
    Url url;
    for (const Case& c : cases) {
        const std::optional<std::string> href = resolve(c);
        // Inputs that are no address have nothing to check.
        if (!href) continue;
        // The href is absolute, so it is parsed with no base.
        ASSERT_TRUE(parser.parse(*href, nullptr, url)) << *href;
        EXPECT_EQ(url.href(), *href) << describe(c);
    }
}

TEST(Url, ComponentsAsWritten) {
    Parser parser;
    Url url;
    // Worked through: the scheme and host are lowercased, "%65" in the username stays as written,
    // the space in the password becomes "%20", "/a/./b" drops its "." segment, and 8443 is kept as
    // the port.
    ASSERT_TRUE(parser.parse("HTTPS://Us%65r:pa ss@EXAMPLE.org:8443/a/./b?q=1#f", nullptr, url));
    EXPECT_EQ(url.scheme(), "https");
    EXPECT_EQ(url.schemeKind(), Scheme::Https);
    EXPECT_TRUE(url.special());
    EXPECT_EQ(url.username(), "Us%65r");
    EXPECT_EQ(url.password(), "pa%20ss");
    EXPECT_EQ(url.hostKind(), HostKind::Domain);
    EXPECT_EQ(url.host(), "example.org");
    EXPECT_EQ(url.port(), 8443);
    EXPECT_EQ(url.path(), "/a/b");
    EXPECT_EQ(url.query(), "q=1");
    EXPECT_EQ(url.fragment(), "f");
    EXPECT_FALSE(url.hasOpaquePath());

    // With no host the port is -1, and an absent query or fragment is nullopt, not an empty
    // string.
    ASSERT_TRUE(parser.parse("mailto:me@example.org", nullptr, url));
    EXPECT_EQ(url.hostKind(), HostKind::None);
    EXPECT_TRUE(url.hasOpaquePath());
    EXPECT_EQ(url.path(), "me@example.org");
    EXPECT_EQ(url.port(), -1);
    EXPECT_EQ(url.query(), std::nullopt);
    EXPECT_EQ(url.fragment(), std::nullopt);

    const struct {
        const char* input;
        HostKind kind;
        const char* host;
    } hosts[] = {
        {"file:///x", HostKind::Empty, ""},
        {"foo:///x", HostKind::Empty, ""},
        {"http://1.2.3.4/", HostKind::Ipv4, "1.2.3.4"},
        {"http://[::1]/", HostKind::Ipv6, "[::1]"},
        {"foo://h/", HostKind::Opaque, "h"},
        {"foo:/x", HostKind::None, ""},
    };
    for (const auto& h : hosts) {
        ASSERT_TRUE(parser.parse(h.input, nullptr, url)) << h.input;
        EXPECT_EQ(url.hostKind(), h.kind) << h.input;
        EXPECT_EQ(url.host(), h.host) << h.input;
    }
}

// A Url parsed into again holds nothing of what it held before, whichever
// way the parse ends.
TEST(Url, AUrlParsedIntoAgainKeepsNothing) {
    Parser parser;
    Url used;
    Url fresh;
    // The list mixes inputs that parse and inputs that fail, so every pairing of an earlier
    // success or failure with a later one is covered.
    const char* inputs[] = {
        "https://u:p@h:81/a/b?q#f", "foo:op?q#f", "file://h/x?q", "http://[::1]/",
        "http://bad host<",         "x",          "#only"};
    Url base;
    ASSERT_TRUE(parser.parse("http://base/d/e?bq#bf", nullptr, base));
    for (const char* first : inputs) {
        for (const char* second : inputs) {
            // The result is ignored: this parse only fills `used` with what the next one must not
            // keep.
            parser.parse(first, &base, used);
            const bool parsed = parser.parse(second, &base, used);
            Parser other;
            // A fresh Parser and a fresh Url must agree on whether the parse succeeds, and on
            // success the hrefs must match.
            ASSERT_EQ(other.parse(second, &base, fresh), parsed) << first << " then " << second;
            if (parsed) {
                EXPECT_EQ(used.href(), fresh.href()) << first << " then " << second;
            }
        }
    }
}

// Bytes that are no UTF-8 (the parser's input is UTF-8) are percent-encoded
// as they stand, and no domain holds them.
TEST(Url, BytesThatAreNoUtf8) {
    // Each byte that is no UTF-8 becomes "%" and its own two hex digits, a lone lead byte like
    // "\xC3" included.
    EXPECT_EQ(parseHref("http://h/\xE9t\xC3?\xFF#\x80"), "http://h/%E9t%C3?%FF#%80");
    EXPECT_EQ(parseHref("foo://\xE9/"), "foo://%E9/");
    // A special scheme's domain rejects such a byte both raw and percent-encoded; the opaque host
    // of "foo" keeps it encoded instead.
    EXPECT_EQ(parseHref("http://\xE9/"), std::nullopt);
    EXPECT_EQ(parseHref("http://caf%E9/"), std::nullopt);
    EXPECT_EQ(parseHref("mailto:\xFE"), "mailto:%FE");
}

TEST(Url, QueryInWindows1252) {
    const QueryEncoding& encoding = windows1252Encoding();
    const struct {
        char32_t c;
        const char* bytes;  // nullptr: none
    } cases[] = {{U'a', "a"},      {0xE9, "\xE9"},    {0x20AC, "\x80"},  {0x0178, "\x9F"},
                 {0x0081, "\x81"}, {0x0080, nullptr}, {0x2603, nullptr}, {0x1F600, nullptr}};
    // encode appends after what `out` holds and returns true, or returns false and appends
    // nothing; the leading "x" shows that nothing was overwritten or lost.
    for (const auto& c : cases) {
        std::string out = "x";
        const bool encoded = encoding.encode(c.c, out);
        EXPECT_EQ(encoded, c.bytes != nullptr) << static_cast<std::uint32_t>(c.c);
        EXPECT_EQ(out, std::string("x") + (c.bytes ? c.bytes : ""))
            << static_cast<std::uint32_t>(c.c);
    }
    Parser parser;
    Url url;
    ASSERT_TRUE(parser.parse("https://h/?\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80 \xFF", nullptr, url,
                             &encoding));
    // The first two characters map to single bytes, the four-byte character has no windows-1252
    // byte and goes as the reference "&#128512;", itself percent-encoded, and the space and the
    // lone "\xFF" are encoded as bytes.
    EXPECT_EQ(url.query(), "%E9%80%26%23128512%3B%20%FF");
    // With UTF-8 the same character gives its two UTF-8 bytes, percent-encoded.
    ASSERT_TRUE(parser.parse("https://h/?\xC3\xA9", nullptr, url, &utf8Encoding()));
    EXPECT_EQ(url.query(), "%C3%A9");
}

// The searches for the next byte to percent-encode (and for the end of a
// path's run) find what a byte-by-byte look finds: every byte at every
// offset of a run, for every set.
TEST(Url, FindInSetAsTheTableSays) {
    using namespace detail;
    // Exhaustive: five sets, 256 bytes, 40 offsets, and start points every third position up to
    // just past the planted byte.
    for (EncodeSet set : {kC0ControlSet, kFragmentSet, kQuerySet, kPathSet, kUserinfoSet}) {
        for (int byte = 0; byte < 256; ++byte) {
            for (std::size_t at = 0; at < 40; ++at) {
                std::string text(40, 'a');
                text[at] = static_cast<char>(byte);
                for (std::size_t from = 0; from <= at + 1 && from <= text.size(); from += 3) {
                    // The byte-by-byte answer: the first position from `from` whose byte is in the
                    // set, or the text's size when there is none.
                    std::size_t expected = from;
                    while (expected < text.size() &&
                           !inSet(static_cast<unsigned char>(text[expected]), set)) {
                        ++expected;
                    }
                    ASSERT_EQ(findInSet(text, from, set), expected)
                        << "set " << int{set} << " byte " << byte << " at " << at << " from "
                        << from;
                    if (set != kPathSet) continue;
                    // A path run also ends at '/', '\\' and '%', besides any byte of the path set.
                    std::size_t runEnd = from;
                    while (runEnd < text.size() &&
                           !inSet(static_cast<unsigned char>(text[runEnd]), set) &&
                           text[runEnd] != '/' && text[runEnd] != '\\' && text[runEnd] != '%') {
                        ++runEnd;
                    }
                    ASSERT_EQ(findPathRunEnd(text, from), runEnd)
                        << "byte " << byte << " at " << at << " from " << from;
                }
            }
        }
    }
}

// The resolver's quick way against a base gives what the parser and the
// serialiser give: on every recorded row with a base, and on every reference
// of up to three pieces (padded too) against bases of each kind.
TEST(Url, ResolverGivesWhatTheParserGives) {
    Parser parser;
    auto expected = [&](std::string_view input, const Url* base, const QueryEncoding* encoding) {
        Url url;
        if (!parser.parse(input, base, url, encoding)) return std::optional<std::string>();
        return std::optional<std::string>(url.href());
    };
    auto resolved = [](Resolver& resolver, std::string_view input, const QueryEncoding* encoding) {
        // Starting from text that is not empty shows any result that fails to replace what the
        // buffer held.
        std::string href = "left over";
        if (!resolver.resolve(input, href, encoding)) return std::optional<std::string>();
        return std::optional<std::string>(href);
    };

    std::vector<Case> cases = namedCases();
    const std::vector<Case> recorded = browserAnswers();
    cases.insert(cases.end(), recorded.begin(), recorded.end());
    Resolver resolver;
    for (const Case& c : cases) {
        Url base;
        // Rows whose base does not parse are skipped here; NamedRows already fails them.
        if (c.base && !parser.parse(*c.base, nullptr, base)) continue;
        resolver.setBase(c.base ? &base : nullptr);
        EXPECT_EQ(resolved(resolver, c.input, c.encoding), c.href) << describe(c);
    }

    const char* bases[] = {"https://h.example/a/b/c.html?q#f",
                           "http://u:p@h:8080/a/",
                           "https://h/",
                           "file:///usr/share/doc/x%20y/i.html",
                           "file://host/a/b",
                           "file:///",
                           "file:///a//b/c",
                           "ws://h/a?x",
                           "ftp://h/a/b/..",
                           "http://1.2.3.4/%2e/a",
                           "https://h/a/b/c/d/e/f",
                           "foo://h/a/b",
                           "mailto:a@b",
                           "http://[::1]/a/b.html#x"};
    // Thirty pieces give 27000 inputs per base; with three paddings and fourteen bases that is
    // 1134000 comparisons.
    const char* pieces[] = {"",   "a",  "b.c", "..", ".",        "/",    "//", "?",   "#",  "%2e",
                            "\\", " ",  "\t",  "\n", "\xC3\xA9", "\xFF", "|",  "x:y", "a:", "'",
                            "{",  "\"", "<",   "^",  "`",        "&",    "=",  "@",   "[",  "\x01"};
    const QueryEncoding* encodings[] = {nullptr, &utf8Encoding(), &windows1252Encoding()};
    std::size_t addresses = 0;
    for (const char* text : bases) {
        Url base;
        ASSERT_TRUE(parser.parse(text, nullptr, base)) << text;
        resolver.setBase(&base);
        for (const char* a : pieces) {
            for (const char* b : pieces) {
                for (const char* c : pieces) {
                    const std::string input = std::string(a) + b + c;
                    for (const std::string& padded : {input, " " + input, input + "\t"}) {
                        // The encoding rotates with the sizes instead of a fourth loop: for input
                        // "ab", the unpadded 2+2 gives 4 % 3 = 1, UTF-8, and " ab" gives 5 % 3 =
                        // 2, windows-1252.
                        const QueryEncoding* encoding =
                            encodings[(padded.size() + input.size()) % 3];
                        const auto want = expected(padded, &base, encoding);
                        ASSERT_EQ(resolved(resolver, padded, encoding), want)
                            << "base " << text << " input " << nlohmann::json(padded).dump();
                        addresses += want ? 1 : 0;
                    }
                }
            }
        }
    }
    // Most generated inputs must be addresses, so the comparison is not mainly between two
    // failures.
    EXPECT_GT(addresses, 100000u);

    // Long inputs, where the searches go 16 bytes at a time: scheme-like
    // runs of every length around 16 and 32 bytes, then ":" or not.
    for (const char* text : bases) {
        Url base;
        ASSERT_TRUE(parser.parse(text, nullptr, base)) << text;
        resolver.setBase(&base);
        // 34 scheme characters starting with a letter, so every prefix from 1 to 34 bytes is
        // scheme-like.
        const std::string letters = "aB3+-.cd9Ef.g-h+ijkl0123MNop.qr-st";
        for (std::size_t length = 1; length <= letters.size(); ++length) {
            for (const char* next :
                 {":", ":x/y", "/a:b", "", "#f:g", "?q:", "\\x", " x", "\xC3\xA9:"}) {
                const std::string input = letters.substr(0, length) + next;
                ASSERT_EQ(resolved(resolver, input, nullptr), expected(input, &base, nullptr))
                    << "base " << text << " input " << nlohmann::json(input).dump();
            }
        }
    }

    // Whole addresses, the quick way's and others, against a base or none.
    const char* schemes[] = {"http://", "HTTPS://", "ws://", "ftp:/",
                             "file://", "https:",   "foo://"};
    const char* hosts[] = {"h",   "H.Ex",  "a.1",  "a.0x",  "1.2.3.4", "h.",  ".",
                           "a..", "a_b",   "h:80", "h:443", "u@h",     "%41", "\xC3\xA9",
                           "",    "[::1]", "h\tx", "-",     "a-b.c9",  "9a"};
    const char* rests[] = {"",    "/",   "/a/../b", "?q#f", "#f",  "\\x",    "//x",
                           "/\t", "?\n", "#\r",     "/%2e", "/ |", "?'\xE9", "/.//x"};
    // 7 schemes, 20 hosts and 14 rests give 1960 inputs, each checked with three encodings against
    // a Resolver with this base and one with none.
    for (const char* text : {"https://h/a/b", "file:///x/y", "foo://h/a"}) {
        Url base;
        ASSERT_TRUE(parser.parse(text, nullptr, base)) << text;
        Resolver none;
        none.setBase(nullptr);
        resolver.setBase(&base);
        for (const char* scheme : schemes) {
            for (const char* host : hosts) {
                for (const char* rest : rests) {
                    const std::string input = std::string(scheme) + host + rest;
                    for (const QueryEncoding* encoding : encodings) {
                        ASSERT_EQ(resolved(resolver, input, encoding),
                                  expected(input, &base, encoding))
                            << "base " << text << " input " << nlohmann::json(input).dump();
                        ASSERT_EQ(resolved(none, input, encoding),
                                  expected(input, nullptr, encoding))
                            << "no base, input " << nlohmann::json(input).dump();
                    }
                }
            }
        }
    }
}

}  // namespace
}  // namespace vlmk::url
