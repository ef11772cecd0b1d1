#include "engine/base_href.h"

#include <cstring>

#include "engine/text.h"

namespace vlmk {
namespace {

constexpr std::size_t kMaxTag = 64u << 10;

bool isSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f'; }
char lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c | 0x20) : c; }

}  // namespace

bool FindHrefAttribute(std::string_view text, std::string& href) {
    std::size_t i = 0;
    const std::size_t n = text.size();
    while (i < n) {
        while (i < n && (isSpace(text[i]) || text[i] == '/')) ++i;
        if (i >= n) break;
        // A name runs to white space, "/", ">" or "=" (an "=" first is part of it).
        std::size_t nameStart = i++;
        while (i < n && !isSpace(text[i]) && text[i] != '/' && text[i] != '=') ++i;
        std::string_view name = text.substr(nameStart, i - nameStart);
        while (i < n && isSpace(text[i])) ++i;
        std::string_view value;
        bool hasValue = false;
        if (i < n && text[i] == '=') {
            ++i;
            while (i < n && isSpace(text[i])) ++i;
            hasValue = true;
            if (i < n && (text[i] == '"' || text[i] == '\'')) {
                const char quote = text[i++];
                std::size_t end = text.find(quote, i);
                if (end == std::string_view::npos) end = n;
                value = text.substr(i, end - i);
                i = end + 1;
            } else {
                std::size_t start = i;
                while (i < n && !isSpace(text[i])) ++i;
                value = text.substr(start, i - start);
            }
        }
        if (name.size() == 4 && lower(name[0]) == 'h' && lower(name[1]) == 'r' &&
            lower(name[2]) == 'e' && lower(name[3]) == 'f') {
            // An href without a value is an empty one.
            href.clear();
            if (hasValue) appendDocumentText(href, value);
            return true;
        }
    }
    return false;
}

void BaseHrefFinder::reset() {
    found_ = false;
    value_.clear();
    matched_ = 0;
    quote_ = 0;
    afterEquals_ = false;
    tooLong_ = false;
    tag_.clear();
}

void BaseHrefFinder::endTag() {
    if (!tooLong_ && FindHrefAttribute(tag_, value_)) found_ = true;
    tag_.clear();
    tooLong_ = false;
    matched_ = 0;
    quote_ = 0;
    afterEquals_ = false;
}

void BaseHrefFinder::block(std::string_view bytes) {
    static constexpr char kOpening[] = "<base";
    const char* p = bytes.data();
    const char* end = p + bytes.size();
    while (p < end && !found_) {
        if (matched_ == 0) {
            p = static_cast<const char*>(std::memchr(p, '<', static_cast<std::size_t>(end - p)));
            if (p == nullptr) return;
            matched_ = 1;
            ++p;
        } else if (matched_ < 5) {
            char c = *p++;
            if (lower(c) == kOpening[matched_]) {
                ++matched_;
            } else {
                matched_ = c == '<' ? 1 : 0;
            }
        } else if (matched_ == 5) {
            char c = *p++;
            if (isSpace(c) || c == '/') {
                matched_ = 6;
            } else {
                matched_ = c == '<' ? 1 : 0;  // "<base>" has no href
            }
        } else {
            // Inside the tag: up to ">" outside a quoted value.
            const char* start = p;
            for (; p < end; ++p) {
                char c = *p;
                if (quote_ != 0) {
                    if (c == quote_) quote_ = 0;
                } else if (c == '>') {
                    break;
                } else if (afterEquals_ && (c == '"' || c == '\'')) {
                    quote_ = c;
                    afterEquals_ = false;
                } else if (c == '=') {
                    afterEquals_ = true;
                } else if (!isSpace(c)) {
                    afterEquals_ = false;
                }
            }
            const std::size_t length = static_cast<std::size_t>(p - start);
            if (tag_.size() + length > kMaxTag) {
                tooLong_ = true;
                tag_.clear();
            }
            if (!tooLong_) tag_.append(start, length);
            if (p < end) {
                ++p;  // the ">"
                endTag();
            }
        }
    }
}

}  // namespace vlmk
