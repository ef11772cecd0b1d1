// Every link of one document under the browser rules, read in blocks: the
// encoding decided (encoding.h) and the bytes decoded (decoder.h), the first
// HTML <base href> found, then each link (links.h) resolved against the
// document's address and base.
//
// The base applies to the links before it too, so no link goes out before
// the base is known. The text of a document's start, up to kHoldLimit bytes,
// is held until its base is found or the document ends: such a document is
// read once. A longer one whose base is not in the text held is read on to
// its end, or until its base turns up, and then read again from its start;
// finish() (or feed()) says when. Memory stays within the text held and one
// block, whatever the document's size.
//
//     html::DocumentLinks links(sink, {"href", "src"});
//     links.begin(address, contentType);
//     for (bool done = false; !done;) {
//         bool again = false;
//         while (!again && more) again = !links.feed(block);
//         done = !again && links.finish();
//     }
//
// A document is read at most three times: the third read comes only when a
// long document holds "<base" past the text held without the look for a
// base having begun from the document's start.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "html/links.h"

namespace vlmk::html {

// Receives the links of a document in document order; the views are valid
// only during the call.
class ResolvedLinkSink {
public:
    virtual ~ResolvedLinkSink() = default;
    // `url`: the URL the browser follows, or nothing when the value does not
    // resolve.
    virtual void link(const Link& link, std::optional<std::string_view> url) = 0;
};

class DocumentLinks : private LinkSink {
public:
    // Bytes of a document's text held while its base is looked for.
    static constexpr std::size_t kHoldLimit = std::size_t{1} << 20;

    // `attributes`: the names (lower case) whose values are links.
    DocumentLinks(ResolvedLinkSink& sink, const std::vector<std::string>& attributes);
    ~DocumentLinks() override;
    DocumentLinks(const DocumentLinks&) = delete;
    DocumentLinks& operator=(const DocumentLinks&) = delete;

    // Links carry the line where their value starts (on by default).
    void keepLines(bool keep);

    // Starts a document: `address` is its URL (the final one after
    // redirects, or a local document's file: URL); `contentType` the value
    // of its HTTP Content-Type header, empty when there is none.
    void begin(std::string_view address, std::string_view contentType);
    // The next bytes of the document. False: stop this read, and read the
    // document again from its start.
    bool feed(std::string_view block);
    // The read has reached the document's end. False: read the document
    // again from its start; true: every link is out.
    bool finish();

    // Reading a long document in parts, each part by a reader of its own
    // (so that parts may be read at once), the links handed on in order.
    //
    // Whether the base is known and the links go out as the text comes.
    bool streaming() const { return phase_ == Phase::Streaming; }
    // Whether, streaming, the reading is at rest between tags in HTML
    // content, no character cut: the links of the rest of the document are
    // what a reader begun with beginPart() there would find.
    bool atRest() const;
    // Starts this reader on a part of the document that `whole`, streaming,
    // reads: its address, base and encoding, lines counted from 1. Its links
    // stand for `whole`'s when `whole` is at rest where the part begins and
    // this one is at rest where it ends.
    void beginPart(const DocumentLinks& whole);
    // The line the bytes given so far end on (0 without lines).
    std::uint64_t line() const { return reader_.line(); }
    // Moves on, from a point where the reading is at rest, past a part that
    // another reader read: `bytes` long, holding `lines` line breaks.
    void skip(std::uint64_t bytes, std::uint64_t lines) { reader_.skip(bytes, lines); }

private:
    enum class Phase {
        Holding,    // text held until the base is found or the document ends
        Streaming,  // the base is known: links go out as the text comes
        Looking,    // past the text held: reading on for the base only
        Rereading,  // reading again for the base, from the start
    };
    void link(const Link& link) override;
    void startDecoding(std::string_view bytes, bool complete);
    void decode(std::string_view bytes);
    void decoded(std::string_view text);
    void held(std::size_t before);
    void lookForBase(std::string_view text, bool holding, std::size_t heldBefore);
    void startOver(std::string_view address);
    void startStreaming();
    void restart();
    // The base the links resolve against, nullptr when there is none.
    const std::string* base() const;

    ResolvedLinkSink& sink_;
    LinkReader reader_;
    BaseFinder baseFinder_;
    LinkResolver resolver_;
    std::string address_;
    std::string contentType_;
    struct Encoding;
    std::unique_ptr<Encoding> encoding_;
    Phase phase_ = Phase::Holding;
    // Raw bytes held until the encoding is decided.
    std::string raw_;
    // Text held (Holding).
    std::string text_;
    // The text of one block.
    std::string decoded_;
    // The last bytes of the previous text, for a "<base" cut in two.
    std::string tail_;
    // "<base" was seen in the text, and the base finder was fed from the
    // document's start.
    bool baseSought_ = false;
    // "<base" was seen past the text held, where the finder had not begun.
    bool baseMissed_ = false;
    // The read under way is to stop: the next one starts from the
    // document's start.
    bool restartPending_ = false;
    // A part's reader: the base of the whole, when it has one.
    std::optional<std::string> partBase_;
};

// One link of a document, as DocumentLinks gives it.
struct ResolvedLink {
    std::string kind;
    std::string tag;
    std::string value;
    std::optional<std::string> url;
    std::uint64_t line = 0;

    bool operator==(const ResolvedLink&) const = default;
};

// Every link of a whole document held in memory (tests and tools).
std::vector<ResolvedLink> CollectDocumentLinks(std::string_view document, std::string_view address,
                                               std::string_view contentType,
                                               const std::vector<std::string>& attributes);

}  // namespace vlmk::html
