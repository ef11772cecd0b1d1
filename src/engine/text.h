// Turning document bytes into row text.
//
// Documents are bytes. A value's bytes become UTF-8 text: valid UTF-8 is
// copied unchanged, and every byte that is not part of a valid UTF-8 sequence
// is taken as its windows-1252 character, so no byte of a value is lost.
#pragma once

#include <string>
#include <string_view>

namespace vlmk {

// Whether every byte is ASCII, which makes the bytes their own text.
bool IsAscii(std::string_view bytes);
// Appends the text of `bytes` to `out` by the rule above.
void appendDocumentText(std::string& out, std::string_view bytes);
// `out` becomes the text of `bytes` as appendDocumentText gives it; when the
// bytes are all ASCII their memory is taken instead of copied, so a long
// value is not held twice. `bytes` is left empty.
void takeDocumentText(std::string& out, std::string& bytes);

// The windows-1252 character of one byte, as a Unicode code point. The five
// bytes that windows-1252 leaves undefined map to the C1 control of the same
// number.
char32_t windows1252ToUnicode(unsigned char byte);

}  // namespace vlmk
