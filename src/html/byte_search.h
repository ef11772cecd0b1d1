// The byte searches of the HTML reader: 16 bytes at a time with SSE2 where
// the machine has it (every x86-64 does), a byte at a time elsewhere. Each
// returns exactly what the plain loop beside it would, for any length and
// alignment; nothing is read outside [p, end) (or the range a function
// names as readable).
//
// They are inline because the tokenizer calls them once per tag and value,
// mostly over a few dozen bytes, where a library call's set-up costs more
// than the search. For the same reason the search for one of four bytes (a
// kept value's end, or what it holds to decode) looks at its first bytes
// one at a time, and a name's end is found a byte at a time: on
// python3.11-doc's pages (html_links_bench) either is faster than 16 bytes
// at once from the start. The search for one byte (the next "<", a value's
// closing quote) is not: it goes 16 bytes at a time from the start.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace vlmk::html::detail {

#if defined(__SSE2__)
inline __m128i load16(const char* p) {
    return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
}
inline __m128i equal(__m128i v, char c) { return _mm_cmpeq_epi8(v, _mm_set1_epi8(c)); }
inline unsigned maskOf(__m128i v) { return static_cast<unsigned>(_mm_movemask_epi8(v)); }
#endif

// How many bytes the short searches look at one at a time.
constexpr std::ptrdiff_t kFirstBytes = 8;

// The first byte `a` in [p, end), or `end`.
inline const char* FindByte(const char* p, const char* end, char a) {
#if defined(__SSE2__)
    for (; end - p >= 16; p += 16) {
        if (const unsigned mask = maskOf(equal(load16(p), a))) return p + __builtin_ctz(mask);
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
    for (const char* first = end - p > kFirstBytes ? p + kFirstBytes : end; p < first; ++p) {
        if (*p == a || *p == b || *p == c || *p == d) return p;
    }
    for (; end - p >= 16; p += 16) {
        const __m128i v = load16(p);
        if (const unsigned mask = maskOf(_mm_or_si128(_mm_or_si128(equal(v, a), equal(v, b)),
                                                      _mm_or_si128(equal(v, c), equal(v, d))))) {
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
// `readable` (at most `p`): where the bytes before `end` may be read from,
// which lets the last few be counted 16 at a time.
inline std::size_t CountLineFeeds(const char* p, const char* end, bool& carriageReturn,
                                  const char* readable) {
    std::size_t count = 0;
    bool cr = false;
#if defined(__SSE2__)
    const __m128i lf = _mm_set1_epi8('\n');
    const __m128i crByte = _mm_set1_epi8('\r');
    __m128i crs = _mm_setzero_si128();
    auto add = [&](__m128i counts) {
        const __m128i sums = _mm_sad_epu8(counts, _mm_setzero_si128());
        count += static_cast<std::size_t>(_mm_cvtsi128_si32(sums)) +
                 static_cast<std::size_t>(_mm_cvtsi128_si32(_mm_srli_si128(sums, 8)));
    };
    // 64 bytes a round, up to 63 rounds in byte counters (252 at most in
    // each), then summed.
    while (end - p >= 64) {
        __m128i counts = _mm_setzero_si128();
        for (int round = 0; round < 63 && end - p >= 64; ++round, p += 64) {
            for (int k = 0; k < 64; k += 16) {
                const __m128i v = load16(p + k);
                counts = _mm_sub_epi8(counts, _mm_cmpeq_epi8(v, lf));
                crs = _mm_or_si128(crs, _mm_cmpeq_epi8(v, crByte));
            }
        }
        add(counts);
    }
    __m128i counts = _mm_setzero_si128();
    for (; end - p >= 16; p += 16) {
        const __m128i v = load16(p);
        counts = _mm_sub_epi8(counts, _mm_cmpeq_epi8(v, lf));
        crs = _mm_or_si128(crs, _mm_cmpeq_epi8(v, crByte));
    }
    if (p < end && end - readable >= 16) {
        // The 16 bytes that end at `end`, those before `p` masked out.
        alignas(16) static constexpr char kLast[32] = {0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0,
                                                       0,  0,  0,  0,  0,  -1, -1, -1, -1, -1, -1,
                                                       -1, -1, -1, -1, -1, -1, -1, -1, -1, -1};
        const __m128i v = load16(end - 16);
        const __m128i ours = load16(kLast + (end - p));
        counts = _mm_sub_epi8(counts, _mm_and_si128(_mm_cmpeq_epi8(v, lf), ours));
        crs = _mm_or_si128(crs, _mm_and_si128(_mm_cmpeq_epi8(v, crByte), ours));
        p = end;
    }
    add(counts);
    cr = maskOf(crs) != 0;
#else
    (void)readable;
#endif
    for (; p < end; ++p) {
        count += *p == '\n' ? 1 : 0;
        cr = cr || *p == '\r';
    }
    carriageReturn = cr;
    return count;
}

// The end of a tag or attribute name at `p`: the first ASCII white space
// (tab, LF, FF, CR, space), NUL, "/" or ">" (or, ending an attribute's
// name, "=") in [p, end), or `end`. `capitals`: an ASCII capital letter
// comes before it.
inline const char* FindNameEnd(const char* p, const char* end, bool attribute, bool& capitals) {
    // Bit 1: the byte ends a tag name; bit 2: an attribute name; bit 4: a
    // capital letter.
    static constexpr auto kClasses = [] {
        std::array<std::uint8_t, 256> classes{};
        for (unsigned char c : {'\t', '\n', '\f', '\r', ' ', '\0', '/', '>'}) classes[c] = 1 | 2;
        classes['='] = 2;
        for (int c = 'A'; c <= 'Z'; ++c) classes[c] = 4;
        return classes;
    }();
    const unsigned stop = attribute ? 2 : 1;
    unsigned seen = 0;
    for (; p < end; ++p) {
        const unsigned c = kClasses[static_cast<unsigned char>(*p)];
        if ((c & stop) != 0) break;
        seen |= c;
    }
    capitals = (seen & 4) != 0;
    return p;
}

// The first byte `a` in [p, end) followed (before `end`) by the ASCII letter
// `letter` (lower case) in either case, or `end`.
inline const char* FindByteBeforeLetter(const char* p, const char* end, char a, char letter) {
#if defined(__SSE2__)
    const __m128i caseBit = _mm_set1_epi8(0x20);
    for (; end - p >= 17; p += 16) {
        const unsigned mask = maskOf(_mm_and_si128(
            equal(load16(p), a), equal(_mm_or_si128(load16(p + 1), caseBit), letter)));
        if (mask != 0) return p + __builtin_ctz(mask);
    }
#endif
    for (; end - p >= 2; ++p) {
        if (p[0] == a && (p[1] | 0x20) == letter) return p;
    }
    return end;
}

}  // namespace vlmk::html::detail
