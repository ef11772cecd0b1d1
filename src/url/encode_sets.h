// The percent-encode sets of the URL parser, as bits of one table.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace vlmk::url::detail {

enum EncodeSet : std::uint8_t {
    kC0ControlSet = 1,  // C0 controls and every byte above "~"
    kFragmentSet = 2,
    kQuerySet = 4,
    kPathSet = 8,
    kUserinfoSet = 16,
};

inline constexpr auto kEncodeSets = [] {
    std::array<std::uint8_t, 256> sets{};
    auto add = [&](std::uint8_t set, std::string_view characters) {
        for (unsigned char c : characters) sets[c] |= set;
    };
    for (int byte = 0; byte < 256; ++byte) {
        if (byte < 0x20 || byte > 0x7E) {
            sets[byte] = kC0ControlSet | kFragmentSet | kQuerySet | kPathSet | kUserinfoSet;
        }
    }
    add(kFragmentSet, " \"<>`");
    // "'": the browser encodes it in the query of every address, where the
    // Standard does so for special ones only.
    add(kQuerySet, " \"#<>'");
    // "|": the browser's addition to the Standard's set.
    add(kPathSet, " \"#<>?^`{}|");
    // "'": the browser's addition to the Standard's set.
    add(kUserinfoSet, " \"#<>?^`{}|/:;=@[\\]'");
    return sets;
}();

inline bool inSet(unsigned char byte, EncodeSet set) { return (kEncodeSets[byte] & set) != 0; }

inline void appendPercentEncoded(std::string& out, unsigned char byte) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    const char encoded[3] = {'%', kHex[byte >> 4], kHex[byte & 15]};
    out.append(encoded, 3);
}

// The offset of the first byte of `text` from `from` on that is in `set`,
// or its size. The fragment and query sets, which hold every byte up to
// the space and from DEL on and a few others, are searched 16 bytes at a
// time where the machine can.
inline std::size_t findInSet(std::string_view text, std::size_t from, EncodeSet set) {
    std::size_t i = from;
#if defined(__SSE2__)
    if (set == kFragmentSet || set == kQuerySet) {
        const auto equal = [](__m128i v, char c) { return _mm_cmpeq_epi8(v, _mm_set1_epi8(c)); };
        for (; i + 16 <= text.size(); i += 16) {
            const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text.data() + i));
            // As signed bytes, those below "!" are the controls, the space
            // and every byte above DEL; DEL itself; then the set's own.
            __m128i candidates = _mm_or_si128(_mm_cmplt_epi8(v, _mm_set1_epi8('!')),
                                              _mm_or_si128(equal(v, 0x7F), equal(v, '"')));
            candidates = _mm_or_si128(candidates, _mm_or_si128(equal(v, '<'), equal(v, '>')));
            candidates = _mm_or_si128(
                candidates,
                set == kFragmentSet ? equal(v, '`') : _mm_or_si128(equal(v, '#'), equal(v, '\'')));
            if (const int mask = _mm_movemask_epi8(candidates)) {
                return i + static_cast<std::size_t>(__builtin_ctz(static_cast<unsigned>(mask)));
            }
        }
    }
#endif
    while (i < text.size() && !inSet(static_cast<unsigned char>(text[i]), set)) ++i;
    return i;
}

// The offset of the first byte of `text` from `from` on that ends a run of
// a path copied as it stands: one the path set holds (which takes in "?",
// "#", tab, LF and CR), "/", "\\" or "%" (or the size). 16 bytes at a time
// where the machine can.
inline std::size_t findPathRunEnd(std::string_view text, std::size_t from) {
    std::size_t i = from;
#if defined(__SSE2__)
    const auto equal = [](__m128i v, char c) { return _mm_cmpeq_epi8(v, _mm_set1_epi8(c)); };
    for (; i + 16 <= text.size(); i += 16) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text.data() + i));
        // As signed bytes, those below "!" are the controls, the space and
        // every byte above DEL.
        __m128i ends = _mm_or_si128(_mm_cmplt_epi8(v, _mm_set1_epi8('!')), equal(v, 0x7F));
        for (char c : {'"', '#', '%', '/', '<', '>', '?', '\\', '^', '`', '{', '|', '}'}) {
            ends = _mm_or_si128(ends, equal(v, c));
        }
        if (const int mask = _mm_movemask_epi8(ends)) {
            return i + static_cast<std::size_t>(__builtin_ctz(static_cast<unsigned>(mask)));
        }
    }
#endif
    for (; i < text.size(); ++i) {
        const auto byte = static_cast<unsigned char>(text[i]);
        if (inSet(byte, kPathSet) || byte == '/' || byte == '\\' || byte == '%') break;
    }
    return i;
}

// Appends `text` to `out`, each byte in `set` percent-encoded.
inline void appendEncoded(std::string& out, std::string_view text, EncodeSet set) {
    std::size_t plain = 0;
    for (std::size_t i = findInSet(text, 0, set); i < text.size();
         i = findInSet(text, i + 1, set)) {
        out.append(text.data() + plain, i - plain);
        appendPercentEncoded(out, static_cast<unsigned char>(text[i]));
        plain = i + 1;
    }
    out.append(text.data() + plain, text.size() - plain);
}

}  // namespace vlmk::url::detail
