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
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vlmk {

namespace html {
struct Link;
}

enum class LinkPattern { Href, Src };

// What a row stands for.
enum class RowKind { Document, Href, Src };

// What the run knows of a document before its first row; the views are valid
// only during the call.
struct DocumentInfo {
    bool local = false;
    // The normalised address (the one downloaded); empty for a local document.
    std::string_view address;
    // The address the document finally came from, after redirects; empty for
    // a local document, or when the download did not say.
    std::string_view fetchedFrom;
};

// Where a document of a WARC file came from; the views are valid only
// during the call.
struct ArchivedDocument {
    // The WARC file: the entry's path, or the address it was downloaded from.
    std::string_view file;
    // The record's offset (warc::Document::offset) and WARC-Date.
    std::uint64_t offset = 0;
    std::string_view date;
    // The document's address, as the run's rules take its target URI.
    std::string_view address;
};

// Receives result rows in order. A row view is valid only during the call.
//
// A run set to keep values (ExtractionSettings::keepValues) calls
// `beginDocument` before each document's rows and gives every row through
// `appendLink`, with its kind and the value it came from (the value text
// before the link rules; the address itself for a document row). The
// defaults drop what is extra, so a sink that only wants rows overrides
// `append` alone.
class RowSink {
public:
    virtual ~RowSink() = default;
    virtual void append(std::string_view row) = 0;
    // Whether the sink takes rows as lines (appendLines) in place of an
    // append for each; by default it does not.
    virtual bool takesLines() const { return false; }
    // Rows one after the other, each followed by a line feed, as the appends
    // of each would give them. Called only when takesLines().
    virtual void appendLines(std::string_view lines) { (void)lines; }
    virtual void beginDocument(const DocumentInfo& info) { (void)info; }
    // Before each document of a WARC entry (before beginDocument, whether
    // values are kept or not): where it came from.
    virtual void beginArchived(const ArchivedDocument& document) { (void)document; }
    virtual void appendLink(RowKind kind, std::string_view value, std::string_view row) {
        (void)kind, (void)value;
        append(row);
    }
    // A link of a run under the browser rules (ExtractionSettings::rules),
    // in place of `appendLink`: its attribute, element, decoded value and
    // line, and the URL it resolves to (nothing: it does not resolve). The
    // default appends the URL alone.
    virtual void browserLink(const html::Link& link, std::optional<std::string_view> url) {
        (void)link;
        if (url) append(*url);
    }
};

// Sees each block of a document as it is read (BlockScanner::watchBlocks).
class BlockWatcher {
public:
    virtual ~BlockWatcher() = default;
    // The next bytes of the document, in order; valid only during the call.
    virtual void block(std::string_view bytes) = 0;
};

// The addresses of the document being scanned: empty for a local document.
struct DocumentAddresses {
    std::string documentAddress;
    std::string baseAddress;
};

// Sets `documentAddress` and `baseAddress` from a web entry. The entry's
// bytes are taken as document text first (engine/text.h), so the addresses,
// and every row joined to them, are UTF-8 whatever bytes a list held. When the
// normalised address holds no "/", `baseAddress` keeps its previous value and
// the function returns false; otherwise it returns true.
//
// The window's rules append "/" to an address that does not end in "htm" or
// "tml"; the browser's (`asGiven`) fetch the address as it was given, with
// "http://" before one that has no scheme.
bool NormalizeAddress(std::string_view entry, DocumentAddresses& addresses, bool asGiven = false);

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

// Every row of one pass over `document`, in document order.
void ScanPass(std::string_view document, LinkPattern pattern, std::string_view base, RowSink& sink);

// Scans a document that arrives in consecutive blocks, for one or two
// patterns at once, each with its own sink; gives the same rows as
// `ScanPass` over the whole document. Only one block is held: a document of
// any size costs a fixed amount of memory.
//
//     BlockScanner scanner(base);
//     scanner.addPass(LinkPattern::Href, sink);
//     while ((n = read(fd, scanner.space().data(), scanner.space().size())) > 0)
//         scanner.commit(n);
//     scanner.finish();
class BlockScanner {
public:
    static constexpr std::size_t kBlockSize = 256u << 10;

    explicit BlockScanner(std::string_view base);
    ~BlockScanner();
    BlockScanner(const BlockScanner&) = delete;
    BlockScanner& operator=(const BlockScanner&) = delete;
    // Adds a pattern whose rows go to `sink`; call before the first commit.
    void addPass(LinkPattern pattern, RowSink& sink);
    // Rows go to RowSink::appendLink with their values instead of `append`.
    void keepValues(bool on) { keepValues_ = on; }
    // `watcher` sees every block committed from now on (nullptr: none).
    void watchBlocks(BlockWatcher* watcher) { watcher_ = watcher; }
    // Starts over for another document against `base`, without passes,
    // watcher or values, keeping the memory it has.
    void restart(std::string_view base);

    // Where the next bytes of the document go (room for kBlockSize bytes).
    char* space() { return buffer_.get() + carry_; }
    // Scans the `size` bytes just written to space().
    void commit(std::size_t size);
    // The document has ended: a value still open runs to its end.
    void finish();

private:
    struct Pass {
        LinkPattern pattern;
        RowSink* sink;
        // A value that reached the end of the block: its bytes so far, and
        // whether its first byte is still to come.
        bool open = false;
        bool needsFirstByte = false;
        std::string openValue;
    };
    // Row text kept between rows up to this size; a longer value's memory is
    // given back once its row is out, so one huge value does not stay.
    static constexpr std::size_t kKeptCapacity = 1u << 20;
    void continueOpenValue(Pass& pass, std::string_view block);
    void addRow(Pass& pass, std::string_view valueBytes);
    void addOpenRow(Pass& pass);
    void emitRow(Pass& pass);

    std::string base_;
    std::vector<Pass> passes_;
    std::unique_ptr<char[]> buffer_;
    std::size_t carry_ = 0;  // bytes kept from the previous block
    std::vector<std::uint32_t> starts_;
    LinkScratch scratch_;
    bool keepValues_ = false;
    BlockWatcher* watcher_ = nullptr;
};

}  // namespace vlmk
