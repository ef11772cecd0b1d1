// An attribute value's text as the HTML Standard's tokenizer gives it: the
// bytes between the quotes (or of the unquoted value) with the input
// stream's line breaks normalised and its character references decoded.
#pragma once

#include <string>
#include <string_view>

namespace vlmk::html {

// Appends to `out` the text of the attribute value written as `raw` (UTF-8;
// bytes that are not valid UTF-8 are copied as they are):
//  - CR LF and a lone CR become LF; NUL becomes U+FFFD;
//  - "&name;" and the legacy names without ";" by the Standard's table, the
//    longest name that matches; a match without ";" followed by "=" or a
//    letter or digit stays as written ("?a=1&copy=2" keeps "&copy");
//  - "&#N;" and "&#xH;" (the ";" may be missing): 0, surrogates and values
//    above U+10FFFF give U+FFFD, 0x80-0x9F the windows-1252 character where
//    it has one; every other value, controls and noncharacters included,
//    the character itself. "&#" or "&#x" without a digit stays as written.
void AppendAttributeValue(std::string_view raw, std::string& out);

// The characters of the named reference `name` (with its ";" when it has
// one, without the "&"), or false when the table has no such name.
bool LookUpNamedReference(std::string_view name, char32_t& first, char32_t& second);

}  // namespace vlmk::html
