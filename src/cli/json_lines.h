// The objects of --json, one a line (JSON Lines):
//
//     {"document":"http://server/","kind":"href","value":"a.htm","link":"http://server/a.htm"}
//     {"document":"/srv/b.html","status":"unreadable","error":"File not found"}
//
// Strings are turned into valid UTF-8 by the text rule of the documents
// (text.h) and escaped by the JSON library: quotes, backslashes and control
// characters. Printable ASCII without quotes or backslashes, which needs
// neither, is copied as it is.
#pragma once

#include <string>
#include <string_view>

#include "engine/host.h"
#include "engine/scanner.h"

namespace vlmk {

// `text` as a JSON string, quotes included.
std::string JsonString(std::string_view text);

// Appends the object of one row, without its line end; `document` is
// already a JSON string (JsonString).
void AppendJsonRow(std::string& out, std::string_view document, RowKind kind,
                   std::string_view value, std::string_view link);

// Appends the object of an entry that could not be read (not found, or
// unreadable), without its line end.
void AppendJsonFailure(std::string& out, std::string_view document, EntryOutcome outcome,
                       std::string_view description);

}  // namespace vlmk
