/*
 * Turns document bytes into UTF-8 text. appendDocumentText copies each valid UTF-8 sequence
 * unchanged and appends any other single byte as the UTF-8 of its windows-1252 character.
 * validSequenceLength decides where each valid sequence ends. allAscii gives a fast path that
 * copies all-ASCII input whole or, in takeDocumentText, moves it without copying.
 */
#include "engine/text.h"

#include <cstdint>
#include <cstring>

#include "unicode/utf8.h"

namespace vlmk {
namespace {

// Indexed by byte minus 0x80, for bytes 0x80 to 0x9F only; every other byte stands for the code
// point of its own value.
constexpr char16_t kHighHalf[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,
};

// Length of the valid UTF-8 sequence at the start of `s`, or 0 when the first
// byte does not begin one (overlong forms, surrogates and code points past
// U+10FFFF are not valid).
size_t validSequenceLength(const unsigned char* s, size_t n) {
    unsigned char b0 = s[0];
    // Bounds-checked, so a sequence cut short by the end of the bytes gives 0.
    auto cont = [&](size_t i) { return i < n && (s[i] & 0xC0) == 0x80; };
    if (b0 < 0x80) return 1;
    if (b0 >= 0xC2 && b0 <= 0xDF) return cont(1) ? 2 : 0;
    if (b0 >= 0xE0 && b0 <= 0xEF) {
        if (!cont(1) || !cont(2)) return 0;
        // Rejects overlong three-byte forms below U+0800; the next line rejects the surrogates
        // U+D800 to U+DFFF.
        if (b0 == 0xE0 && s[1] < 0xA0) return 0;
        if (b0 == 0xED && s[1] > 0x9F) return 0;
        return 3;
    }
    if (b0 >= 0xF0 && b0 <= 0xF4) {
        if (!cont(1) || !cont(2) || !cont(3)) return 0;
        // Rejects overlong four-byte forms; the next line rejects code points above U+10FFFF.
        if (b0 == 0xF0 && s[1] < 0x90) return 0;
        if (b0 == 0xF4 && s[1] > 0x8F) return 0;
        return 4;
    }
    // Lone continuation bytes, C0, C1 and F5 to FF start no sequence.
    return 0;
}

bool allAscii(const unsigned char* s, size_t n) {
    size_t i = 0;
    for (; i + 8 <= n; i += 8) {
        std::uint64_t word;
        std::memcpy(&word, s + i, 8);
        if (word & 0x8080808080808080ull) return false;
    }
    for (; i < n; ++i) {
        if (s[i] & 0x80) return false;
    }
    return true;
}

}  // namespace

bool IsAscii(std::string_view bytes) {
    return allAscii(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size());
}

char32_t windows1252ToUnicode(unsigned char byte) {
    if (byte >= 0x80 && byte < 0xA0) return kHighHalf[byte - 0x80];
    return byte;
}

void appendDocumentText(std::string& out, std::string_view bytes) {
    const auto* s = reinterpret_cast<const unsigned char*>(bytes.data());
    size_t n = bytes.size();
    if (allAscii(s, n)) {
        out.append(bytes);
        return;
    }
    size_t i = 0;
    while (i < n) {
        size_t len = validSequenceLength(s + i, n - i);
        if (len == 0) {
            // Example: bytes 41 93 42 give A, then the character of 0x93, then B, and decoding
            // resumes one byte on.
            AppendUtf8(out, windows1252ToUnicode(s[i]));
            ++i;
        } else {
            out.append(bytes.data() + i, len);
            i += len;
        }
    }
}

void takeDocumentText(std::string& out, std::string& bytes) {
    out.clear();
    if (allAscii(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size())) {
        out.swap(bytes);
    } else {
        appendDocumentText(out, bytes);
    }
    // After the swap this empties out's old, cleared contents; in the other branch it drops the
    // input.
    bytes.clear();
}

}  // namespace vlmk
