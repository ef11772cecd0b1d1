#include "cli/browser_resolve.h"

#include <uriparser/Uri.h>

#include <algorithm>
#include <array>
#include <climits>
#include <cstddef>
#include <cstring>
#include <memory>
#include <vector>

#include "cli/uri_arena.h"
#include "engine/text.h"

namespace vlmk {
namespace {

bool isAsciiSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f'; }
bool isAlpha(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool isDigit(char c) { return c >= '0' && c <= '9'; }
bool isHex(char c) { return isDigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

// Decodes the reference at text[i] ("&..."), appending its character to
// `out`; returns the length taken, 0 when it is none.
std::size_t decodeReference(std::string_view text, std::size_t i, std::string& out) {
    static constexpr struct {
        std::string_view name;
        char32_t character;
    } kNamed[] = {{"&amp;", '&'},   {"&lt;", '<'},    {"&gt;", '>'},
                  {"&quot;", '"'},  {"&apos;", '\''}, {"&nbsp;", 0xA0}};
    std::string_view rest = text.substr(i);
    for (const auto& named : kNamed) {
        if (rest.starts_with(named.name)) {
            appendUtf8(out, named.character);
            return named.name.size();
        }
    }
    if (rest.size() < 4 || rest[1] != '#') return 0;
    const bool hex = rest[2] == 'x' || rest[2] == 'X';
    std::size_t k = hex ? 3 : 2;
    const std::size_t first = k;
    std::uint32_t code = 0;
    bool overflow = false;
    for (; k < rest.size() && (hex ? isHex(rest[k]) : isDigit(rest[k])); ++k) {
        const char c = rest[k];
        const std::uint32_t digit = isDigit(c) ? c - '0' : (c | 0x20) - 'a' + 10;
        code = code * (hex ? 16 : 10) + digit;
        if (code > 0x10FFFF) overflow = true, code = 0x110000;
    }
    if (k == first || k >= rest.size() || rest[k] != ';') return 0;
    // As a browser does: nothing, a surrogate or beyond Unicode is U+FFFD.
    if (overflow || code == 0 || (code >= 0xD800 && code <= 0xDFFF)) code = 0xFFFD;
    appendUtf8(out, static_cast<char32_t>(code));
    return k + 1;
}

bool hasScheme(std::string_view value) {
    if (value.empty() || !isAlpha(value[0])) return false;
    for (std::size_t i = 1; i < value.size(); ++i) {
        const char c = value[i];
        if (c == ':') return true;
        if (!isAlpha(c) && !isDigit(c) && c != '+' && c != '-' && c != '.') return false;
    }
    return false;
}

// What a byte is to encodeForParse and cleanInto, by table: most bytes are
// none of these, and a value is looked at byte by byte.
enum ByteClass : unsigned char {
    kPlain = 0,
    kEncode = 1,   // never in a reference
    kPercent = 2,  // "%"
    kHash = 4,     // "#"
    kClean = 8,    // "&" or ASCII white space: cleanInto has work
};

constexpr auto kByteClasses = [] {
    std::array<unsigned char, 256> classes{};
    for (int byte = 0; byte < 256; ++byte) {
        if (byte <= 0x20 || byte >= 0x7F) classes[byte] = kEncode;
    }
    for (unsigned char c : std::string_view("\"<>\\^`{|}")) classes[c] = kEncode;
    classes['%'] = kPercent;
    classes['#'] = kHash;
    for (unsigned char c : std::string_view("& \t\n\r\f")) classes[c] |= kClean;
    return classes;
}();

bool needsEncoding(std::string_view value, std::size_t i, bool& fragment) {
    const unsigned char kind = kByteClasses[static_cast<unsigned char>(value[i])] & ~kClean;
    if (kind == kPlain) return false;
    if (kind == kEncode) return true;
    if (kind == kPercent) {
        return i + 2 >= value.size() || !isHex(value[i + 1]) || !isHex(value[i + 2]);
    }
    if (fragment) return true;  // a second "#"
    fragment = true;
    return false;
}

// Percent-encodes what a URI reference may not hold, a second "#" too, into
// `out`; false (and `out` untouched) when nothing needs it.
bool encodeForParse(std::string_view value, std::string& out) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    bool fragment = false;
    std::size_t i = 0;
    while (i < value.size() && !needsEncoding(value, i, fragment)) ++i;
    if (i == value.size()) return false;
    out.assign(value.substr(0, i));
    for (; i < value.size(); ++i) {
        const auto byte = static_cast<unsigned char>(value[i]);
        if (needsEncoding(value, i, fragment)) {
            out.push_back('%');
            out.push_back(kHex[byte >> 4]);
            out.push_back(kHex[byte & 15]);
        } else {
            out.push_back(static_cast<char>(byte));
        }
    }
    return true;
}

// A parsed address, pointing into text that must outlive it; its memory
// comes from `memory` (nullptr: the heap).
struct Uri {
    UriUriA uri{};
    bool parsed = false;
    UriMemoryManager* memory = nullptr;
    explicit Uri(UriMemoryManager* m = nullptr) : memory(m) {}
    Uri(const Uri&) = delete;
    Uri& operator=(const Uri&) = delete;
    ~Uri() { clear(); }
    void clear() {
        if (parsed) uriFreeUriMembersMmA(&uri, memory);
        parsed = false;
    }
    bool parse(std::string_view text) {
        clear();
        const char* error = nullptr;
        parsed = uriParseSingleUriExMmA(&uri, text.data(), text.data() + text.size(), &error,
                                        memory) == URI_SUCCESS;
        return parsed;
    }
    bool absolute() const { return parsed && uri.scheme.first != nullptr; }
};

// `relative` resolved against `base` and normalised, into `out`; the work
// takes its memory where `relative` takes it.
bool resolveInto(const Uri& relative, const Uri& base, std::size_t sizeHint, std::string& out) {
    // The parser counts characters in int: a longer address stays unresolved
    // rather than wrapping round.
    if (sizeHint > static_cast<std::size_t>(INT_MAX) - 16) return false;
    Uri result(relative.memory);
    if (uriAddBaseUriExMmA(&result.uri, &relative.uri, &base.uri, URI_RESOLVE_STRICTLY,
                           relative.memory) != URI_SUCCESS) {
        return false;
    }
    result.parsed = true;
    if (uriNormalizeSyntaxExMmA(&result.uri, static_cast<unsigned>(-1), result.memory) !=
        URI_SUCCESS) {
        return false;
    }
    // Resolving and normalising never make an address longer than its two
    // parts together; the exact count is asked only when that falls short.
    int chars = static_cast<int>(sizeHint) + 8;
    out.resize(static_cast<std::size_t>(chars) + 1);
    int written = 0;
    if (uriToStringA(out.data(), &result.uri, chars + 1, &written) != URI_SUCCESS) {
        if (uriToStringCharsRequiredA(&result.uri, &chars) != URI_SUCCESS) return false;
        out.resize(static_cast<std::size_t>(chars) + 1);
        if (uriToStringA(out.data(), &result.uri, chars + 1, &written) != URI_SUCCESS) return false;
    }
    out.resize(static_cast<std::size_t>(written > 0 ? written - 1 : 0));
    // A host with an empty path: "http://g" and "http://g?x" get their "/".
    if (result.uri.hostText.first != nullptr && result.uri.pathHead == nullptr) {
        const std::size_t authority = out.find("//");
        if (authority != std::string::npos) {
            const std::size_t end = out.find_first_of("/?#", authority + 2);
            const std::size_t at = end == std::string::npos ? out.size() : end;
            out.insert(out.begin() + static_cast<std::ptrdiff_t>(at), '/');
        }
    }
    return true;
}

// Steps 1 and 2 into `out`.
void cleanInto(std::string_view value, std::string& out) {
    // Most values hold neither a reference nor white space.
    bool plain = true;
    for (char c : value) {
        if (kByteClasses[static_cast<unsigned char>(c)] & kClean) {
            plain = false;
            break;
        }
    }
    if (plain) {
        out.assign(value);
        return;
    }
    std::string decoded;
    decoded.reserve(value.size());
    for (std::size_t i = 0; i < value.size();) {
        if (value[i] == '&') {
            if (std::size_t taken = decodeReference(value, i, decoded)) {
                i += taken;
                continue;
            }
        }
        decoded.push_back(value[i++]);
    }
    std::size_t begin = 0;
    std::size_t end = decoded.size();
    while (begin < end && isAsciiSpace(decoded[begin])) ++begin;
    while (end > begin && isAsciiSpace(decoded[end - 1])) --end;
    out.clear();
    for (std::size_t i = begin; i < end; ++i) {
        const char c = decoded[i];
        if (c != '\t' && c != '\n' && c != '\r') out.push_back(c);
    }
}

}  // namespace

std::string CleanLinkValue(std::string_view value) {
    std::string out;
    cleanInto(value, out);
    return out;
}

std::string FileAddress(const std::string& path) {
    std::vector<char> buffer(3 * path.size() + 8);
    if (uriUnixFilenameToUriStringA(path.c_str(), buffer.data()) != URI_SUCCESS) return {};
    return std::string(buffer.data());
}

// The document's base, parsed once; `uri` points into `text`.
struct BrowserResolver::Base {
    std::string text;
    Uri uri;
    bool usable = false;

    bool set(std::string address) {
        uri.clear();
        text = std::move(address);
        usable = uri.parse(text) && uri.absolute();
        return usable;
    }
};

BrowserResolver::BrowserResolver()
    : base_(std::make_unique<Base>()), arena_(std::make_unique<UriArena>()) {}
BrowserResolver::~BrowserResolver() = default;

bool BrowserResolver::setDocument(const std::string& address, const std::string* baseHref) {
    std::string encoded;
    if (!base_->set(encodeForParse(address, encoded) ? encoded : address)) return false;
    if (baseHref == nullptr) return true;
    // A <base href> that gives no absolute address is passed over.
    std::string cleaned = CleanLinkValue(*baseHref);
    std::string resolved;
    if (hasScheme(cleaned)) {
        resolved = std::move(cleaned);
    } else {
        if (encodeForParse(cleaned, encoded)) cleaned.swap(encoded);
        Uri href;
        if (!href.parse(cleaned) ||
            !resolveInto(href, base_->uri, base_->text.size() + cleaned.size(), resolved)) {
            return true;
        }
    }
    Uri candidate;
    if (candidate.parse(resolved) && candidate.absolute()) base_->set(std::move(resolved));
    return true;
}

std::string_view BrowserResolver::resolve(std::string_view value, std::string_view plainRow) {
    if (!base_->usable) return plainRow;
    cleanInto(value, out_);
    if (hasScheme(out_)) return out_;
    std::string_view reference = out_;
    if (encodeForParse(out_, encoded_)) reference = encoded_;
    {
        Uri relative(arena_->manager());
        if (relative.parse(reference) &&
            resolveInto(relative, base_->uri, base_->text.size() + reference.size(), resolved_)) {
            out_.swap(resolved_);
        }
    }
    arena_->reset();
    return out_;
}

}  // namespace vlmk
