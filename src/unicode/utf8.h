// UTF-8 written and checked, for every layer that turns code points into
// bytes or asks whether bytes are valid UTF-8 (the scanner's text, the URL
// parser, the HTML reader and its decoders, the terminal's sanitiser).
#pragma once

#include <cstddef>
#include <string>

namespace vlmk {

// Appends the UTF-8 form of `c`, which is at most U+10FFFF (a surrogate
// too, as three bytes, where a decoder has kept one).
inline void AppendUtf8(std::string& out, char32_t c) {
    if (c < 0x80) {
        out.push_back(static_cast<char>(c));
    } else if (c < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (c >> 6)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else if (c < 0x10000) {
        out.push_back(static_cast<char>(0xE0 | (c >> 12)));
        out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xF0 | (c >> 18)));
        out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    }
}

// The length (1 to 4) of the valid UTF-8 character that the `size` bytes at
// `bytes` begin with (no overlong form, no surrogate, nothing past
// U+10FFFF); 0 when they begin with none; -1 when they begin with a valid
// start of one that they cut. `size` is at least 1.
inline int Utf8SequenceLength(const unsigned char* bytes, std::size_t size) {
    const unsigned char lead = bytes[0];
    if (lead < 0x80) return 1;
    int length = 0;
    unsigned char lower = 0x80;  // bounds of the second byte
    unsigned char upper = 0xBF;
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        if (lead == 0xE0) lower = 0xA0;
        if (lead == 0xED) upper = 0x9F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        if (lead == 0xF0) lower = 0x90;
        if (lead == 0xF4) upper = 0x8F;
    } else {
        return 0;
    }
    for (int i = 1; i < length; ++i) {
        if (static_cast<std::size_t>(i) >= size) return -1;
        if (bytes[i] < lower || bytes[i] > upper) return 0;
        lower = 0x80;
        upper = 0xBF;
    }
    return length;
}

}  // namespace vlmk
