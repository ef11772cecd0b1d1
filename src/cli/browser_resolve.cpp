/*
 * Turns raw link attribute values into the addresses a browser would follow. Values first have
 * character references decoded. BrowserResolver then parses the text with the url parser against a
 * base set by setDocument. When parsing fails, it falls back to CleanLinkValue's text. setDocument
 * must come before resolve for each document, because resolve reads base_, usable_ and hasBase_
 * and reuses link_, decoded_ and out_ as scratch.
 */
#include "cli/browser_resolve.h"

#include <cstddef>
#include <cstdint>

#include "engine/text.h"
#include "unicode/utf8.h"

namespace vlmk {
namespace {

bool isAsciiSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f'; }
bool isDigit(char c) { return c >= '0' && c <= '9'; }
bool isHex(char c) { return isDigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

// Decodes the reference at text[i] ("&..."), appending its character to
// `out`; returns the length taken, 0 when it is none.
std::size_t decodeReference(std::string_view text, std::size_t i, std::string& out) {
    // Each name includes its ";" and is matched as a prefix, so "&amp" without ";" is not decoded.
    static constexpr struct {
        std::string_view name;
        char32_t character;
    } kNamed[] = {{"&amp;", '&'},  {"&lt;", '<'},    {"&gt;", '>'},
                  {"&quot;", '"'}, {"&apos;", '\''}, {"&nbsp;", 0xA0}};
    std::string_view rest = text.substr(i);
    for (const auto& named : kNamed) {
        if (rest.starts_with(named.name)) {
            AppendUtf8(out, named.character);
            return named.name.size();
        }
    }
    // "&#", one digit and ";" need at least four characters, as in "&#9;".
    if (rest.size() < 4 || rest[1] != '#') return 0;
    const bool hex = rest[2] == 'x' || rest[2] == 'X';
    std::size_t k = hex ? 3 : 2;
    const std::size_t first = k;
    std::uint32_t code = 0;
    bool overflow = false;
    for (; k < rest.size() && (hex ? isHex(rest[k]) : isDigit(rest[k])); ++k) {
        const char c = rest[k];
        // OR-ing 0x20 lower-cases a hex letter: 'F' becomes 'f', giving 15.
        const std::uint32_t digit = isDigit(c) ? c - '0' : (c | 0x20) - 'a' + 10;
        code = code * (hex ? 16 : 10) + digit;
        // Clamping keeps a long digit run from wrapping; for example "&#1114112;" is 0x110000 and
        // sets overflow.
        if (code > 0x10FFFF) overflow = true, code = 0x110000;
    }
    // With no digits, or no ";" right after them, this is not a reference, and decodeInto copies
    // the "&" as plain text.
    if (k == first || k >= rest.size() || rest[k] != ';') return 0;
    // As a browser does: nothing, a surrogate or beyond Unicode is U+FFFD.
    if (overflow || code == 0 || (code >= 0xD800 && code <= 0xDFFF)) code = 0xFFFD;
    AppendUtf8(out, static_cast<char32_t>(code));
    // The length includes the ";": "&#x2F;" stops with k at 5, returns 6 and appends "/".
    return k + 1;
}

// Step 1 into `out`: false (and `out` untouched) when the value holds no
// "&".
bool decodeInto(std::string_view value, std::string& out) {
    if (value.find('&') == std::string_view::npos) return false;
    out.clear();
    out.reserve(value.size());
    for (std::size_t i = 0; i < value.size();) {
        if (value[i] == '&') {
            if (std::size_t taken = decodeReference(value, i, out)) {
                i += taken;
                continue;
            }
        }
        out.push_back(value[i++]);
    }
    return true;
}

bool isUnreservedInPath(unsigned char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
           std::string_view("-._~!$&'()*+,;=:@/").find(static_cast<char>(c)) !=
               std::string_view::npos;
}

}  // namespace

std::string CleanLinkValue(std::string_view value) {
    std::string decoded;
    // decoded must stay alive as long as value points into it.
    if (decodeInto(value, decoded)) value = decoded;
    std::size_t begin = 0;
    std::size_t end = value.size();
    while (begin < end && isAsciiSpace(value[begin])) ++begin;
    while (end > begin && isAsciiSpace(value[end - 1])) --end;
    std::string out;
    for (std::size_t i = begin; i < end; ++i) {
        const char c = value[i];
        // Spaces and form feeds inside the value are kept; only tabs, CR and LF are dropped.
        if (c != '\t' && c != '\n' && c != '\r') out.push_back(c);
    }
    return out;
}

std::string FileAddress(const std::string& path) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string out = "file://";
    for (unsigned char c : path) {
        if (isUnreservedInPath(c)) {
            out.push_back(static_cast<char>(c));
        } else {
            out.push_back('%');
            // A byte outside the set is written as two upper-case hex digits: a space becomes
            // "%20".
            out.push_back(kHex[c >> 4]);
            out.push_back(kHex[c & 15]);
        }
    }
    return out;
}

bool BrowserResolver::setDocument(const std::string& address, const std::string* baseHref) {
    // With no base, only an absolute address parses.
    usable_ = parser_.parse(address, nullptr, base_);
    hasBase_ = usable_;
    if (!usable_ || baseHref == nullptr) return usable_;
    std::string_view href = *baseHref;
    std::string decoded;
    if (decodeInto(href, decoded)) href = decoded;
    // The base href resolves against the document's address. If parsing fails, no base is left; a
    // data: or javascript: result leaves base_ as the document's address.
    if (!parser_.parse(href, &base_, link_)) {
        hasBase_ = false;
    } else if (link_.scheme() != "data" && link_.scheme() != "javascript") {
        std::swap(base_, link_);
    }
    return true;
}

std::string_view BrowserResolver::resolve(std::string_view value, std::string_view plainRow) {
    if (!usable_) return plainRow;
    std::string_view text = value;
    if (decodeInto(value, decoded_)) text = decoded_;
    // Without a base, only values that carry a scheme parse.
    if (!parser_.parse(text, hasBase_ ? &base_ : nullptr, link_)) {
        out_ = CleanLinkValue(value);
        return out_;
    }
    out_.clear();
    link_.appendHref(out_);
    return out_;
}

}  // namespace vlmk
