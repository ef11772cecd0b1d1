/*
 * Builds the --json objects by appending text to a caller's string. appendString writes every
 * string value. It copies plain ASCII in quotes directly and sends any other text through the
 * document text rule and then the JSON library. Each Append function writes keys in a fixed order.
 * Values that are already JSON strings, such as the document or file name, are inserted without
 * being quoted again.
 */
#include "cli/json_lines.h"

#include <array>
#include <nlohmann/json.hpp>

#include "engine/text.h"

namespace vlmk {
namespace {

// True when `text` is printable ASCII without a quote or backslash: its
// JSON string is the text in quotes, and the library is not needed.
constexpr auto kPlainAscii = [] {
    // Bytes 0x20 to 0x7E are marked plain except '"' and '\\'. Control bytes, 0x7F and every byte
    // from 0x80 on take the slow path, so "a b" becomes "\"a b\"" directly while "é" does not.
    std::array<bool, 256> plain{};
    for (int byte = 0x20; byte < 0x7F; ++byte) plain[byte] = byte != '"' && byte != '\\';
    return plain;
}();

bool plainAscii(std::string_view text) {
    for (char c : text) {
        if (!kPlainAscii[static_cast<unsigned char>(c)]) return false;
    }
    return true;
}

void appendString(std::string& out, std::string_view text) {
    if (plainAscii(text)) {
        out += '"';
        out += text;
        out += '"';
        return;
    }
    std::string valid;
    // The text is first made valid UTF-8; the replace handler only guards the dump.
    appendDocumentText(valid, text);
    out += nlohmann::json(std::move(valid))
               .dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

std::string_view kindName(RowKind kind) {
    switch (kind) {
        case RowKind::Document:
            return "document";
        case RowKind::Href:
            return "href";
        case RowKind::Src:
            return "src";
    }
    // A value outside the enum's cases is written as "href".
    return "href";
}

}  // namespace

std::string JsonString(std::string_view text) {
    std::string out;
    appendString(out, text);
    return out;
}

void AppendJsonRow(std::string& out, std::string_view document, RowKind kind,
                   std::string_view value, std::string_view link) {
    out += "{\"document\":";
    out += document;
    out += ",\"kind\":\"";
    out += kindName(kind);
    out += "\",\"value\":";
    appendString(out, value);
    out += ",\"link\":";
    appendString(out, link);
    out += '}';
}

void AppendJsonLink(std::string& out, std::string_view document, const html::Link& link,
                    std::optional<std::string_view> url) {
    // An empty tag marks the document's own row, whose tag and line are both written as null.
    const bool documentRow = link.tag.empty();
    out += "{\"document\":";
    out += document;
    out += ",\"kind\":";
    appendString(out, link.kind);
    out += ",\"tag\":";
    if (documentRow) {
        out += "null";
    } else {
        appendString(out, link.tag);
    }
    out += ",\"value\":";
    appendString(out, link.value);
    out += ",\"link\":";
    if (url) {
        appendString(out, *url);
    } else {
        out += "null";
    }
    out += ",\"line\":";
    if (documentRow) {
        out += "null";
    } else {
        out += std::to_string(link.line);
    }
    out += '}';
}

void AppendJsonArchived(std::string& out, std::string_view file, std::uint64_t offset,
                        std::string_view date) {
    // The output begins with a comma and closes no object, so it must be appended inside an object
    // that is still open.
    out += ",\"warc\":{\"file\":";
    out += file;
    out += ",\"offset\":";
    out += std::to_string(offset);
    out += "},\"date\":";
    appendString(out, date);
}

void AppendJsonWarcDamage(std::string& out, std::string_view file, std::uint64_t offset,
                          std::string_view description) {
    out += "{\"document\":";
    out += file;
    // The same file string is written both as the document and as the WARC file.
    out += ",\"status\":\"unreadable\",\"reason\":\"warc\",\"warc\":{\"file\":";
    out += file;
    out += ",\"offset\":";
    out += std::to_string(offset);
    out += "},\"error\":";
    appendString(out, description);
    out += '}';
}

std::string_view JsonReason(EntryOutcome outcome, const DownloadFailure& why) {
    // Any outcome other than NotFound is "local" whatever `why` says.
    if (outcome != EntryOutcome::NotFound) return "local";
    switch (why.reason) {
        case DownloadReason::HttpStatus:
            return "http-status";
        case DownloadReason::Refused:
            return "refused";
        case DownloadReason::Timeout:
            return "timeout";
        case DownloadReason::Tls:
            return "tls";
        case DownloadReason::Dns:
            return "dns";
        case DownloadReason::TooLarge:
            return "too-large";
        case DownloadReason::Redirects:
            return "redirects";
        case DownloadReason::Local:
            return "local";
        case DownloadReason::Protocol:
        // Protocol, None and any value outside the listed cases all fall through to "protocol".
        case DownloadReason::None:
            break;
    }
    return "protocol";
}

void AppendJsonFailure(std::string& out, std::string_view document, EntryOutcome outcome,
                       std::string_view description, const DownloadFailure& why) {
    out += "{\"document\":";
    out += document;
    out += ",\"status\":";
    out += outcome == EntryOutcome::NotFound ? "\"not-found\"" : "\"unreadable\"";
    out += ",\"reason\":\"";
    out += JsonReason(outcome, why);
    out += '"';
    // http_status is written only for a not-found entry whose reason is an HTTP status, for
    // example "http_status":404.
    if (outcome == EntryOutcome::NotFound && why.reason == DownloadReason::HttpStatus) {
        out += ",\"http_status\":";
        out += std::to_string(why.httpStatus);
    }
    out += ",\"error\":";
    appendString(out, description);
    out += '}';
}

}  // namespace vlmk
