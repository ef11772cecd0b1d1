/*
 * Splits a srcset value into candidate URLs, each a view into the value plus the offset where it
 * starts. ParseSrcset reads the value once. It skips separators, takes the run up to white space
 * as the URL, then splits descriptors at white space or at a comma outside parentheses. It keeps
 * the candidate only when descriptorsValid accepts that set. The number checks test only syntax
 * and sign and compute no value.
 */
#include "html/srcset.h"

#include <string>

namespace vlmk::html {
namespace {

bool isWhitespace(char c) { return c == '\t' || c == '\n' || c == '\f' || c == '\r' || c == ' '; }
bool isDigit(char c) { return c >= '0' && c <= '9'; }

// A valid non-negative integer: digits only. Sets `zero` when its value is 0.
bool isNonNegativeInteger(std::string_view text, bool& zero) {
    if (text.empty()) return false;
    zero = true;
    for (char c : text) {
        if (!isDigit(c)) return false;
        if (c != '0') zero = false;
    }
    return true;
}

// A valid floating-point number: "-"? digits? ("." digits)? (e|E (+|-)? digits)?,
// with digits before or after the point. Sets `negative` for a value below 0.
bool isFloatingPointNumber(std::string_view text, bool& negative) {
    std::size_t i = 0;
    bool minus = false;
    if (i < text.size() && text[i] == '-') {
        minus = true;
        ++i;
    }
    bool nonZero = false;
    const std::size_t integerStart = i;
    for (; i < text.size() && isDigit(text[i]); ++i) nonZero |= text[i] != '0';
    bool digits = i > integerStart;
    if (i < text.size() && text[i] == '.') {
        ++i;
        const std::size_t fractionStart = i;
        for (; i < text.size() && isDigit(text[i]); ++i) nonZero |= text[i] != '0';
        // A point must have digits after it: "1." fails, while ".5" passes.
        if (i == fractionStart) return false;
        digits = true;
    }
    if (!digits) return false;
    if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
        ++i;
        if (i < text.size() && (text[i] == '-' || text[i] == '+')) ++i;
        const std::size_t exponentStart = i;
        while (i < text.size() && isDigit(text[i])) ++i;
        if (i == exponentStart) return false;
    }
    negative = minus && nonZero;
    return i == text.size();
}

// Each descriptor is non-empty because ParseSrcset pushes only non-empty ones, so back() is safe.
// The last byte picks the kind and the bytes before it are the number. An empty list passes.
// Examples: "100w 50h" passes, "50h" alone fails and "100w 2x" fails.
bool descriptorsValid(const std::vector<std::string>& descriptors) {
    bool width = false;
    bool density = false;
    bool height = false;
    for (const std::string& descriptor : descriptors) {
        const char last = descriptor.back();
        const std::string_view number(descriptor.data(), descriptor.size() - 1);
        bool zero = false;
        bool negative = false;
        if (last == 'w') {
            if (width || density || !isNonNegativeInteger(number, zero) || zero) return false;
            width = true;
        } else if (last == 'x') {
            if (width || density || height || !isFloatingPointNumber(number, negative) ||
                negative) {
                return false;
            }
            density = true;
        } else if (last == 'h') {
            if (height || density || !isNonNegativeInteger(number, zero) || zero) return false;
            height = true;
        } else {
            return false;
        }
    }
    return !height || width;
}

}  // namespace

void ParseSrcset(std::string_view value, std::vector<SrcsetCandidate>& candidates) {
    candidates.clear();
    std::vector<std::string> descriptors;
    std::size_t i = 0;
    while (true) {
        while (i < value.size() && (isWhitespace(value[i]) || value[i] == ',')) ++i;
        if (i >= value.size()) return;
        const std::size_t urlStart = i;
        while (i < value.size() && !isWhitespace(value[i])) ++i;
        std::string_view url = value.substr(urlStart, i - urlStart);
        descriptors.clear();
        // A URL ending in commas ends its candidate with no descriptors. The commas are dropped,
        // but the offset stays urlStart. Commas inside the URL stay in it, so "a.png,b.png" is one
        // candidate.
        if (url.back() == ',') {
            while (!url.empty() && url.back() == ',') url.remove_suffix(1);
        } else {
            while (i < value.size() && isWhitespace(value[i])) ++i;
            std::string current;
            // InParens keeps white space and commas inside the descriptor, so "(a, b)" is not
            // split.
            enum { InDescriptor, InParens, AfterDescriptor } state = InDescriptor;
            for (;; ++i) {
                if (i >= value.size()) {
                    if (!current.empty()) descriptors.push_back(current);
                    break;
                }
                const char c = value[i];
                if (state == InDescriptor) {
                    if (isWhitespace(c)) {
                        if (!current.empty()) descriptors.push_back(current);
                        current.clear();
                        state = AfterDescriptor;
                    } else if (c == ',') {
                        ++i;
                        if (!current.empty()) descriptors.push_back(current);
                        break;
                    } else {
                        current.push_back(c);
                        if (c == '(') state = InParens;
                    }
                } else if (state == InParens) {
                    current.push_back(c);
                    if (c == ')') state = InDescriptor;
                } else if (!isWhitespace(c)) {
                    state = InDescriptor;
                    // Stepping back lets the loop's ++i read this byte again in InDescriptor,
                    // where a comma ends the candidate.
                    --i;
                }
            }
        }
        // Example: "a.png 1x, b.png 2x" yields "a.png" at offset 0 and "b.png" at offset 10.
        if (descriptorsValid(descriptors)) candidates.push_back({url, urlStart});
    }
}

}  // namespace vlmk::html
