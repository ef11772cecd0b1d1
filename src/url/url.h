// Web addresses read and written as a browser reads and writes them: the URL
// Standard's basic URL parser and URL serialiser, with the points where the
// reference browser (Chromium) departs from the Standard taken from the
// browser. Standard C++ only, apart from ICU for international domain names.
//
//     url::Parser parser;
//     url::Url base;
//     url::Url link;
//     if (parser.parse("https://example.org/docs/guide/", nullptr, base) &&
//         parser.parse("../a/b.html?x=1", &base, link)) {
//         link.href();  // "https://example.org/docs/a/b.html?x=1"
//     }
//
// Input is UTF-8. Leading and trailing C0 controls and spaces are ignored,
// and so is every tab, CR and LF. A byte that is not part of valid UTF-8 is
// percent-encoded as it stands wherever a character would be, and makes a
// domain fail, as the character U+FFFD would.
//
// Where the browser departs from the Standard (each has a named row in the
// tests):
//  - "|" is percent-encoded in paths, and "'" in user names, passwords and
//    the query of every address, not only of special ones;
//  - a space or "*" in a special host is percent-encoded, not refused;
//  - a space in an opaque path ("mailto:a b ?x") stays a space;
//  - a UTF-16 unit of an opaque host's character that ends in the byte of a
//    forbidden host character fails the host, in an address that names its
//    scheme ("foo://a\u200Db/");
//  - a "\" after a dot segment of a non-special path ends it; against a
//    non-special base a reference's "\" is "/", and two leading slashes of
//    mixed kinds give a path without a host;
//  - file: addresses know no Windows drive letters ("C|" is a segment like
//    any other, "C:" may go with "..") and keep the host "localhost"; two
//    slashes after "file:" begin a host, which ends only at "/", "\" or the
//    end ("file://h?x" fails), and any other number begin the path at the
//    last of them ("file:////x" is "file:///x");
//  - an input that begins with "data:" (after leading tabs and newlines)
//    keeps its tabs and newlines, percent-encoded;
//  - the document's encoding applies to the query of every address without
//    an opaque path.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace vlmk::url {

enum class HostKind : std::uint8_t {
    None,    // no host: "mailto:x", "foo:/p"
    Empty,   // "file:///p", "foo:///p"
    Domain,  // ASCII, lower case, international names in their xn-- form
    Ipv4,    // dotted decimal
    Ipv6,    // compressed, in brackets
    Opaque,  // the host of a non-special scheme, percent-encoded
};

// The schemes the Standard calls special, with their default ports.
enum class Scheme : std::uint8_t { Other, Http, Https, Ws, Wss, Ftp, File };

// A parsed address. Every component is held as it is written in the
// serialisation.
class Url {
public:
    std::string_view scheme() const { return scheme_; }
    Scheme schemeKind() const { return schemeKind_; }
    bool special() const { return schemeKind_ != Scheme::Other; }
    std::string_view username() const { return username_; }
    std::string_view password() const { return password_; }
    HostKind hostKind() const { return hostKind_; }
    // The serialised host; empty for HostKind::None and HostKind::Empty.
    std::string_view host() const { return host_; }
    // The port, or -1 when there is none (a scheme's default port is none).
    int port() const { return port_; }
    // The serialised path: "/a/b" for the segments "a" and "b", "" for no
    // segment; the whole path when it is opaque ("mailto:me@x" has "me@x").
    std::string_view path() const { return path_; }
    bool hasOpaquePath() const { return opaquePath_; }
    std::optional<std::string_view> query() const;
    std::optional<std::string_view> fragment() const;

    // The serialisation, appended to `out`.
    void appendHref(std::string& out) const;
    std::string href() const;

private:
    friend class Parser;
    friend class Resolver;
    void clear();
    // The scheme and authority as the serialisation writes them.
    void appendBeforePath(std::string& out) const;
    // Whether the serialisation writes "/." before `path` as this address's.
    bool needsDotBefore(std::string_view path) const;

    std::string scheme_;
    std::string username_;
    std::string password_;
    std::string host_;
    std::string path_;
    std::string query_;
    std::string fragment_;
    int port_ = -1;
    Scheme schemeKind_ = Scheme::Other;
    HostKind hostKind_ = HostKind::None;
    bool opaquePath_ = false;
    bool hasQuery_ = false;
    bool hasFragment_ = false;
};

// The encoding of the document an address comes from, which decides the
// bytes of the query (in the browser, of every address without an opaque
// path; the Standard excepts non-special, ws: and wss: addresses too).
class QueryEncoding {
public:
    virtual ~QueryEncoding() = default;
    // Appends the bytes of `c` to `out`; false, with `out` untouched, when
    // the encoding has no such character.
    virtual bool encode(char32_t c, std::string& out) const = 0;
};

const QueryEncoding& utf8Encoding();
const QueryEncoding& windows1252Encoding();

// Parses addresses; keeps its working space from one call to the next, so
// parsing into a Url used before allocates nothing in the usual case. Not
// for two threads at once.
class Parser {
public:
    // Parses `input` against `base` (nullptr: none) into `url`, which must
    // not be `base`. Returns false when the input is no address (`url` then
    // holds nothing of use). `encoding` (nullptr: UTF-8) is the document's.
    bool parse(std::string_view input, const Url* base, Url& url,
               const QueryEncoding* encoding = nullptr);

private:
    std::string input_;
    std::string buffer_;
};

// Resolves many references against one base, with what Parser::parse and
// then Url::appendHref give: the base's serialisation is kept, and a
// reference that is a path, a query or a fragment (most links of a document)
// against a special base, or an address of a special scheme (not file:) with
// a plain host, is written in one pass over it, with no Url in between.
// Other inputs go to the parser. Not for two threads at once.
//
//     url::Resolver resolver;
//     resolver.setBase(&base);
//     std::string href;
//     for (std::string_view link : links) {
//         if (resolver.resolve(link, href)) use(href);
//     }
class Resolver {
public:
    // `base` (nullptr: none) must stay as it is while the resolver uses it.
    void setBase(const Url* base);
    // Sets `href` to the serialisation of `input` parsed against the base;
    // false when it is no address (`href` then holds nothing of use).
    bool resolve(std::string_view input, std::string& href,
                 const QueryEncoding* encoding = nullptr);

private:
    bool resolveQuickly(std::string_view input, std::string& href, const QueryEncoding* encoding);

    Parser parser_;
    const Url* base_ = nullptr;
    Url url_;
    // The base is special and its path begins with "/".
    bool quick_ = false;
    // The base's serialisation without its fragment, which begins with its
    // scheme and authority (up to prefixEnd_) and has its path end at
    // pathEnd_; its scheme and authority with its path up to its last "/".
    std::string baseHref_;
    std::size_t prefixEnd_ = 0;
    std::size_t pathEnd_ = 0;
    std::string baseDirectory_;
    std::string buffer_;
};

// The serialisation of `input` parsed against `base` (nullptr: none), or
// nothing when it is no address.
std::optional<std::string> parseHref(std::string_view input, const Url* base = nullptr);

}  // namespace vlmk::url
