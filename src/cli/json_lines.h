// The objects of --json, one a line (JSON Lines). A row under the browser
// rules, and one under the window's:
//
//     {"document":"/srv/a.html","kind":"href","tag":"a","value":"b.htm",
//      "link":"file:///srv/b.htm","line":12}
//     {"document":"http://server/","kind":"href","value":"a.htm","link":"http://server/a.htm"}
//     {"document":"/srv/b.html","status":"unreadable","reason":"local","error":"File not found"}
//     {"document":"http://server/c.htm","status":"not-found","reason":"http-status",
//      "http_status":404,"error":"URL not found (HTTP 404)"}
//
// A document of a WARC file is named by its address, and its objects add
// where it came from: ...,"line":3,"warc":{"file":"/srv/crawl.warc.gz",
// "offset":5120},"date":"2024-05-01T12:00:00Z"}.
//
// Strings are turned into valid UTF-8 by the text rule of the documents
// (text.h) and escaped by the JSON library: quotes, backslashes and control
// characters. Printable ASCII without quotes or backslashes, which needs
// neither, is copied as it is.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "engine/run_host.h"
#include "engine/scanner.h"
#include "html/links.h"
#include "platform/download.h"

namespace vlmk {

// `text` as a JSON string, quotes included.
std::string JsonString(std::string_view text);

// Appends the object of one row, without its line end; `document` is
// already a JSON string (JsonString).
void AppendJsonRow(std::string& out, std::string_view document, RowKind kind,
                   std::string_view value, std::string_view link);

// Appends the object of one link under the browser rules, without its line
// end: `link.kind` is the attribute's name, `url` its URL (nothing: null).
// A link without a tag is a document's own address ("document"), whose tag
// and line are null.
void AppendJsonLink(std::string& out, std::string_view document, const html::Link& link,
                    std::optional<std::string_view> url);

// Appends what the object of a WARC's document adds (without a leading
// object): ,"warc":{"file":FILE,"offset":OFFSET},"date":DATE; `file` is
// already a JSON string.
void AppendJsonArchived(std::string& out, std::string_view file, std::uint64_t offset,
                        std::string_view date);

// Appends the object of a WARC's damage, without its line end:
// {"document":FILE,"status":"unreadable","reason":"warc",
//  "warc":{"file":FILE,"offset":OFFSET},"error":DESCRIPTION}; `file` is
// already a JSON string.
void AppendJsonWarcDamage(std::string& out, std::string_view file, std::uint64_t offset,
                          std::string_view description);

// The stable code of a failure in JSON: "http-status", "refused",
// "timeout", "tls", "dns", "too-large", "redirects", "protocol" or "local".
// An entry that was not found failed for its download's reason (one without
// a known reason counts as "protocol"); an unreadable one for a reason of
// this machine, "local".
std::string_view JsonReason(EntryOutcome outcome, const DownloadFailure& why);

// Appends the object of an entry that could not be read (not found, or
// unreadable), without its line end; `why` is its download's failure.
void AppendJsonFailure(std::string& out, std::string_view document, EntryOutcome outcome,
                       std::string_view description, const DownloadFailure& why = {});

}  // namespace vlmk
