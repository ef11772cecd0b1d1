// Characters of UTF-8 text as the window's limits and layouts count them:
// one Unicode code point of valid UTF-8 is one character, and each byte of
// an invalid sequence (a stray continuation byte, an overlong form, a
// surrogate, a code point past U+10FFFF, a sequence cut short) counts as one
// character of its own.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace vlmk {

// One character of a text: its code point and its length in bytes, or -1
// and a length of 1 for a byte that does not begin a valid sequence.
struct Utf8Character {
    std::int32_t codePoint;
    std::size_t length;
};

// The character that begins at byte `at` (< text.size()) of `text`.
Utf8Character DecodeUtf8At(std::string_view text, std::size_t at);

// The number of characters of `text`.
std::size_t CharacterCount(std::string_view text);

}  // namespace vlmk
