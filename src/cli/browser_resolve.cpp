#include "cli/browser_resolve.h"

#include <uriparser/Uri.h>

#include <vector>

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

// Percent-encodes what a URI reference may not hold; a second "#" too.
std::string encodeForParse(std::string_view value) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(value.size() + 8);
    bool fragment = false;
    for (std::size_t i = 0; i < value.size(); ++i) {
        const auto byte = static_cast<unsigned char>(value[i]);
        bool encode = byte <= 0x20 || byte >= 0x7F;
        switch (byte) {
            case '"': case '<': case '>': case '\\': case '^': case '`': case '{': case '|':
            case '}':
                encode = true;
                break;
            case '%':
                encode = i + 2 >= value.size() || !isHex(value[i + 1]) || !isHex(value[i + 2]);
                break;
            case '#':
                encode = fragment;
                fragment = true;
                break;
            default:
                break;
        }
        if (encode) {
            out.push_back('%');
            out.push_back(kHex[byte >> 4]);
            out.push_back(kHex[byte & 15]);
        } else {
            out.push_back(static_cast<char>(byte));
        }
    }
    return out;
}

// A parsed address; it points into `text`, which it owns.
struct Uri {
    UriUriA uri{};
    bool parsed = false;
    std::string text;
    Uri() = default;
    Uri(const Uri&) = delete;
    Uri& operator=(const Uri&) = delete;
    ~Uri() {
        if (parsed) uriFreeUriMembersA(&uri);
    }
    bool parse(std::string source) {
        if (parsed) uriFreeUriMembersA(&uri);
        text = std::move(source);
        const char* error = nullptr;
        parsed = uriParseSingleUriExA(&uri, text.data(), text.data() + text.size(), &error) ==
                 URI_SUCCESS;
        return parsed;
    }
    bool absolute() const { return parsed && uri.scheme.first != nullptr; }
};

// `relative` resolved against `base` and normalised, into `out`.
bool resolveInto(const Uri& relative, const Uri& base, std::string& out) {
    Uri result;
    if (uriAddBaseUriA(&result.uri, &relative.uri, &base.uri) != URI_SUCCESS) return false;
    result.parsed = true;
    if (uriNormalizeSyntaxA(&result.uri) != URI_SUCCESS) return false;
    int chars = 0;
    if (uriToStringCharsRequiredA(&result.uri, &chars) != URI_SUCCESS) return false;
    out.resize(static_cast<std::size_t>(chars) + 1);
    int written = 0;
    if (uriToStringA(out.data(), &result.uri, chars + 1, &written) != URI_SUCCESS) return false;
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

}  // namespace

std::string CleanLinkValue(std::string_view value) {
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
    std::string out;
    out.reserve(end - begin);
    for (std::size_t i = begin; i < end; ++i) {
        const char c = decoded[i];
        if (c != '\t' && c != '\n' && c != '\r') out.push_back(c);
    }
    return out;
}

std::string FileAddress(const std::string& path) {
    std::vector<char> buffer(3 * path.size() + 8);
    if (uriUnixFilenameToUriStringA(path.c_str(), buffer.data()) != URI_SUCCESS) return {};
    return std::string(buffer.data());
}

struct BrowserResolver::Base {
    Uri uri;
    bool usable = false;
};

BrowserResolver::BrowserResolver() : base_(std::make_unique<Base>()) {}
BrowserResolver::~BrowserResolver() = default;

bool BrowserResolver::setDocument(const std::string& address, const std::string* baseHref) {
    base_->usable = false;
    if (!base_->uri.parse(encodeForParse(address)) || !base_->uri.absolute()) return false;
    base_->usable = true;
    if (baseHref == nullptr) return true;
    // A <base href> that gives no absolute address is passed over.
    const std::string cleaned = CleanLinkValue(*baseHref);
    std::string resolved;
    Uri href;
    if (hasScheme(cleaned)) {
        resolved = cleaned;
    } else if (!href.parse(encodeForParse(cleaned)) || !resolveInto(href, base_->uri, resolved)) {
        return true;
    }
    Uri candidate;
    if (candidate.parse(resolved) && candidate.absolute()) base_->uri.parse(std::move(resolved));
    return true;
}

std::string_view BrowserResolver::resolve(std::string_view value, std::string_view plainRow) {
    if (!base_->usable) return plainRow;
    out_ = CleanLinkValue(value);
    if (hasScheme(out_)) return out_;
    Uri relative;
    std::string resolved;
    if (relative.parse(encodeForParse(out_)) && resolveInto(relative, base_->uri, resolved)) {
        out_.swap(resolved);
    }
    return out_;
}

}  // namespace vlmk
