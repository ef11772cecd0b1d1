#include "html/document_links.h"

#include "html/decoder.h"
#include "html/encoding.h"

namespace vlmk::html {
namespace {

// Bytes of one text kept to find a "<base" that the next text completes.
constexpr std::size_t kTailLength = 4;

}  // namespace

struct DocumentLinks::Encoding {
    std::optional<EncodingDetector> detector;
    std::optional<Decoder> decoder;
};

DocumentLinks::DocumentLinks(ResolvedLinkSink& sink, const std::vector<std::string>& attributes)
    : sink_(sink), reader_(*this, attributes), encoding_(std::make_unique<Encoding>()) {}

DocumentLinks::~DocumentLinks() = default;

void DocumentLinks::keepLines(bool keep) { reader_.keepLines(keep); }

void DocumentLinks::begin(std::string_view address, std::string_view contentType) {
    startOver(address);
    encoding_->decoder.reset();
    encoding_->detector.emplace(contentType);
    phase_ = Phase::Holding;
}

// Forgets the document read before: what begin() and beginPart() share.
void DocumentLinks::startOver(std::string_view address) {
    address_.assign(address);
    encoding_->detector.reset();
    reader_.reset();
    baseFinder_.reset();
    raw_.clear();
    text_.clear();
    tail_.clear();
    baseSought_ = baseMissed_ = restartPending_ = false;
    partBase_.reset();
}

bool DocumentLinks::feed(std::string_view block) {
    restartPending_ = false;
    if (encoding_->decoder) {
        decode(block);
    } else if (!encoding_->detector->feed(block)) {
        raw_.append(block);
    } else if (raw_.empty()) {
        startDecoding(block, false);
    } else {
        raw_.append(block);
        startDecoding(raw_, false);
    }
    return !restartPending_;
}

bool DocumentLinks::finish() {
    restartPending_ = false;
    if (!encoding_->decoder) {
        encoding_->detector->finish();
        startDecoding(raw_, true);
    }
    decoded_.clear();
    encoding_->decoder->finish(decoded_);
    decoded(decoded_);
    if (restartPending_) return false;
    switch (phase_) {
        case Phase::Holding:
            startStreaming();
            break;
        case Phase::Streaming:
            break;
        case Phase::Looking:
        case Phase::Rereading:
            // The end, and no base beyond what was found: read again for the
            // links.
            baseMissed_ = false;
            restart();
            return false;
    }
    reader_.finish();
    return true;
}

// Decodes `bytes`, the document's first (the raw bytes held, or the block
// that decided the encoding).
void DocumentLinks::startDecoding(std::string_view bytes, bool complete) {
    const DetectedEncoding& detected = encoding_->detector->result();
    encoding_->decoder.emplace(detected);
    // A whole document guessed to be UTF-8 is valid UTF-8: its text is its
    // bytes, held as they are.
    if (complete && detected.source == EncodingSource::Guess &&
        detected.encoding == html::Encoding::Utf8 && phase_ == Phase::Holding && text_.empty() &&
        bytes.data() == raw_.data()) {
        text_.swap(raw_);
        raw_.clear();
        held(0);
        return;
    }
    decode(bytes);
    raw_.clear();
}

void DocumentLinks::decode(std::string_view bytes) {
    if (phase_ == Phase::Looking && !baseSought_ && !restartPending_ &&
        encoding_->decoder->asciiCompatible()) {
        // Only "<base" is looked for, and it is in the bytes.
        lookForBase(bytes, false, 0);
        if (baseMissed_) restart();
        return;
    }
    if (phase_ == Phase::Streaming && !restartPending_) {
        // Bytes whose text is themselves go to the reader as they are.
        const std::size_t own = encoding_->decoder->ownTextLength(bytes);
        reader_.feed(bytes.substr(0, own));
        bytes.remove_prefix(own);
        if (bytes.empty()) return;
    }
    if (phase_ != Phase::Holding || restartPending_) {
        decoded_.clear();
        encoding_->decoder->decode(bytes, decoded_);
        decoded(decoded_);
        return;
    }
    // Held text is decoded where it is held.
    const std::size_t before = text_.size();
    encoding_->decoder->decode(bytes, text_);
    held(before);
}

void DocumentLinks::decoded(std::string_view text) {
    if (text.empty() || restartPending_) return;
    switch (phase_) {
        case Phase::Holding: {
            const std::size_t before = text_.size();
            text_.append(text);
            held(before);
            break;
        }
        case Phase::Streaming:
            reader_.feed(text);
            break;
        case Phase::Looking:
            lookForBase(text, false, 0);
            if (baseFinder_.found() || baseMissed_) restart();
            break;
        case Phase::Rereading:
            baseFinder_.feed(text);
            if (baseFinder_.found()) restart();
            break;
    }
}

// The held text has grown past `before`.
void DocumentLinks::held(std::size_t before) {
    if (text_.size() == before) return;
    lookForBase(std::string_view(text_).substr(before), true, before);
    if (baseFinder_.found()) {
        startStreaming();
    } else if (text_.size() > kHoldLimit) {
        phase_ = Phase::Looking;
        text_.clear();
        text_.shrink_to_fit();
    }
}

// Watches the text for "<base" in any case; once one is seen, the base
// finder reads every text from the document's start: the text held before
// `text` (its first `heldBefore` bytes) when `holding`, else the start is
// gone and the document must be read again.
void DocumentLinks::lookForBase(std::string_view text, bool holding, std::size_t heldBefore) {
    if (!baseSought_) {
        const std::string_view head = text.substr(0, kTailLength);
        bool seen = BaseFinder::mayHoldBase(text);
        if (!seen && !tail_.empty()) {
            std::string joint = tail_;
            joint.append(head);
            seen = BaseFinder::mayHoldBase(joint);
        }
        if (!seen) {
            if (text.size() >= kTailLength) {
                tail_.assign(text.substr(text.size() - kTailLength));
            } else {
                tail_.append(text);
                if (tail_.size() > kTailLength) tail_.erase(0, tail_.size() - kTailLength);
            }
            return;
        }
        if (!holding) {
            baseMissed_ = true;
            return;
        }
        baseSought_ = true;
        baseFinder_.feed(std::string_view(text_).substr(0, heldBefore));
    }
    baseFinder_.feed(text);
}

void DocumentLinks::startStreaming() {
    resolver_.setDocument(address_, base(), &queryEncodingFor(encoding_->decoder->encoding()));
    phase_ = Phase::Streaming;
    reader_.feed(text_);
    text_.clear();
    if (text_.capacity() > kHoldLimit * 2) text_.shrink_to_fit();
}

// Readies the next read from the document's start: for its links when the
// base is known (found, or known to be absent), else for the base.
void DocumentLinks::restart() {
    restartPending_ = true;
    encoding_->decoder->reset();
    reader_.reset();
    if (baseMissed_) {
        phase_ = Phase::Rereading;
        baseMissed_ = false;
        baseSought_ = true;
        baseFinder_.reset();
        return;
    }
    resolver_.setDocument(address_, base(), &queryEncodingFor(encoding_->decoder->encoding()));
    phase_ = Phase::Streaming;
}

bool DocumentLinks::atRest() const {
    return phase_ == Phase::Streaming && encoding_->decoder &&
           encoding_->decoder->betweenCharacters() && reader_.atRest();
}

void DocumentLinks::beginPart(const DocumentLinks& whole) {
    startOver(whole.address_);
    encoding_->decoder.emplace(*whole.encoding_->decoder);
    encoding_->decoder->startMidway();
    if (const std::string* base = whole.base()) partBase_ = *base;
    resolver_.setDocument(address_, base(), &queryEncodingFor(encoding_->decoder->encoding()));
    phase_ = Phase::Streaming;
}

const std::string* DocumentLinks::base() const {
    if (partBase_) return &*partBase_;
    return baseFinder_.found() ? &baseFinder_.href() : nullptr;
}

void DocumentLinks::link(const Link& link) { sink_.link(link, resolver_.resolve(link)); }

namespace {

struct Collector : ResolvedLinkSink {
    std::vector<ResolvedLink> links;
    void link(const Link& link, std::optional<std::string_view> url) override {
        links.push_back({std::string(link.kind), std::string(link.tag), std::string(link.value),
                         url ? std::optional<std::string>(*url) : std::nullopt, link.line});
    }
};

}  // namespace

std::vector<ResolvedLink> CollectDocumentLinks(std::string_view document, std::string_view address,
                                               std::string_view contentType,
                                               const std::vector<std::string>& attributes) {
    Collector collector;
    DocumentLinks links(collector, attributes);
    links.begin(address, contentType);
    for (;;) {
        if (links.feed(document) && links.finish()) break;
    }
    return std::move(collector.links);
}

}  // namespace vlmk::html
