// The byte searches of the HTML reader: 16 bytes at a time with SSE2 where
// the machine has it (every x86-64 does), a byte at a time elsewhere. Each
// returns exactly what the plain loop beside it would, for any length and
// alignment; nothing is read outside [p, end).
//
// They are inline because the tokenizer calls them once per tag and value,
// mostly over a few dozen bytes, where a library call's set-up costs more
// than the search.
#pragma once

#include <cstddef>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace vlmk::html::detail {

#if defined(__SSE2__)
inline __m128i load16(const char* p) {
    return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
}
inline unsigned equalMask(__m128i v, char c) {
    return static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(v, _mm_set1_epi8(c))));
}
#endif

// The first byte `a` in [p, end), or `end`.
inline const char* FindByte(const char* p, const char* end, char a) {
#if defined(__SSE2__)
    for (; end - p >= 16; p += 16) {
        if (const unsigned mask = equalMask(load16(p), a)) return p + __builtin_ctz(mask);
    }
    for (; p < end; ++p) {
        if (*p == a) return p;
    }
    return end;
#else
    const void* found = std::memchr(p, a, static_cast<std::size_t>(end - p));
    return found ? static_cast<const char*>(found) : end;
#endif
}

// The first byte that is `a`, `b`, `c` or `d` in [p, end), or `end`.
inline const char* FindAnyOf(const char* p, const char* end, char a, char b, char c, char d) {
#if defined(__SSE2__)
    for (; end - p >= 16; p += 16) {
        const __m128i v = load16(p);
        if (const unsigned mask =
                equalMask(v, a) | equalMask(v, b) | equalMask(v, c) | equalMask(v, d)) {
            return p + __builtin_ctz(mask);
        }
    }
#endif
    for (; p < end; ++p) {
        if (*p == a || *p == b || *p == c || *p == d) return p;
    }
    return end;
}

// The number of LF bytes in [p, end); `carriageReturn`: a CR stands there.
inline std::size_t CountLineFeeds(const char* p, const char* end, bool& carriageReturn) {
    std::size_t count = 0;
    bool cr = false;
#if defined(__SSE2__)
    const __m128i lf = _mm_set1_epi8('\n');
    const __m128i crByte = _mm_set1_epi8('\r');
    while (end - p >= 16) {
        __m128i counts = _mm_setzero_si128();
        __m128i crs = _mm_setzero_si128();
        for (int round = 0; round < 255 && end - p >= 16; ++round, p += 16) {
            const __m128i v = load16(p);
            counts = _mm_sub_epi8(counts, _mm_cmpeq_epi8(v, lf));
            crs = _mm_or_si128(crs, _mm_cmpeq_epi8(v, crByte));
        }
        const __m128i sums = _mm_sad_epu8(counts, _mm_setzero_si128());
        count += static_cast<std::size_t>(_mm_cvtsi128_si32(sums)) +
                 static_cast<std::size_t>(_mm_cvtsi128_si32(_mm_srli_si128(sums, 8)));
        cr = cr || _mm_movemask_epi8(crs) != 0;
    }
#endif
    for (; p < end; ++p) {
        count += *p == '\n' ? 1 : 0;
        cr = cr || *p == '\r';
    }
    carriageReturn = cr;
    return count;
}

// The end of a tag or attribute name at `p`: the first ASCII white space
// (tab, LF, FF, CR, space), NUL, "/", ">" or `alsoStop` in [p, end), or
// `end`. `capitals`: an ASCII capital letter comes before it.
inline const char* FindNameEnd(const char* p, const char* end, char alsoStop, bool& capitals) {
    auto isEnd = [alsoStop](char c) {
        return c == ' ' || c == '\t' || c == '\n' || c == '\f' || c == '\r' || c == '\0' ||
               c == '/' || c == '>' || c == alsoStop;
    };
    unsigned seen = 0;
#if defined(__SSE2__)
    const __m128i space = _mm_set1_epi8(' ');
    // A capital letter plus 0x3F is -128 to -103 as a signed byte.
    const __m128i capitalShift = _mm_set1_epi8(0x3F);
    const __m128i capitalLimit = _mm_set1_epi8(-102);
    while (end - p >= 16) {
        const __m128i v = load16(p);
        // Candidates: every byte up to the space (controls too, checked
        // one at a time), "/", ">" and `alsoStop`.
        unsigned mask =
            static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(_mm_min_epu8(v, space), v))) |
            equalMask(v, '/') | equalMask(v, '>') | equalMask(v, alsoStop);
        const unsigned capitalMask = static_cast<unsigned>(
            _mm_movemask_epi8(_mm_cmplt_epi8(_mm_add_epi8(v, capitalShift), capitalLimit)));
        while (mask != 0) {
            const int at = __builtin_ctz(mask);
            if (isEnd(p[at])) {
                capitals = seen != 0 || (capitalMask & ((1u << at) - 1)) != 0;
                return p + at;
            }
            mask &= mask - 1;
        }
        seen |= capitalMask;
        p += 16;
    }
#endif
    for (; p < end && !isEnd(*p); ++p) seen |= *p >= 'A' && *p <= 'Z' ? 1 : 0;
    capitals = seen != 0;
    return p;
}

// The first byte `a` in [p, end) followed (before `end`) by the ASCII letter
// `letter` (lower case) in either case, or `end`.
inline const char* FindByteBeforeLetter(const char* p, const char* end, char a, char letter) {
#if defined(__SSE2__)
    const __m128i caseBit = _mm_set1_epi8(0x20);
    for (; end - p >= 17; p += 16) {
        const unsigned mask =
            equalMask(load16(p), a) & equalMask(_mm_or_si128(load16(p + 1), caseBit), letter);
        if (mask != 0) return p + __builtin_ctz(mask);
    }
#endif
    for (; end - p >= 2; ++p) {
        if (p[0] == a && (p[1] | 0x20) == letter) return p;
    }
    return end;
}

}  // namespace vlmk::html::detail
