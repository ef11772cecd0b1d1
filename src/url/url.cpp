/*
 * Parses address text into a Url's parts with a byte-at-a-time state machine, writes them back as
 * an href, and resolves references against a fixed base. Parser::parse clears the Url, trims the
 * input, drops tabs and newlines into its own input_ copy when needed, then walks the states until
 * one of them finishes the query or fragment or the input ends. The query is written in a
 * document's encoding through a QueryEncoding, and the UTF-8 instance is treated as no encoding,
 * so the plain percent-encoding path runs. Resolver::setBase must come before resolve: it caches
 * the base's href pieces, which resolveQuickly copies for common inputs before falling back to the
 * full parser.
 */
#include "url/url.h"

#include <array>
#include <cstddef>
#include <string>

#include "unicode/utf8.h"
#include "url/encode_sets.h"
#include "url/host.h"

namespace vlmk::url {
namespace {

using detail::appendEncoded;
using detail::appendPercentEncoded;
using detail::inSet;

// The value of c once p reaches n; the loop runs one step at p == n so that each state can finish
// what it has collected.
constexpr int kEof = -1;

// A state that hands the current byte on to the next state steps p back by one, so the loop's ++p
// reads that byte again.
enum class State : std::uint8_t {
    SchemeStart,
    Scheme,
    NoScheme,
    SpecialRelativeOrAuthority,
    PathOrAuthority,
    Relative,
    RelativeSlash,
    SpecialAuthoritySlashes,
    SpecialAuthorityIgnoreSlashes,
    Authority,
    Host,
    Port,
    File,
    FileHost,
    PathStart,
    Path,
    OpaquePath,
};

constexpr bool isAlpha(int c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
constexpr bool isDigit(int c) { return c >= '0' && c <= '9'; }
// Lowercases ASCII letters only; every other byte, including each byte of a UTF-8 sequence, passes
// through unchanged.
char lower(int c) { return static_cast<char>(c >= 'A' && c <= 'Z' ? c + ('a' - 'A') : c); }

// Compares exactly, so callers lowercase first; "HTTP" unlowered would be Scheme::Other.
Scheme schemeOf(std::string_view scheme) {
    if (scheme == "http") return Scheme::Http;
    if (scheme == "https") return Scheme::Https;
    if (scheme == "file") return Scheme::File;
    if (scheme == "ws") return Scheme::Ws;
    if (scheme == "wss") return Scheme::Wss;
    if (scheme == "ftp") return Scheme::Ftp;
    return Scheme::Other;
}

// -1 for file: and every non-special scheme; a parsed port is 0 to 65535 and so never equals it,
// and url.port_ uses -1 for "no port".
int defaultPort(Scheme scheme) {
    switch (scheme) {
        case Scheme::Http:
        case Scheme::Ws:
            return 80;
        case Scheme::Https:
        case Scheme::Wss:
            return 443;
        case Scheme::Ftp:
            return 21;
        default:
            return -1;
    }
}

// Exactly three bytes, "%2e" or "%2E", the encoded form of ".".
bool isDotEncoded(std::string_view text) {
    return text.size() == 3 && text[0] == '%' && text[1] == '2' &&
           (text[2] == 'e' || text[2] == 'E');
}
// ".", "%2e" in either case.
bool isSingleDot(std::string_view segment) { return segment == "." || isDotEncoded(segment); }
// "..", ".%2e", "%2e." and "%2e%2e", in either case.
bool isDoubleDot(std::string_view segment) {
    // Only these lengths can hold a double dot: ".." is 2, one dot with one "%2e" is 4, two "%2e"
    // are 6.
    switch (segment.size()) {
        case 2:
            return segment == "..";
        case 4:
            return (segment[0] == '.' && isDotEncoded(segment.substr(1))) ||
                   (segment[3] == '.' && isDotEncoded(segment.substr(0, 3)));
        case 6:
            return isDotEncoded(segment.substr(0, 3)) && isDotEncoded(segment.substr(3));
        default:
            return false;
    }
}

// The number of "/" and "\\" at text[at] onwards.
std::size_t slashesAt(std::string_view text, std::size_t at) {
    std::size_t end = at;
    while (end < text.size() && (text[end] == '/' || text[end] == '\\')) ++end;
    return end - at;
}

// With SSE2, 16 bytes are compared at once against tab, LF and CR, and a nonzero mask means a
// match; the scalar loop covers the tail of fewer than 16 bytes, or the whole text without SSE2.
bool hasTabOrNewline(std::string_view text) {
    std::size_t i = 0;
#if defined(__SSE2__)
    for (; i + 16 <= text.size(); i += 16) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text.data() + i));
        const __m128i found = _mm_or_si128(_mm_cmpeq_epi8(v, _mm_set1_epi8('\t')),
                                           _mm_or_si128(_mm_cmpeq_epi8(v, _mm_set1_epi8('\n')),
                                                        _mm_cmpeq_epi8(v, _mm_set1_epi8('\r'))));
        if (_mm_movemask_epi8(found) != 0) return true;
    }
#endif
    for (; i < text.size(); ++i) {
        if (text[i] == '\t' || text[i] == '\n' || text[i] == '\r') return true;
    }
    return false;
}

// Removes the last segment of a path. (The Standard keeps a Windows drive
// letter as the first segment of a file: path; the browser knows none.)
void shortenPath(std::string& path) {
    // A non-empty path always begins with "/", so "/a/b" becomes "/a" and "/a" becomes ""; the
    // Path state then pushes a fresh "/" for the next segment.
    const std::size_t slash = path.rfind('/');
    if (slash != std::string::npos) path.resize(slash);
}

// The code point of the UTF-8 sequence at text[i], and its length; a byte
// that begins no valid sequence is returned alone with `valid` false.
char32_t decodeUtf8(std::string_view text, std::size_t i, std::size_t& length, bool& valid) {
    // Checks mirror UTF-8's rules: 0xC2 to 0xDF excludes overlong two-byte forms, 0xE0 followed by
    // a byte below 0xA0 is overlong, 0xED above 0x9F is a surrogate, 0xF0 below 0x90 is overlong,
    // and 0xF4 above 0x8F lies past U+10FFFF.
    const auto* s = reinterpret_cast<const unsigned char*>(text.data()) + i;
    const std::size_t n = text.size() - i;
    // The k < n test makes a sequence cut off by the end of text invalid instead of reading beyond
    // it.
    auto continuation = [&](std::size_t k) { return k < n && (s[k] & 0xC0) == 0x80; };
    valid = true;
    if (s[0] < 0x80) {
        length = 1;
        return s[0];
    }
    if (s[0] >= 0xC2 && s[0] <= 0xDF && continuation(1)) {
        length = 2;
        return (char32_t{s[0] & 0x1Fu} << 6) | (s[1] & 0x3Fu);
    }
    if (s[0] >= 0xE0 && s[0] <= 0xEF && continuation(1) && continuation(2) &&
        !(s[0] == 0xE0 && s[1] < 0xA0) && !(s[0] == 0xED && s[1] > 0x9F)) {
        length = 3;
        return (char32_t{s[0] & 0x0Fu} << 12) | (char32_t{s[1] & 0x3Fu} << 6) | (s[2] & 0x3Fu);
    }
    if (s[0] >= 0xF0 && s[0] <= 0xF4 && continuation(1) && continuation(2) && continuation(3) &&
        !(s[0] == 0xF0 && s[1] < 0x90) && !(s[0] == 0xF4 && s[1] > 0x8F)) {
        length = 4;
        return (char32_t{s[0] & 0x07u} << 18) | (char32_t{s[1] & 0x3Fu} << 12) |
               (char32_t{s[2] & 0x3Fu} << 6) | (s[3] & 0x3Fu);
    }
    // A lone 0x80, or "\xC3" as the last byte, comes back with length 1, so the caller moves on by
    // one byte and handles it alone.
    valid = false;
    length = 1;
    return s[0];
}

// The query in a document's encoding: each character's bytes in that
// encoding, percent-encoded by the query set; a character the encoding has
// not becomes "&#NNNN;", percent-encoded.
void appendQueryInEncoding(std::string& out, std::string_view text, const QueryEncoding& encoding,
                           std::string& bytes) {
    // A character the encoding lacks, say U+4E2D (20013 in decimal), is written as
    // "%26%2320013%3B", the percent-encoded "&#20013;".
    for (std::size_t i = 0; i < text.size();) {
        std::size_t length = 0;
        bool valid = true;
        const char32_t c = decodeUtf8(text, i, length, valid);
        i += length;
        // `bytes` is the caller's scratch string, cleared for each character and reused across
        // calls so it is not allocated again each time.
        bytes.clear();
        if (!valid) {
            // A byte that is not valid UTF-8 is percent-encoded as itself, whatever the encoding.
            appendPercentEncoded(out, static_cast<unsigned char>(c));
            continue;
        }
        if (!encoding.encode(c, bytes)) {
            out += "%26%23";
            out += std::to_string(static_cast<std::uint32_t>(c));
            out += "%3B";
            continue;
        }
        for (unsigned char byte : bytes) {
            if (inSet(byte, detail::kQuerySet)) {
                appendPercentEncoded(out, byte);
            } else {
                out.push_back(static_cast<char>(byte));
            }
        }
    }
}

class Utf8Encoding final : public QueryEncoding {
public:
    // Every code point has UTF-8 bytes, so this never refuses one.
    bool encode(char32_t c, std::string& out) const override {
        AppendUtf8(out, c);
        return true;
    }
};

class Windows1252Encoding final : public QueryEncoding {
public:
    bool encode(char32_t c, std::string& out) const override {
        // 0x80 to 0x9F; the five bytes windows-1252 leaves undefined stand
        // for the C1 control of the same number.
        static constexpr char16_t kHighHalf[32] = {
            0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
            0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
            0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,
        };
        // ASCII and U+00A0 to U+00FF are the same single byte in windows-1252; anything else is
        // looked up in the high-half table, where position i stands for byte 0x80 + i.
        if (c < 0x80 || (c >= 0xA0 && c <= 0xFF)) {
            out.push_back(static_cast<char>(c));
            return true;
        }
        for (unsigned i = 0; i < 32; ++i) {
            if (kHighHalf[i] == c) {
                out.push_back(static_cast<char>(0x80 + i));
                return true;
            }
        }
        // Not in windows-1252: the caller writes the percent-encoded "&#NNNN;" form.
        return false;
    }
};

}  // namespace

// The single instance of Utf8Encoding; parse and resolveQuickly recognise UTF-8 by comparing
// against this address.
const QueryEncoding& utf8Encoding() {
    static const Utf8Encoding encoding;
    return encoding;
}

const QueryEncoding& windows1252Encoding() {
    static const Windows1252Encoding encoding;
    return encoding;
}

std::optional<std::string_view> Url::query() const {
    if (!hasQuery_) return std::nullopt;
    return std::string_view(query_);
}

std::optional<std::string_view> Url::fragment() const {
    if (!hasFragment_) return std::nullopt;
    return std::string_view(fragment_);
}

// An empty Url with no host and port -1; parse starts from this, and a failing parse leaves
// whatever it had written so far.
void Url::clear() {
    scheme_.clear();
    username_.clear();
    password_.clear();
    host_.clear();
    path_.clear();
    query_.clear();
    fragment_.clear();
    port_ = -1;
    schemeKind_ = Scheme::Other;
    hostKind_ = HostKind::None;
    opaquePath_ = false;
    hasQuery_ = false;
    hasFragment_ = false;
}

// The "//" and authority appear only when there is a host, even an empty one; a password with an
// empty user still gets ":" and "@", as in "//:p@h".
void Url::appendBeforePath(std::string& out) const {
    out += scheme_;
    out.push_back(':');
    if (hostKind_ != HostKind::None) {
        out += "//";
        if (!username_.empty() || !password_.empty()) {
            out += username_;
            if (!password_.empty()) {
                out.push_back(':');
                out += password_;
            }
            out.push_back('@');
        }
        out += host_;
        // port_ is -1 both when no port was given and when it equals the scheme's default, which
        // the Port state stores as -1.
        if (port_ >= 0) {
            out.push_back(':');
            out += std::to_string(port_);
        }
    }
}

bool Url::needsDotBefore(std::string_view path) const {
    // Without "/." the empty first segment would read as a host, or (in a
    // file: address, whose leading slashes the browser counts) as more
    // slashes before the path.
    return (hostKind_ == HostKind::None ||
            (schemeKind_ == Scheme::File && hostKind_ == HostKind::Empty)) &&
           !opaquePath_ && path.size() > 1 && path[0] == '/' && path[1] == '/';
}

// Fixed order: scheme and authority, "/." when needed, path, "?query", "#fragment"; query and
// fragment are written even when empty if their flags are set.
void Url::appendHref(std::string& out) const {
    appendBeforePath(out);
    if (needsDotBefore(path_)) out += "/.";
    out += path_;
    if (hasQuery_) {
        out.push_back('?');
        out += query_;
    }
    if (hasFragment_) {
        out.push_back('#');
        out += fragment_;
    }
}

std::string Url::href() const {
    std::string out;
    appendHref(out);
    return out;
}

// On success url holds the parsed parts; input_ and buffer_ are members reused between calls, and
// `input` may end up viewing input_ while the loop runs.
bool Parser::parse(std::string_view input, const Url* base, Url& url,
                   const QueryEncoding* encoding) {
    url.clear();
    {
        // The browser keeps tabs and newlines in an input that begins with
        // "data:" after its leading tabs and newlines (a space or another
        // control before it counts); they are percent-encoded where they
        // stand.
        std::size_t lead = 0;
        // Leading tabs and newlines are skipped here only to look for "data:"; the trim below
        // removes them anyway.
        while (lead < input.size() &&
               (input[lead] == '\t' || input[lead] == '\n' || input[lead] == '\r')) {
            ++lead;
        }
        const std::string_view data = input.substr(lead);
        // "| 0x20" folds ASCII capitals, so "DATA:" also matches; size > 5 needs at least one byte
        // after the colon.
        const bool keepNewlines = data.size() > 5 && (data[0] | 0x20) == 'd' &&
                                  (data[1] | 0x20) == 'a' && (data[2] | 0x20) == 't' &&
                                  (data[3] | 0x20) == 'a' && data[4] == ':';
        std::size_t begin = 0;
        std::size_t end = input.size();
        while (begin < end && static_cast<unsigned char>(input[begin]) <= 0x20) ++begin;
        while (end > begin && static_cast<unsigned char>(input[end - 1]) <= 0x20) --end;
        input = input.substr(begin, end - begin);
        // The copy is made only when a tab or newline is present, so most inputs stay a view of
        // the caller's text.
        if (!keepNewlines && hasTabOrNewline(input)) {
            input_.clear();
            for (char c : input) {
                if (c != '\t' && c != '\n' && c != '\r') input_.push_back(c);
            }
            input = input_;
        }
    }
    const char* const s = input.data();
    const auto n = static_cast<std::ptrdiff_t>(input.size());
    // UTF-8 query encoding is the same as none: a null encoding sends the query to appendEncoded.
    if (encoding == &utf8Encoding()) encoding = nullptr;

    // The rest of the input from the "?" at `at` is the query and fragment.
    auto finishQuery = [&](std::ptrdiff_t at) {
        // Example: at the "?" of "?a#b", rest is "a#b", the query "a" and the fragment "b";
        // returning true ends the parse.
        std::string_view rest = input.substr(static_cast<std::size_t>(at) + 1);
        const std::size_t hash = rest.find('#');
        const std::string_view query = rest.substr(0, hash);
        url.hasQuery_ = true;
        url.query_.clear();
        // The Standard keeps UTF-8 for non-special, ws: and wss: addresses
        // too; the browser only after an opaque path.
        if (encoding != nullptr && !url.opaquePath_) {
            appendQueryInEncoding(url.query_, query, *encoding, buffer_);
        } else {
            appendEncoded(url.query_, query, detail::kQuerySet);
        }
        if (hash != std::string_view::npos) {
            url.hasFragment_ = true;
            appendEncoded(url.fragment_, rest.substr(hash + 1), detail::kFragmentSet);
        }
        return true;
    };
    // The rest of the input from the "#" at `at` is the fragment.
    auto finishFragment = [&](std::ptrdiff_t at) {
        url.hasFragment_ = true;
        url.fragment_.clear();
        appendEncoded(url.fragment_, input.substr(static_cast<std::size_t>(at) + 1),
                      detail::kFragmentSet);
        return true;
    };
    // Both copies read base and run only in states that are reached with a base: Relative and
    // RelativeSlash come from NoScheme after its null check, or from SpecialRelativeOrAuthority,
    // which needs a base.
    auto copyAuthority = [&] {
        url.username_ = base->username_;
        url.password_ = base->password_;
        url.host_ = base->host_;
        url.hostKind_ = base->hostKind_;
        url.port_ = base->port_;
    };
    auto copyPathAndQuery = [&] {
        url.path_ = base->path_;
        url.hasQuery_ = base->hasQuery_;
        url.query_ = base->query_;
    };

    State state = State::SchemeStart;
    // The start of the text the current state collects, -1 before its first
    // character.
    std::ptrdiff_t mark = -1;
    // Set at the first "@" of the authority; each later "@" becomes "%40" in the userinfo, so
    // "a@b@c" gives user "a%40b" and host "c".
    bool atSignSeen = false;
    // Inside "[...]" a ":" belongs to an IPv6 host and does not start a port.
    bool insideBrackets = false;
    // Set at the first ":" of the userinfo; everything after it, across later "@", goes to the
    // password.
    bool passwordTokenSeen = false;
    // Accumulated over the port digits and held at 65536 once past 65535.
    std::uint32_t port = 0;
    bool portDigits = false;
    // The path is built in place: an open segment begins after the "/" at
    // segmentBegin - 1.
    bool segmentOpen = false;
    std::size_t segmentBegin = 0;
    // In a special address, and in the path of a reference against a
    // non-special base, "\\" is "/".
    bool backslashIsSlash = false;
    // The input names its scheme (it is no reference to the base).
    bool hasScheme = false;
    // The text from mark up to p, empty while nothing is marked.
    auto collected = [&](std::ptrdiff_t p) {
        return mark < 0 ? std::string_view()
                        : input.substr(static_cast<std::size_t>(mark),
                                       static_cast<std::size_t>(p - mark));
    };

    // p normally advances one byte per step; a state may step it back (--p), restart at 0 (p = -1)
    // or skip bytes it has already read. The loop stops after the step that saw p >= n.
    for (std::ptrdiff_t p = 0;; ++p) {
        const int c = p < n ? static_cast<unsigned char>(s[p]) : kEof;
        switch (state) {
            case State::SchemeStart:
                if (isAlpha(c)) {
                    url.scheme_.push_back(lower(c));
                    state = State::Scheme;
                } else {
                    state = State::NoScheme;
                    --p;
                }
                break;

            case State::Scheme:
                if (isAlpha(c) || isDigit(c) || c == '+' || c == '-' || c == '.') {
                    url.scheme_.push_back(lower(c));
                } else if (c == ':') {
                    hasScheme = true;
                    url.schemeKind_ = schemeOf(url.scheme_);
                    if (url.schemeKind_ == Scheme::File) {
                        state = State::File;
                    } else if (url.special() && base != nullptr && base->scheme_ == url.scheme_) {
                        state = State::SpecialRelativeOrAuthority;
                    } else if (url.special()) {
                        state = State::SpecialAuthoritySlashes;
                    } else if (p + 1 < n && s[p + 1] == '/') {
                        state = State::PathOrAuthority;
                        ++p;
                    } else {
                        // A non-special scheme without "/" after it, like "mailto:x", takes an
                        // opaque path.
                        url.opaquePath_ = true;
                        state = State::OpaquePath;
                    }
                } else {
                    // No scheme after all: start over.
                    url.scheme_.clear();
                    state = State::NoScheme;
                    // After the loop's ++p the parse starts again at byte 0 in NoScheme.
                    p = -1;
                }
                break;

            case State::NoScheme:
                // A base with an opaque path accepts only a fragment: "#x" against "mailto:a"
                // gives "mailto:a#x", and anything else fails.
                if (base == nullptr || (base->opaquePath_ && c != '#')) return false;
                if (base->opaquePath_) {
                    url.scheme_ = base->scheme_;
                    url.schemeKind_ = base->schemeKind_;
                    url.opaquePath_ = true;
                    copyPathAndQuery();
                    return finishFragment(p);
                }
                state = base->schemeKind_ == Scheme::File ? State::File : State::Relative;
                --p;
                break;

            case State::SpecialRelativeOrAuthority:
                // "//" begins an authority; anything else is read again as a reference relative to
                // the base.
                if (c == '/' && p + 1 < n && s[p + 1] == '/') {
                    state = State::SpecialAuthorityIgnoreSlashes;
                    ++p;
                } else {
                    state = State::Relative;
                    --p;
                }
                break;

            case State::PathOrAuthority:
                if (c == '/') {
                    state = State::Authority;
                } else {
                    state = State::Path;
                    --p;
                }
                break;

            case State::Relative:
                url.scheme_ = base->scheme_;
                url.schemeKind_ = base->schemeKind_;
                if (!url.special()) {
                    // Against a non-special base the browser reads the path
                    // of a reference with "\\" as "/"; two or more slashes
                    // of either kind begin an authority only as "//", and
                    // otherwise a path without a host ("\\\\x" gives
                    // "foo:/\\\\x").
                    const std::size_t slashes = slashesAt(input, static_cast<std::size_t>(p));
                    // s[p + 1] exists here, as two or more slashes start at p.
                    if (slashes >= 2) {
                        if (c == '/' && s[p + 1] == '/') {
                            state = State::Authority;
                            ++p;
                        } else {
                            state = State::Path;
                            if (c != '/') --p;
                        }
                        break;
                    }
                    // Only a reference against a non-special base that does not begin with two
                    // slashes reaches this.
                    backslashIsSlash = true;
                    // A single "/" keeps the base's authority; the "/" is consumed, and Path
                    // pushes its own.
                    if (slashes == 1) {
                        copyAuthority();
                        state = State::Path;
                        break;
                    }
                }
                if (c == '/' || (url.special() && c == '\\')) {
                    state = State::RelativeSlash;
                    break;
                }
                copyAuthority();
                copyPathAndQuery();
                if (c == '?') return finishQuery(p);
                if (c == '#') return finishFragment(p);
                if (c != kEof) {
                    url.hasQuery_ = false;
                    url.query_.clear();
                    shortenPath(url.path_);
                    state = State::Path;
                    --p;
                }
                break;

            case State::RelativeSlash:
                // A second slash begins a new authority; anything else keeps the base's authority
                // and begins the path with the "/" Relative consumed.
                if (url.special() && (c == '/' || c == '\\')) {
                    state = State::SpecialAuthorityIgnoreSlashes;
                } else if (c == '/') {
                    state = State::Authority;
                } else {
                    copyAuthority();
                    state = State::Path;
                    --p;
                }
                break;

            case State::SpecialAuthoritySlashes:
                state = State::SpecialAuthorityIgnoreSlashes;
                // "//" is skipped whole; otherwise the byte is read again in IgnoreSlashes, so
                // "http:\\h" and "http:h" both reach the authority "h".
                if (c == '/' && p + 1 < n && s[p + 1] == '/') {
                    ++p;
                } else {
                    --p;
                }
                break;

            case State::SpecialAuthorityIgnoreSlashes:
                // Any number of "/" and "\" before the authority are skipped.
                if (c != '/' && c != '\\') {
                    state = State::Authority;
                    --p;
                }
                break;

            // The userinfo is split at "@" into user and password. At the end of the authority, p
            // is moved back to the start of the text after the last "@", so Host re-reads it.
            // Example: "u:p@h/x" gives user "u" and password "p", then p returns to "h".
            case State::Authority:
                if (c == '@') {
                    if (atSignSeen) (passwordTokenSeen ? url.password_ : url.username_) += "%40";
                    atSignSeen = true;
                    std::string_view userinfo = collected(p);
                    if (!passwordTokenSeen) {
                        const std::size_t colon = userinfo.find(':');
                        appendEncoded(url.username_, userinfo.substr(0, colon),
                                      detail::kUserinfoSet);
                        if (colon == std::string_view::npos) {
                            userinfo = {};
                        } else {
                            passwordTokenSeen = true;
                            userinfo.remove_prefix(colon + 1);
                        }
                    }
                    appendEncoded(url.password_, userinfo, detail::kUserinfoSet);
                    mark = -1;
                } else if (c == kEof || c == '/' || c == '?' || c == '#' ||
                           (url.special() && c == '\\')) {
                    const auto length = static_cast<std::ptrdiff_t>(collected(p).size());
                    if (atSignSeen && length == 0) return false;
                    // p -= length + 1 and the loop's ++p land on the first collected byte; with
                    // nothing collected the current byte is read again in Host.
                    p -= length + 1;
                    mark = -1;
                    state = State::Host;
                } else if (mark < 0) {
                    mark = p;
                }
                break;

            case State::Host:
                if (mark < 0) mark = p;
                // An empty host before ":" fails for every scheme.
                if (c == ':' && !insideBrackets) {
                    const std::string_view host = collected(p);
                    if (host.empty() || !detail::parseHost(host, url.special(), hasScheme,
                                                           url.host_, url.hostKind_)) {
                        return false;
                    }
                    mark = -1;
                    state = State::Port;
                } else if (c == kEof || c == '/' || c == '?' || c == '#' ||
                           (url.special() && c == '\\')) {
                    const std::string_view host = collected(p);
                    // A special address needs a host; a non-special one passes an empty host to
                    // parseHost, which decides.
                    if (url.special() && host.empty()) return false;
                    if (!detail::parseHost(host, url.special(), hasScheme, url.host_,
                                           url.hostKind_)) {
                        return false;
                    }
                    mark = -1;
                    state = State::PathStart;
                    --p;
                } else if (c == '[') {
                    insideBrackets = true;
                } else if (c == ']') {
                    insideBrackets = false;
                }
                break;

            case State::Port:
                if (isDigit(c)) {
                    port = port * 10 + static_cast<std::uint32_t>(c - '0');
                    // Holding the value at 65536 keeps long digit runs from overflowing while
                    // staying above the limit, so "99999999999" fails below.
                    if (port > 65535) port = 65536;
                    portDigits = true;
                } else if (c == kEof || c == '/' || c == '?' || c == '#' ||
                           (url.special() && c == '\\')) {
                    if (portDigits) {
                        if (port > 65535) return false;
                        const int value = static_cast<int>(port);
                        url.port_ = value == defaultPort(url.schemeKind_) ? -1 : value;
                    }
                    state = State::PathStart;
                    --p;
                } else {
                    // Any other byte fails, as in "h:8a".
                    return false;
                }
                break;

            case State::File:
                // The browser counts the slashes after "file:": exactly two
                // begin a host; any other number begin the path at the last
                // of them ("file:////x" is "file:///x"); one keeps the host
                // of a file: base.
                url.scheme_ = "file";
                url.schemeKind_ = Scheme::File;
                url.hostKind_ = HostKind::Empty;
                if (c == '/' || c == '\\') {
                    const auto slashes =
                        static_cast<std::ptrdiff_t>(slashesAt(input, static_cast<std::size_t>(p)));
                    // Two slashes: the second is skipped and FileHost starts after it.
                    if (slashes == 2) {
                        state = State::FileHost;
                        ++p;
                        break;
                    }
                    if (slashes == 1 && base != nullptr && base->schemeKind_ == Scheme::File) {
                        url.host_ = base->host_;
                        url.hostKind_ = base->hostKind_;
                    }
                    state = State::Path;
                    p += slashes - 1;
                } else if (base != nullptr && base->schemeKind_ == Scheme::File) {
                    url.host_ = base->host_;
                    url.hostKind_ = base->hostKind_;
                    copyPathAndQuery();
                    if (c == '?') return finishQuery(p);
                    if (c == '#') return finishFragment(p);
                    if (c != kEof) {
                        url.hasQuery_ = false;
                        url.query_.clear();
                        shortenPath(url.path_);
                        state = State::Path;
                        --p;
                    }
                } else {
                    state = State::Path;
                    --p;
                }
                break;

            case State::FileHost:
                // The browser ends a file: host at "/", "\" or the end only
                // ("file://h?x" fails), and keeps "localhost".
                if (mark < 0) mark = p;
                if (c == kEof || c == '/' || c == '\\') {
                    const std::string_view host = collected(p);
                    if (!host.empty() &&
                        !detail::parseHost(host, true, hasScheme, url.host_, url.hostKind_)) {
                        return false;
                    }
                    mark = -1;
                    state = State::PathStart;
                    --p;
                } else if (c == '?' || c == '#') {
                    return false;
                }
                break;

            case State::PathStart:
                // In a special address one "/" or "\" is consumed here, and Path writes its own
                // "/"; without one the byte is read again.
                if (url.special()) {
                    state = State::Path;
                    if (c != '/' && c != '\\') --p;
                } else if (c == '?') {
                    return finishQuery(p);
                } else if (c == '#') {
                    return finishFragment(p);
                } else if (c != kEof) {
                    state = State::Path;
                    if (c != '/') --p;
                }
                break;

            case State::Path: {
                // Each segment opens by pushing "/", and segmentBegin marks its first byte in
                // path_.
                if (!segmentOpen) {
                    url.path_.push_back('/');
                    segmentBegin = url.path_.size();
                    segmentOpen = true;
                }
                const std::string_view segment = std::string_view(url.path_).substr(segmentBegin);
                // In a non-special path the browser takes a "\\" after a
                // dot segment as its end, and drops it with the segment.
                const bool slash =
                    c == '/' || (c == '\\' && (url.special() || backslashIsSlash ||
                                               isSingleDot(segment) || isDoubleDot(segment)));
                if (c == kEof || slash || c == '?' || c == '#') {
                    // "/a/b/.." loses "/..", then "b", and ends with "/" when no slash follows:
                    // "/a/". With a slash the next segment supplies the "/".
                    if (isDoubleDot(segment)) {
                        url.path_.resize(segmentBegin - 1);
                        shortenPath(url.path_);
                        if (!slash) url.path_.push_back('/');
                    } else if (isSingleDot(segment)) {
                        url.path_.resize(slash ? segmentBegin - 1 : segmentBegin);
                    }
                    segmentOpen = false;
                    if (c == '?') return finishQuery(p);
                    if (c == '#') return finishFragment(p);
                } else if (inSet(static_cast<unsigned char>(c), detail::kPathSet)) {
                    appendPercentEncoded(url.path_, static_cast<unsigned char>(c));
                } else {
                    // This byte and those after it up to the next that needs
                    // a look.
                    const auto run = static_cast<std::ptrdiff_t>(
                        detail::findPathRunEnd(input, static_cast<std::size_t>(p) + 1));
                    url.path_.append(s + p, static_cast<std::size_t>(run - p));
                    // p stops before the byte findPathRunEnd returned, so the loop's ++p reaches
                    // it in this state.
                    p = run - 1;
                }
                break;
            }

            case State::OpaquePath:
                // A space stays a space in the browser, even before "?" or
                // "#".
                if (c == '?') return finishQuery(p);
                if (c == '#') return finishFragment(p);
                if (c != kEof) {
                    // Only C0 controls are encoded in an opaque path; every other byte is copied
                    // as is.
                    if (inSet(static_cast<unsigned char>(c), detail::kC0ControlSet)) {
                        appendPercentEncoded(url.path_, static_cast<unsigned char>(c));
                    } else {
                        url.path_.push_back(static_cast<char>(c));
                    }
                }
                break;
        }
        // After the step that handled the end, or after a skip past it, the parse is done.
        if (p >= n) break;
    }
    return true;
}

namespace {

// The bytes allowed after a scheme's first letter, the same test as the Scheme state, for
// resolveQuickly.
constexpr auto kSchemeBytes = [] {
    std::array<bool, 256> bytes{};
    for (int byte = 0; byte < 256; ++byte) {
        bytes[byte] = isAlpha(byte) || isDigit(byte) || byte == '+' || byte == '-' || byte == '.';
    }
    return bytes;
}();

}  // namespace

void Resolver::setBase(const Url* base) {
    base_ = base;
    quick_ = false;
    if (base == nullptr) return;
    quick_ = base->special() && !base->opaquePath_ && !base->path_.empty() && base->path_[0] == '/';
    baseHref_.clear();
    base->appendBeforePath(baseHref_);
    prefixEnd_ = baseHref_.size();
    if (base->needsDotBefore(base->path_)) baseHref_ += "/.";
    baseHref_ += base->path_;
    pathEnd_ = baseHref_.size();
    if (base->hasQuery_) {
        baseHref_.push_back('?');
        baseHref_ += base->query_;
    }
    // baseDirectory_ is extended by the path only when quick_; the shortcut reads it only then.
    baseDirectory_.assign(baseHref_, 0, prefixEnd_);
    if (quick_) baseDirectory_.append(base->path_, 0, base->path_.rfind('/'));
}

// url_ is a member reused across calls; href is cleared here only on the parser path, as
// resolveQuickly writes it whole when it succeeds.
bool Resolver::resolve(std::string_view input, std::string& href, const QueryEncoding* encoding) {
    if (resolveQuickly(input, href, encoding)) return true;
    if (!parser_.parse(input, base_, url_, encoding)) return false;
    href.clear();
    url_.appendHref(href);
    return true;
}

namespace {

// Appends `text` as appendEncoded does; false, part written, at a tab, LF
// or CR, which the parser would have removed.
bool appendEncodedWithoutNewlines(std::string& out, std::string_view text, detail::EncodeSet set) {
    // Plain runs between bytes of the set are copied whole; each byte findInSet stops at is
    // checked for tab, LF and CR before it is encoded.
    std::size_t plain = 0;
    for (std::size_t i = detail::findInSet(text, 0, set); i < text.size();
         i = detail::findInSet(text, i + 1, set)) {
        const auto byte = static_cast<unsigned char>(text[i]);
        if (byte == '\t' || byte == '\n' || byte == '\r') return false;
        out.append(text.data() + plain, i - plain);
        appendPercentEncoded(out, byte);
        plain = i + 1;
    }
    out.append(text.data() + plain, text.size() - plain);
    return true;
}

bool isHostByte(char c) { return isAlpha(c) || isDigit(c) || c == '-' || c == '.'; }

}  // namespace

// The parser's steps, in the order it takes them (the states named are the
// parser's), for the common inputs: a reference without a scheme against a
// special base with a path from "/", and an address of a special scheme
// other than file: with a host of letters, digits, "-" and "." that is no
// IPv4 address, and neither user nor port. Returns false, leaving the input
// to the parser, for anything else: leading or trailing bytes it trims, a
// tab or a newline it removes, a "\" or a "%" in the path.
bool Resolver::resolveQuickly(std::string_view s, std::string& href,
                              const QueryEncoding* encoding) {
    // An empty reference gives the base's href without its fragment, as the Relative state does at
    // the end.
    if (s.empty()) {
        if (!quick_) return false;
        href.assign(baseHref_);
        return true;
    }
    // A first or last byte of 0x20 or below would be trimmed by the parser.
    if (static_cast<unsigned char>(s.front()) <= 0x20 ||
        static_cast<unsigned char>(s.back()) <= 0x20) {
        return false;
    }
    if (encoding == &utf8Encoding()) encoding = nullptr;
    std::size_t i = 0;
    std::size_t pathBegin = 0;
    // Scheme state: the input names a scheme when its scheme characters
    // end at ":".
    std::size_t colon = 0;
    // colon stays 0 when there is no scheme; a real scheme ends at index 1 or later, since its
    // first byte is a letter.
    if (isAlpha(s[0])) {
        colon = 1;
        while (colon < s.size() && kSchemeBytes[static_cast<unsigned char>(s[colon])]) ++colon;
        if (colon == s.size() || s[colon] != ':') colon = 0;
    }
    if (colon != 0) {
        href.clear();
        for (std::size_t k = 0; k < colon; ++k) href.push_back(lower(s[k]));
        const Scheme scheme = schemeOf(href);
        // Special authority slashes, then the authority and host states:
        // "//", the host, then "/", "?", "#" or the end.
        if (scheme == Scheme::Other || scheme == Scheme::File || s.size() < colon + 4 ||
            s[colon + 1] != '/' || s[colon + 2] != '/') {
            return false;
        }
        href += "://";
        const std::size_t host = colon + 3;
        i = host;
        while (i < s.size() && isHostByte(s[i])) ++i;
        // An empty host, or one ended by another byte (":" for a port, "@", "\", "%", any
        // non-ASCII byte), goes to the parser.
        if (i == host || (i < s.size() && s[i] != '/' && s[i] != '?' && s[i] != '#')) {
            return false;
        }
        // No IPv4 address: the last label (a final empty one left out)
        // does not begin with a digit.
        std::size_t labelEnd = i;
        if (s[labelEnd - 1] == '.') --labelEnd;
        const std::size_t dot = s.substr(host, labelEnd - host).rfind('.');
        const std::size_t label = dot == std::string_view::npos ? host : host + dot + 1;
        if (label < labelEnd && isDigit(s[label])) return false;
        for (std::size_t k = host; k < i; ++k) href.push_back(lower(s[k]));
        pathBegin = href.size();
        // Path start state: a "/" there begins the first segment.
        if (i < s.size() && s[i] == '/') ++i;
    } else {
        if (!quick_) return false;
        // Relative state: "#" keeps the base's path and query, "?" its
        // path.
        if (s[0] == '#') {
            href.assign(baseHref_);
            href.push_back('#');
            return appendEncodedWithoutNewlines(href, s.substr(1), detail::kFragmentSet);
        }
        if (s[0] == '?') {
            // A query alone keeps the base's path and replaces its query.
            href.assign(baseHref_, 0, pathEnd_);
        } else if (s[0] == '/') {
            // Relative slash state: one "/" keeps the base's authority, two
            // begin another.
            if (s.size() > 1 && (s[1] == '/' || s[1] == '\\')) return false;
            href.assign(baseHref_, 0, prefixEnd_);
            pathBegin = prefixEnd_;
            i = 1;
        } else {
            // The base's path without its last segment.
            href.assign(baseDirectory_);
            pathBegin = prefixEnd_;
        }
    }
    // A query alone keeps the base's path.
    const bool basePath = colon == 0 && s[0] == '?';
    if (!basePath) {
        // Path state, a segment at a time.
        for (;;) {
            href.push_back('/');
            const std::size_t segmentBegin = href.size();
            while (i < s.size()) {
                const std::size_t run = detail::findPathRunEnd(s, i);
                href.append(s.data() + i, run - i);
                i = run;
                if (i == s.size()) break;
                const auto c = static_cast<unsigned char>(s[i]);
                if (c == '/' || c == '?' || c == '#') break;
                if (c == '\\' || c == '%' || c == '\t' || c == '\n' || c == '\r') return false;
                appendPercentEncoded(href, c);
                ++i;
            }
            const std::string_view segment = std::string_view(href).substr(segmentBegin);
            const bool slash = i < s.size() && s[i] == '/';
            if (segment == "..") {
                href.resize(segmentBegin - 1);
                // The search starts at pathBegin, so ".." never reaches into the authority; at the
                // root the path just becomes empty.
                const std::size_t last = std::string_view(href).substr(pathBegin).rfind('/');
                if (last != std::string_view::npos) href.resize(pathBegin + last);
                if (!slash) href.push_back('/');
            } else if (segment == ".") {
                href.resize(slash ? segmentBegin - 1 : segmentBegin);
            }
            if (!slash) break;
            ++i;
        }
        // A reference keeps the base's scheme and host, so the base decides whether "/." must
        // precede the built path, as appendHref does.
        if (colon == 0 && base_->needsDotBefore(std::string_view(href).substr(pathBegin))) {
            href.insert(pathBegin, "/.");
        }
        // Done when the input ends with the path.
        if (i == s.size()) return true;
    }
    if (s[i] == '?') {
        // The query, then the fragment (finishQuery in the parser).
        const std::string_view rest = s.substr(i + 1);
        const std::size_t hash = rest.find('#');
        const std::string_view query = rest.substr(0, hash);
        href.push_back('?');
        if (encoding != nullptr) {
            // appendQueryInEncoding would keep tabs and newlines that the parser removes, so they
            // are checked first.
            if (hasTabOrNewline(query)) return false;
            appendQueryInEncoding(href, query, *encoding, buffer_);
        } else if (!appendEncodedWithoutNewlines(href, query, detail::kQuerySet)) {
            return false;
        }
        if (hash == std::string_view::npos) return true;
        href.push_back('#');
        return appendEncodedWithoutNewlines(href, rest.substr(hash + 1), detail::kFragmentSet);
    }
    // "#": the fragment.
    href.push_back('#');
    return appendEncodedWithoutNewlines(href, s.substr(i + 1), detail::kFragmentSet);
}

// A one-off parse with a fresh Parser and Url and the parser's default query encoding; nullopt
// when the input is no address.
std::optional<std::string> parseHref(std::string_view input, const Url* base) {
    Parser parser;
    Url url;
    if (!parser.parse(input, base, url)) return std::nullopt;
    return url.href();
}

}  // namespace vlmk::url
