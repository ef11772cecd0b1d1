// The values of the settings file: the escaped, quoted text of a line and
// the text it stands for (see ini_settings_text.h for the rules).
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace vlmk::ini {

// The text of a value as written on its line (what follows "="), as UTF-8;
// nullopt for a typed value that holds no text.
std::optional<std::string> decodeValue(std::string_view raw);

// How `value` (UTF-8; malformed sequences become U+FFFD) is written: the
// escaped, quoted text of its line, which decodeValue reads back.
std::string escapeValue(std::string_view value);

}  // namespace vlmk::ini
