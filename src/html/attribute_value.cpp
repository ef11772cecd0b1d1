/*
 * Decodes raw attribute text as HTML does. AppendAttributeValue copies runs of plain bytes, turns
 * CR and CR LF into LF and NUL into U+FFFD, and passes each "&" to appendReference. That function
 * reads numeric references digit by digit and looks named ones up in kNamedReferences through
 * findName, trying the longest candidate first. When nothing matches, the caller keeps the "&" as
 * text. LookUpNamedReference offers the same table lookup.
 */
#include "html/attribute_value.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <iterator>

#include "unicode/utf8.h"

namespace vlmk::html {
namespace {

// `name` is read through `length`; `second` is 0 when the reference stands for one character.
struct NamedReference {
    const char* name;
    std::uint8_t length;
    char32_t first;
    char32_t second;
};

// findName's binary search needs these entries sorted by name in byte order.
constexpr NamedReference kNamedReferences[] = {
#include "named_references.inc"
};

// The candidate, a final ";" included, never exceeds this many bytes.
constexpr std::size_t kLongestName = 32;

// The characters of numeric references 0x80-0x9F; 0 where windows-1252 has
// none and the value stands for itself.
constexpr char16_t kWindows1252[32] = {
    0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0,      0x017D, 0,      0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178};

bool isAsciiAlphanumeric(char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

int hexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

const NamedReference* findName(std::string_view name) {
    const auto* end = std::end(kNamedReferences);
    const auto* it = std::lower_bound(std::begin(kNamedReferences), end, name,
                                      [](const NamedReference& entry, std::string_view key) {
                                          return std::string_view(entry.name, entry.length) < key;
                                      });
    if (it == end || std::string_view(it->name, it->length) != name) return nullptr;
    return it;
}

char32_t numericCharacter(std::uint32_t value) {
    // Zero, values past U+10FFFF (the saturated 0x110000 included) and surrogates become U+FFFD;
    // values 0x80 to 0x9F take the table's character where it has one.
    if (value == 0 || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) return 0xFFFD;
    if (value >= 0x80 && value <= 0x9F && kWindows1252[value - 0x80] != 0) {
        return kWindows1252[value - 0x80];
    }
    return value;
}

// Decodes the reference at raw[at] == '&'; returns the offset just past
// what it consumed, having appended its text, or `at` when nothing there is
// a reference (the caller then copies the "&").
std::size_t appendReference(std::string_view raw, std::size_t at, std::string& out) {
    std::size_t i = at + 1;
    if (i < raw.size() && raw[i] == '#') {
        ++i;
        const bool hex = i < raw.size() && (raw[i] == 'x' || raw[i] == 'X');
        if (hex) ++i;
        const std::size_t digitsStart = i;
        std::uint32_t value = 0;
        for (; i < raw.size(); ++i) {
            const int digit =
                hex ? hexDigit(raw[i]) : (raw[i] >= '0' && raw[i] <= '9' ? raw[i] - '0' : -1);
            if (digit < 0) break;
            // Saturates above the largest code point; every such value is U+FFFD.
            value = std::min<std::uint32_t>(value * (hex ? 16 : 10) + digit, 0x110000);
        }
        // "&#" or "&#x" with no digit after it is no reference.
        if (i == digitsStart) return at;
        // The ";" is optional: "&#65x" appends "A" and returns the offset of "x".
        if (i < raw.size() && raw[i] == ';') ++i;
        AppendUtf8(out, numericCharacter(value));
        return i;
    }
    // The candidate: letters and digits, then a ";" that ends it.
    std::size_t end = i;
    while (end < raw.size() && end - i < kLongestName && isAsciiAlphanumeric(raw[end])) ++end;
    if (end < raw.size() && end - i < kLongestName && raw[end] == ';') ++end;
    // Longest prefix first: for the candidate "ab1;" the names "ab1;", "ab1", "ab" and "a" are
    // tried in turn.
    for (std::size_t length = end - i; length > 0; --length) {
        const NamedReference* entry = findName(raw.substr(i, length));
        if (entry == nullptr) continue;
        const std::size_t after = i + length;
        // Candidate bytes before its end are letters or digits, so a shorter match without ";" is
        // refused here, and the whole "&" stays text rather than shorter names being tried.
        if (raw[after - 1] != ';' && after < raw.size() &&
            (raw[after] == '=' || isAsciiAlphanumeric(raw[after]))) {
            return at;
        }
        AppendUtf8(out, entry->first);
        if (entry->second != 0) AppendUtf8(out, entry->second);
        return after;
    }
    return at;
}

}  // namespace

// first and second are left unchanged when the name is unknown.
bool LookUpNamedReference(std::string_view name, char32_t& first, char32_t& second) {
    const NamedReference* entry = findName(name);
    if (entry == nullptr) return false;
    first = entry->first;
    second = entry->second;
    return true;
}

void AppendAttributeValue(std::string_view raw, std::string& out) {
    std::size_t i = 0;
    while (i < raw.size()) {
        // Copies the run up to the next byte that needs a look.
        std::size_t run = i;
        while (run < raw.size() && raw[run] != '&' && raw[run] != '\r' && raw[run] != '\0') ++run;
        out.append(raw.data() + i, run - i);
        i = run;
        if (i == raw.size()) break;
        // "a\r\nb" and "a\rb" both give "a\nb".
        if (raw[i] == '\r') {
            out.push_back('\n');
            i += (i + 1 < raw.size() && raw[i + 1] == '\n') ? 2 : 1;
        } else if (raw[i] == '\0') {
            AppendUtf8(out, 0xFFFD);
            ++i;
        } else {
            const std::size_t next = appendReference(raw, i, out);
            // Not a reference: only the "&" is taken, and the bytes after it are read again as
            // plain text.
            if (next == i) {
                out.push_back('&');
                ++i;
            } else {
                i = next;
            }
        }
    }
}

}  // namespace vlmk::html
