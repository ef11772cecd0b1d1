// The text rules of the adding commands: counting characters for the
// limits, the bad-name test of the folder walk, and path clean-up.
//
// Names and paths are byte strings, UTF-8 where they are valid. A
// "character" is one Unicode code point of valid UTF-8; each byte of an
// invalid sequence counts as one character of its own.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "engine/characters.h"

namespace vlmk {

// The code page HasBadChars reads a name in.
enum class CodePage {
    Utf8,         // this platform's: a character's code is its code point
    Windows1252,  // the 8-bit page of the original rule
};

// True as soon as one character of `name` has a code from 127 to 159, below
// 32, or equal to 63 ("?"); a character with no code in `page` (and every
// byte of invalid UTF-8) counts as 63. An empty name gives false.
bool HasBadChars(std::string_view name, CodePage page = CodePage::Utf8);

// Path clean-up on the separator `separator`, one pass from left to right:
// every pair of separators becomes one, without rescanning what was just
// replaced (three become two, four become two). A path that begins with the
// separator loses its whole leading run, which is then put back as two
// backslashes for '\\' (a network-share prefix) and as one "/" for '/'
// (this platform has no such prefix). A path of separators only gives that
// prefix; an empty path gives an empty result.
std::string CleanPath(std::string_view path, char separator = '/');

}  // namespace vlmk
