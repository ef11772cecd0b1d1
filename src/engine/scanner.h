// The attribute scanner and link resolution.
//
// The scanner knows nothing of HTML: it finds `href=` or `src=` (letters in
// any case) followed by a double quote or an apostrophe, anywhere in the
// bytes, and takes what follows up to the next double quote or apostrophe as
// the value. Matches may overlap, and a match inside another match's value is
// found too. Each value then becomes one row by four fixed text rules
// (`ResolveLink`).
//
// All offsets are 0-based byte offsets into the document.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace vlmk {

enum class LinkPattern { Href, Src };

// Receives result rows in order. A row view is valid only during the call.
class RowSink {
public:
    virtual ~RowSink() = default;
    virtual void append(std::string_view row) = 0;
};

// The addresses of the document being scanned: empty for a local document.
struct DocumentAddresses {
    std::string documentAddress;
    std::string baseAddress;
};

// Sets `documentAddress` and `baseAddress` from a web entry. When the
// normalised address holds no "/", `baseAddress` keeps its previous value and
// the function returns false; otherwise it returns true.
bool NormalizeAddress(std::string_view entry, DocumentAddresses& addresses);

// Appends to `valueStarts` the offset of the first value byte of every match
// of `pattern` whose "=" stands at an offset in [from, to), in increasing
// order. A match whose opening quote is the document's last byte is reported
// with an offset equal to the document's size. Requires from <= to <= size.
void FindMatches(std::string_view document, LinkPattern pattern, size_t from, size_t to,
                 std::vector<std::uint32_t>& valueStarts);

// The offset just past the value whose first byte is at `start` (start <
// size): the first double quote or apostrophe after `start`, or the size
// when none follows before the end of the document.
size_t ReadQuotedValue(std::string_view document, size_t start);

// The row text of a value (already turned into text) against a base address:
// one leading "/" removed; joined as base + "/" + value unless it begins with
// "http" in any case; "/" appended unless it ends with one; then every
// ".htm/" replaced by ".htm", then every ".html/" by ".html". `row` is
// overwritten.
void ResolveLink(std::string_view value, std::string_view base, std::string& row);

// Working space of `AddLink`, kept between calls so rows cost no allocation.
struct LinkScratch {
    std::string value;
    std::string row;
};

// Reads the value at `start`, resolves it and appends its row to `sink`.
// Nothing is appended when `start` is at the end of the document, since a
// value always has a first byte.
void AddLink(std::string_view document, size_t start, std::string_view base, RowSink& sink,
             LinkScratch& scratch);

// Every row of one pass over `document`, in document order; for tests, the
// fuzzer and documents scanned ahead of their turn.
void ScanPass(std::string_view document, LinkPattern pattern, std::string_view base, RowSink& sink);

}  // namespace vlmk
