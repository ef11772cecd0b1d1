// The text of the settings file: INI as Qt's settings class writes it,
// read and edited as plain text, so no stored value is ever decoded into a
// typed value (a damaged typed value can ask for gigabytes before anyone
// sees it).
//
// What is kept of that format:
// - lines end at an unquoted, unescaped line break; "[name]" starts a
//   section ("General" is the top level); a line starting with ";" is a
//   comment, and an unquoted ";" ends a line; a UTF-8 byte order mark at the
//   start is skipped;
// - keys and section names escape "/" as "\" and other characters as %XX or
//   %UXXXX; a key is found in the lines of its own section only;
// - values: quotes group text (and keep its blanks), backslash escapes as in
//   C (\x and octal give UTF-16 code units; a lone surrogate reads as "?"),
//   unquoted blanks at either end
//   are dropped, and unquoted commas make a list (read back joined by ", ");
//   a value starting with "@" is "@@..." for that text without the first
//   "@", "@String(...)" or "@ByteArray(...)" for the text inside; the other
//   typed values ("@Invalid()", "@Variant(...)", "@Rect(...)" and the like)
//   hold no text and read as missing.
// A file with a line that is neither a section, a comment nor "key=value",
// or a section line without "]", cannot be parsed and holds nothing.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace vlmk::ini {

// True when `file` can be parsed (see above).
bool isParsable(std::string_view file);

// The text stored for `key` of `section` (a non-empty section name) in
// `file`, as UTF-8 (malformed UTF-8 becomes U+FFFD); the last line wins when
// the key is there twice. nullopt when the file cannot be parsed, does not
// hold the key, or holds a typed value that is no text.
std::optional<std::string> findValue(std::string_view file, std::string_view section,
                                     std::string_view key);

// `file` with `key` of `section` set to `value` (UTF-8; malformed sequences
// are stored as U+FFFD), every other byte of it as it was: the key's last
// line gets the new value, or a line is added at the end of the section's
// last part, or the section is added at the end. A file that cannot be
// parsed is replaced by the section alone. findValue of the result gives
// `value` back, and every other key keeps its value.
std::string withValue(std::string_view file, std::string_view section, std::string_view key,
                      std::string_view value);

}  // namespace vlmk::ini
