/*
 * Watches a document's blocks for the first <base> tag that has an href. block runs a state
 * machine kept in matched_: it finds "<", matches "base" in any case, requires white space or "/"
 * after it, then copies the tag's bytes into tag_ up to the ">" that closes it outside quotes.
 * endTag then parses tag_ with FindHrefAttribute. All state survives between blocks, so a tag may
 * straddle them; once found_ is set, later bytes are ignored.
 */
#include "engine/base_href.h"

#include <cstring>

#include "engine/text.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace vlmk {
namespace {

constexpr std::size_t kMaxTag = 64u << 10;

// The first "<" followed by "b" or "B" in [p, end), or the last byte when
// it is a "<" (its next byte is in the next block), or end.
const char* findOpening(const char* p, const char* end) {
#if defined(__SSE2__)
    // 16 positions at a time: "<" here and "b" (either case) after it.
    const __m128i angle = _mm_set1_epi8('<');
    const __m128i b = _mm_set1_epi8('b');
    const __m128i caseBit = _mm_set1_epi8(0x20);
    // Seventeen bytes are needed because the second load reads p+1 through p+16; ORing in 0x20
    // turns "B" into "b", and the lowest mask bit marks the first match.
    while (end - p >= 17) {
        __m128i here = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
        __m128i next = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 1));
        unsigned mask = static_cast<unsigned>(_mm_movemask_epi8(_mm_and_si128(
            _mm_cmpeq_epi8(here, angle), _mm_cmpeq_epi8(_mm_or_si128(next, caseBit), b))));
        if (mask) return p + __builtin_ctz(mask);
        p += 16;
    }
#endif
    for (; p < end; ++p) {
        // A "<" as the last byte is returned, so the match can continue with the next block's
        // first byte.
        if (*p == '<' && (p + 1 == end || (p[1] | 0x20) == 'b')) return p;
    }
    return end;
}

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
                // An unclosed quote runs to the end of the text; setting i to end + 1 then leaves
                // the loop.
                if (end == std::string_view::npos) end = n;
                value = text.substr(i, end - i);
                i = end + 1;
            } else {
                std::size_t start = i;
                while (i < n && !isSpace(text[i])) ++i;
                value = text.substr(start, i - start);
            }
        }
        // Attributes are checked in order and the first href returns, so a later duplicate never
        // counts.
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
    // A tag that grew past kMaxTag is passed over, but scanning goes on for a later <base>.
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
            p = findOpening(p, end);
            if (p == end) return;
            // findOpening stopped at a "<", so the next byte is compared with kOpening[1], "b".
            matched_ = 1;
            ++p;
        } else if (matched_ < 5) {
            char c = *p++;
            if (lower(c) == kOpening[matched_]) {
                ++matched_;
            } else {
                // A "<" that breaks a match may open a new one: in "<b<base " the second "<"
                // starts again at 1.
                matched_ = c == '<' ? 1 : 0;
            }
        } else if (matched_ == 5) {
            char c = *p++;
            // Requiring a separator keeps "<basement" or "<base>" from opening a tag.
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
            // Past 64 KiB the kept bytes are dropped, and later bytes of the same tag are not kept
            // either.
            if (tag_.size() + length > kMaxTag) {
                tooLong_ = true;
                tag_.clear();
            }
            if (!tooLong_) tag_.append(start, length);
            // Without a ">" in this block the tag goes on in the next one.
            if (p < end) {
                ++p;  // the ">"
                endTag();
            }
        }
    }
}

}  // namespace vlmk
