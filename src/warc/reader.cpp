#include "warc/reader.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <optional>
#include <utility>
#include <vector>

#include "warc/body_decoder.h"
#include "warc/inflater.h"

namespace vlmk::warc {
namespace {

constexpr std::string_view kRecordLine = "WARC/1.";
constexpr std::string_view kRecordStart = "WARC/";
constexpr std::size_t kWarcHeaderLimit = std::size_t{64} * 1024;
constexpr std::size_t kHttpHeaderLimit = std::size_t{256} * 1024;
constexpr std::size_t kOutputBlock = std::size_t{256} * 1024;
// The compressed bytes of the present gzip member kept to look again for a
// member start after damage, and the output a member found by that search
// must give without damage (or start with a record) to be taken.
constexpr std::size_t kStashLimit = 1 << 20;
constexpr std::size_t kConfirmOutput = std::size_t{64} * 1024;
// How far back the records are looked for again when a record's
// Content-Length proves too long: the records it ran over within this
// distance are found.
constexpr std::size_t kLookBack = std::size_t{64} * 1024;

char lowerAscii(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

bool equalsIgnoringCase(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return lowerAscii(x) == lowerAscii(y);
           });
}

std::string_view trim(std::string_view text) {
    const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
    while (!text.empty() && blank(text.front())) text.remove_prefix(1);
    while (!text.empty() && blank(text.back())) text.remove_suffix(1);
    return text;
}

// Just past the blank line that ends a block of header lines ("\r\n\r\n"
// or "\n\n"), looking from `from`; npos when not there yet.
std::size_t headerEnd(std::string_view text, std::size_t from) {
    for (std::size_t at = text.find('\n', from); at != std::string_view::npos;
         at = text.find('\n', at + 1)) {
        if (at + 1 < text.size() && text[at + 1] == '\n') return at + 2;
        if (at + 2 < text.size() && text[at + 1] == '\r' && text[at + 2] == '\n') return at + 3;
    }
    return std::string_view::npos;
}

// The header lines after the first line of `block`: name and value, a
// folded line joined to the one before.
struct Headers {
    std::string firstLine;
    std::vector<std::pair<std::string, std::string>> fields;

    explicit Headers(std::string_view block) {
        bool first = true;
        while (!block.empty()) {
            std::size_t end = block.find('\n');
            if (end == std::string_view::npos) end = block.size();
            std::string_view line = block.substr(0, end);
            block.remove_prefix(std::min(block.size(), end + 1));
            if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
            if (first) {
                firstLine = line;
                first = false;
            } else if (!line.empty() && (line[0] == ' ' || line[0] == '\t')) {
                if (!fields.empty()) {
                    std::string& value = fields.back().second;
                    if (!value.empty()) value += ' ';
                    value += trim(line);
                }
            } else if (const std::size_t colon = line.find(':'); colon != std::string_view::npos) {
                fields.emplace_back(trim(line.substr(0, colon)), trim(line.substr(colon + 1)));
            }
        }
    }

    // The first field of that name.
    std::optional<std::string_view> get(std::string_view name) const {
        for (const auto& [key, value] : fields) {
            if (equalsIgnoringCase(key, name)) return value;
        }
        return std::nullopt;
    }
};

// The media type of a Content-Type value, lower case, without parameters.
std::string mediaType(std::string_view contentType) {
    std::string type(trim(contentType.substr(0, contentType.find(';'))));
    std::transform(type.begin(), type.end(), type.begin(), lowerAscii);
    return type;
}

bool htmlType(std::optional<std::string_view> contentType) {
    if (!contentType) return true;
    const std::string type = mediaType(*contentType);
    return type.empty() || type == "text/html" || type == "application/xhtml+xml";
}

std::optional<std::uint64_t> contentLength(std::optional<std::string_view> value) {
    if (!value || value->empty() || value->size() > 18) return std::nullopt;
    std::uint64_t length = 0;
    for (const char c : *value) {
        if (c < '0' || c > '9') return std::nullopt;
        length = length * 10 + static_cast<unsigned>(c - '0');
    }
    return length;
}

// Whether the last coding of a Transfer-Encoding list is chunked.
bool chunkedLast(std::string_view codings) {
    const std::size_t comma = codings.rfind(',');
    return equalsIgnoringCase(
        trim(comma == std::string_view::npos ? codings : codings.substr(comma + 1)), "chunked");
}

BodyDecoder::Coding contentCoding(std::optional<std::string_view> value) {
    if (!value) return BodyDecoder::Coding::None;
    const std::string_view coding = trim(*value);
    if (equalsIgnoringCase(coding, "gzip") || equalsIgnoringCase(coding, "x-gzip")) {
        return BodyDecoder::Coding::Gzip;
    }
    if (equalsIgnoringCase(coding, "deflate")) return BodyDecoder::Coding::Deflate;
    // identity, or a coding not undone here (the bytes are handed on as
    // they are)
    return BodyDecoder::Coding::None;
}

}  // namespace

Recognition recognise(std::string_view start) {
    const auto warc = [](std::string_view text) {
        if (text.size() < 8) {
            return std::string_view("WARC/1.").starts_with(text.substr(0, 7))
                       ? Recognition::NeedMore
                       : Recognition::NotWarc;
        }
        return text.starts_with("WARC/1.0") || text.starts_with("WARC/1.1") ? Recognition::Warc
                                                                            : Recognition::NotWarc;
    };
    if (start.size() < 2) {
        return start.empty() || start[0] == '\x1F' ? Recognition::NeedMore : warc(start);
    }
    if (start[0] != '\x1F' || start[1] != '\x8B') return warc(start);
    if (start.size() < 3) return Recognition::NeedMore;
    if (start[2] != '\x08') return Recognition::NotWarc;  // deflate, the only method
    Inflater inflater;
    char text[8];
    std::size_t filled = 0;
    bool ended = false;
    while (filled < sizeof text) {
        std::size_t used = 0;
        std::size_t written = 0;
        const Inflater::Status status =
            inflater.inflate(start, text + filled, sizeof text - filled, used, written);
        start.remove_prefix(used);
        filled += written;
        if (status == Inflater::Status::Damaged) return Recognition::NotWarc;
        ended = status == Inflater::Status::Ended;
        if (ended || start.empty()) break;
    }
    const Recognition found = warc(std::string_view(text, filled));
    // A member that ended before eight bytes holds no record line.
    return found == Recognition::NeedMore && ended ? Recognition::NotWarc : found;
}

class Reader::Impl {
public:
    explicit Impl(Sink& sink) : sink_(sink) {}
    void feed(std::string_view bytes);
    void finish();

private:
    // The records, read from the uncompressed bytes.
    enum class Record {
        Between,  // before a record: blank lines are passed over
        Headers,
        Block,
        Trailer,  // after the block: blank lines, then the next record or the end
        Resync    // after damage: looking for a line that starts with "WARC/1."
    };
    enum class Kind { Skip, Http, Resource };

    void records(std::string_view bytes);
    // Reads `bytes` until a look back is asked for; returns how many it took.
    std::size_t recordBytes(std::string_view bytes);
    void advance(std::string_view& bytes, std::size_t count);
    // Reads again, looking for records, the bytes since `from` (the block
    // of a record whose Content-Length proved wrong), as far as kLookBack.
    void lookBack(std::uint64_t from);
    void startRecord(std::uint64_t offset);
    void headerBytes(std::string_view& bytes);
    void recordHeaders();
    void blockBytes(std::string_view bytes);
    void httpHeaders();
    void body(std::string_view bytes);
    void resync(std::string_view& bytes);
    void completeRecord();
    // The record held until its member's end is whole; stray bytes after it
    // are told.
    void settleHeld();
    void memberStarted(std::uint64_t offset);
    void memberEnded();
    void resolveCrossing();
    void recordsEnded();
    // Damage met here: the record being read (if any) is void; reading
    // goes on at the next record found.
    void damage(std::uint64_t offsetOutsideRecords, std::string_view reason);
    std::uint64_t here() const { return gzip_ && !memberContent_ ? memberOffset_ : position_; }

    // The gzip layer.
    enum class Gzip { Between, Member, Hunting };
    void gzipInput(std::string_view in);
    std::size_t gzipConsume(std::string_view in);
    void startMember(std::uint64_t offset, bool found);
    void memberOutput(std::string_view bytes);
    void confirmMember();
    // Returns how many bytes of the input ahead to pass over before the
    // replay joins it.
    std::size_t memberFailed(std::string_view reason);
    void stash(std::string_view bytes);

    Sink& sink_;

    // Uncompressed bytes.
    Record record_ = Record::Between;
    Kind kind_ = Kind::Skip;
    std::uint64_t position_ = 0;  // of the next byte
    std::uint64_t recordOffset_ = 0;
    std::string header_;
    std::uint64_t remaining_ = 0;
    bool documentOpen_ = false;
    bool wanted_ = false;
    // The block of the record before this one ended; its end is confirmed
    // when the next record's first bytes are "WARC/". A record that started
    // a gzip member and ended whole (blank lines after its block) is held
    // too, until its member proves whole or the next record follows in it.
    bool pendingEnd_ = false;
    bool pendingWhole_ = false;
    std::uint64_t pendingOffset_ = 0;
    // Bytes that are no record after a record held in its member: told once
    // the held record is settled, unless its member proves damaged.
    bool strayHeld_ = false;
    std::uint64_t strayOffset_ = 0;
    std::uint64_t blockStart_ = 0;
    std::uint64_t pendingBlockStart_ = 0;
    // The last bytes read (between kLookBack and twice that), ending at
    // position_; and the bytes to read again after a look back.
    std::string window_;
    bool lookingBack_ = false;
    std::string lookBackBytes_;
    std::string trailer_;  // the first blank-line bytes after the block
    std::string http_;     // the HTTP headers of a response record, until read
    bool httpRead_ = false;
    Document httpDocument_;
    BodyDecoder decoder_;
    // The search for "WARC/1." at a line start.
    bool lineStart_ = false;
    std::size_t matched_ = 0;

    // Gzip members as the records see them.
    bool gzip_ = false;
    std::uint64_t memberOffset_ = 0;
    bool memberContent_ = false;        // the member gave more than blank lines
    std::uint64_t memberPosition_ = 0;  // of the member's first byte
    bool recordAtMember_ = false;
    // Damage was told since the present member began: its failure is not
    // told again while the reader still looks for a record in it.
    bool toldInMember_ = false;
    // A record that started a member went on past its end: the next
    // member's first bytes tell whether it was a record too long for it.
    bool crossing_ = false;
    std::string peek_;

    // The file's bytes.
    bool formKnown_ = false;
    std::string head_;
    Gzip gzipState_ = Gzip::Between;
    Inflater inflater_;
    std::unique_ptr<char[]> output_;
    std::uint64_t inOffset_ = 0;  // of the input's first byte
    std::uint64_t memberStart_ = 0;
    bool found_ = false;  // the member was found by a search, not yet taken
    std::string held_;    // the output of a member found, until taken
    std::string stash_;   // the member's compressed bytes, the last kStashLimit
    std::uint64_t stashOffset_ = 0;
    std::string carry_;  // a possible member start cut by the input's end
    bool replay_ = false;
    std::string replayBytes_;
};

// ---- the records

void Reader::Impl::advance(std::string_view& bytes, std::size_t count) {
    const std::string_view seen = bytes.substr(0, count);
    if (seen.size() >= kLookBack) {
        window_.assign(seen.substr(seen.size() - kLookBack));
    } else {
        window_.append(seen);
        if (window_.size() > 2 * kLookBack) window_.erase(0, window_.size() - kLookBack);
    }
    bytes.remove_prefix(count);
    position_ += count;
}

void Reader::Impl::lookBack(std::uint64_t from) {
    const std::uint64_t since = position_ - std::min<std::uint64_t>(window_.size(), kLookBack);
    // The block starts a line: a record there is found.
    lineStart_ = from >= since;
    from = std::max(from, since);
    if (from >= position_) return;
    const std::uint64_t windowStart = position_ - window_.size();
    lookBackBytes_ = window_.substr(from - windowStart);
    window_.resize(from - windowStart);
    position_ = from;
    lookingBack_ = true;
}

void Reader::Impl::records(std::string_view bytes) {
    std::string again;
    for (;;) {
        const std::size_t used = recordBytes(bytes);
        if (!lookingBack_) return;
        lookingBack_ = false;
        std::string next = std::move(lookBackBytes_);
        lookBackBytes_.clear();
        next.append(bytes.substr(used));
        again = std::move(next);
        bytes = again;
    }
}

std::size_t Reader::Impl::recordBytes(std::string_view bytes) {
    const std::size_t size = bytes.size();
    while (!bytes.empty()) {
        if (lookingBack_) return size - bytes.size();
        if (crossing_) {
            const std::size_t take = std::min(kRecordLine.size() - peek_.size(), bytes.size());
            peek_.append(bytes.substr(0, take));
            bytes.remove_prefix(take);
            if (peek_.size() == kRecordLine.size()) resolveCrossing();
            continue;
        }
        switch (record_) {
            case Record::Between:
            case Record::Trailer: {
                std::size_t blank = 0;
                while (blank < bytes.size() && (bytes[blank] == '\r' || bytes[blank] == '\n')) {
                    if (record_ == Record::Trailer && trailer_.size() < 4) {
                        trailer_.push_back(bytes[blank]);
                    }
                    ++blank;
                }
                advance(bytes, blank);
                if (bytes.empty()) break;
                if (record_ == Record::Trailer) {
                    // After the blank lines that end a record, the record
                    // is whole whatever follows; without them, only when a
                    // record follows.
                    // A record that started a gzip member is held until
                    // the member's check matches, or until a record
                    // follows in the member: corrupt data may give a
                    // record of the right length.
                    const bool whole = trailer_ == "\r\n\r\n" || trailer_.starts_with("\n\n");
                    if (whole && !(gzip_ && recordAtMember_)) {
                        completeRecord();
                    } else {
                        pendingEnd_ = true;
                        pendingWhole_ = whole;
                        pendingOffset_ = recordOffset_;
                        pendingBlockStart_ = blockStart_;
                    }
                }
                startRecord(here());
                break;
            }
            case Record::Headers:
                memberContent_ = true;
                headerBytes(bytes);
                break;
            case Record::Block: {
                memberContent_ = true;
                const auto take =
                    static_cast<std::size_t>(std::min<std::uint64_t>(remaining_, bytes.size()));
                blockBytes(bytes.substr(0, take));
                advance(bytes, take);
                remaining_ -= take;
                if (remaining_ == 0) {
                    record_ = Record::Trailer;
                    trailer_.clear();
                }
                break;
            }
            case Record::Resync:
                memberContent_ = true;
                resync(bytes);
                break;
        }
    }
    return size;
}

void Reader::Impl::startRecord(std::uint64_t offset) {
    recordOffset_ = offset;
    recordAtMember_ = gzip_ && !memberContent_;
    memberContent_ = true;
    header_.clear();
    kind_ = Kind::Skip;
    record_ = Record::Headers;
}

void Reader::Impl::headerBytes(std::string_view& bytes) {
    // The first bytes must be "WARC/": they confirm the record before, if
    // one is pending, or show bytes that are no record.
    while (header_.size() < kRecordStart.size() && !bytes.empty()) {
        if (bytes[0] != kRecordStart[header_.size()]) {
            if (pendingEnd_ && pendingWhole_) {
                // Stray bytes after a whole record in its member: the
                // record stands or falls with its member.
                strayHeld_ = true;
                strayOffset_ = recordOffset_;
                header_.clear();
                record_ = Record::Resync;
                lineStart_ = false;
                matched_ = 0;
            } else if (pendingEnd_) {
                const std::uint64_t blockStart = pendingBlockStart_;
                damage(pendingOffset_, "Content-Length does not end the record");
                lookBack(blockStart);
            } else {
                damage(recordOffset_, "no WARC record here");
            }
            return;
        }
        header_.push_back(bytes[0]);
        advance(bytes, 1);
        if (header_.size() == kRecordStart.size() && pendingEnd_) completeRecord();
    }
    if (bytes.empty()) return;
    const std::size_t old = header_.size();
    const std::size_t take = std::min(kWarcHeaderLimit - old, bytes.size());
    header_.append(bytes.substr(0, take));
    const std::size_t end = headerEnd(header_, old >= 2 ? old - 2 : 0);
    if (end == std::string::npos) {
        advance(bytes, take);
        if (header_.size() >= kWarcHeaderLimit) damage(recordOffset_, "WARC headers too long");
        return;
    }
    advance(bytes, end - old);
    header_.resize(end);
    recordHeaders();
}

void Reader::Impl::recordHeaders() {
    const Headers headers(header_);
    header_.clear();
    if (header_.capacity() > 4096) header_.shrink_to_fit();
    const std::optional<std::uint64_t> length = contentLength(headers.get("Content-Length"));
    if (!headers.firstLine.starts_with(kRecordStart) || !length) {
        damage(recordOffset_, "record without Content-Length");
        lineStart_ = true;
        return;
    }
    const std::string_view type = headers.get("WARC-Type").value_or("");
    const std::optional<std::string_view> contentType = headers.get("Content-Type");
    kind_ = Kind::Skip;
    if (equalsIgnoringCase(type, "response")) {
        if (!contentType || mediaType(*contentType) == "application/http") kind_ = Kind::Http;
    } else if (equalsIgnoringCase(type, "resource") && htmlType(contentType)) {
        kind_ = Kind::Resource;
    }
    remaining_ = *length;
    blockStart_ = position_;
    record_ = remaining_ == 0 ? Record::Trailer : Record::Block;
    trailer_.clear();
    if (kind_ == Kind::Skip) return;

    Document document;
    std::string_view uri = headers.get("WARC-Target-URI").value_or("");
    if (uri.size() >= 2 && uri.front() == '<' && uri.back() == '>') {
        uri = uri.substr(1, uri.size() - 2);
    }
    document.targetUri = uri;
    document.date = headers.get("WARC-Date").value_or("");
    document.offset = recordOffset_;
    if (kind_ == Kind::Http) {
        // Kept until the HTTP headers tell whether it is a document.
        http_.clear();
        httpRead_ = false;
        httpDocument_ = std::move(document);
        return;
    }
    document.contentType = contentType.value_or("");
    sink_.begin(document);
    documentOpen_ = true;
    wanted_ = true;
    decoder_.start(false, BodyDecoder::Coding::None);
}

void Reader::Impl::blockBytes(std::string_view bytes) {
    if (kind_ == Kind::Skip || bytes.empty()) return;
    if (kind_ == Kind::Http && !httpRead_) {
        const std::size_t old = http_.size();
        const std::size_t take = std::min(kHttpHeaderLimit - old, bytes.size());
        http_.append(bytes.substr(0, take));
        const std::size_t end = headerEnd(http_, old >= 2 ? old - 2 : 0);
        if (end == std::string::npos) {
            if (http_.size() >= kHttpHeaderLimit) kind_ = Kind::Skip;
            return;
        }
        bytes.remove_prefix(end - old);
        http_.resize(end);
        httpHeaders();
        if (kind_ == Kind::Skip) return;
    }
    body(bytes);
}

void Reader::Impl::httpHeaders() {
    httpRead_ = true;
    const Headers headers(http_);
    // "HTTP/1.1 200 OK": a status of three digits after the version.
    const std::string_view status = headers.firstLine;
    const std::size_t space = status.find(' ');
    const bool success =
        status.starts_with("HTTP/") && space != std::string_view::npos &&
        status.size() >= space + 4 && status[space + 1] == '2' &&
        std::isdigit(static_cast<unsigned char>(status[space + 2])) &&
        std::isdigit(static_cast<unsigned char>(status[space + 3])) &&
        (status.size() == space + 4 || status[space + 4] == ' ' || status[space + 4] == '\r');
    const std::optional<std::string_view> contentType = headers.get("Content-Type");
    if (!success || !htmlType(contentType)) {
        kind_ = Kind::Skip;
    } else {
        Document document = std::move(httpDocument_);
        document.contentType = contentType.value_or("");
        const std::optional<std::string_view> transfer = headers.get("Transfer-Encoding");
        decoder_.start(transfer && chunkedLast(*transfer),
                       contentCoding(headers.get("Content-Encoding")));
        sink_.begin(document);
        documentOpen_ = true;
        wanted_ = true;
    }
    httpDocument_ = {};
    http_.clear();
    if (http_.capacity() > 4096) http_.shrink_to_fit();
}

void Reader::Impl::body(std::string_view bytes) {
    if (!wanted_ || bytes.empty()) return;
    wanted_ =
        decoder_.feed(bytes, [this](std::string_view decoded) { return sink_.body(decoded); });
}

void Reader::Impl::resync(std::string_view& bytes) {
    std::size_t at = 0;
    while (at < bytes.size()) {
        if (matched_ == 0 && !lineStart_) {
            const void* newline = std::memchr(bytes.data() + at, '\n', bytes.size() - at);
            if (!newline) {
                at = bytes.size();
                break;
            }
            at = static_cast<std::size_t>(static_cast<const char*>(newline) - bytes.data()) + 1;
            lineStart_ = true;
            continue;
        }
        const char c = bytes[at++];
        if (matched_ > 0 || lineStart_) {
            if (c == kRecordLine[matched_]) {
                lineStart_ = false;
                if (++matched_ == kRecordLine.size()) {
                    advance(bytes, at);
                    matched_ = 0;
                    if (pendingEnd_) settleHeld();
                    startRecord(position_ - kRecordLine.size());
                    header_ = kRecordLine;
                    return;
                }
                continue;
            }
            matched_ = 0;
        }
        lineStart_ = c == '\n';
    }
    advance(bytes, at);
}

void Reader::Impl::completeRecord() {
    pendingEnd_ = false;
    pendingWhole_ = false;
    if (documentOpen_) {
        documentOpen_ = false;
        sink_.end();
    }
}

void Reader::Impl::settleHeld() {
    completeRecord();
    if (strayHeld_) {
        strayHeld_ = false;
        sink_.damage({strayOffset_, "no WARC record here"});
        if (gzip_ && gzipState_ == Gzip::Member) toldInMember_ = true;
    }
}

void Reader::Impl::damage(std::uint64_t offsetOutsideRecords, std::string_view reason) {
    std::uint64_t offset = offsetOutsideRecords;
    if (pendingEnd_) {
        offset = pendingOffset_;
    } else if (record_ == Record::Headers || record_ == Record::Block ||
               record_ == Record::Trailer || crossing_) {
        offset = recordOffset_;
    }
    if (documentOpen_) {
        documentOpen_ = false;
        sink_.discard();
    }
    sink_.damage({offset, std::string(reason)});
    if (gzip_ && gzipState_ == Gzip::Member) toldInMember_ = true;
    record_ = Record::Resync;
    kind_ = Kind::Skip;
    pendingEnd_ = false;
    pendingWhole_ = false;
    strayHeld_ = false;
    crossing_ = false;
    peek_.clear();
    header_.clear();
    http_.clear();
    lineStart_ = false;
    matched_ = 0;
}

void Reader::Impl::memberStarted(std::uint64_t offset) {
    memberOffset_ = offset;
    memberPosition_ = position_;
    memberContent_ = false;
    toldInMember_ = false;
    if (record_ == Record::Resync) record_ = Record::Between;
}

void Reader::Impl::memberEnded() {
    if (crossing_) resolveCrossing();
    if (pendingEnd_ && pendingWhole_) settleHeld();
    if (record_ == Record::Trailer) {
        completeRecord();
        record_ = Record::Between;
    } else if (recordAtMember_ && (record_ == Record::Headers || record_ == Record::Block)) {
        crossing_ = true;
        peek_.clear();
    }
}

// A record that started a gzip member did not end with it: when the next
// member starts a record, the record was longer than its member (a
// Content-Length too long); otherwise the record goes on in it.
void Reader::Impl::resolveCrossing() {
    crossing_ = false;
    std::string peeked = std::move(peek_);
    peek_.clear();
    if (peeked == kRecordLine) {
        damage(0, "Content-Length runs past the gzip member");
        record_ = Record::Between;
        memberContent_ = false;
    } else {
        memberContent_ = true;
    }
    records(peeked);
}

void Reader::Impl::recordsEnded() {
    if (crossing_) resolveCrossing();
    // The block of a record left open, or of the record before one cut
    // short in its first bytes, may have run over records: look for them.
    std::optional<std::uint64_t> block;
    switch (record_) {
        case Record::Trailer:
            completeRecord();
            break;
        case Record::Headers:
            if (pendingEnd_) {
                block = pendingBlockStart_;
                damage(0, "Content-Length does not end the record");
            } else {
                damage(0, "record cut short");
            }
            break;
        case Record::Block:
            block = blockStart_;
            damage(0, "record cut short");
            break;
        case Record::Resync:
            if (pendingEnd_) settleHeld();
            break;
        case Record::Between:
            break;
    }
    if (block) {
        lookBack(*block);
        if (lookingBack_) {
            records({});
            recordsEnded();
            return;
        }
    }
    record_ = Record::Between;
}

// ---- the file's bytes

void Reader::Impl::feed(std::string_view bytes) {
    if (!formKnown_) {
        head_.append(bytes);
        if (head_.size() < 2) return;
        formKnown_ = true;
        gzip_ = head_[0] == '\x1F' && head_[1] == '\x8B';
        std::string first = std::move(head_);
        head_.clear();
        feed(first);
        return;
    }
    if (!gzip_) {
        records(bytes);
        return;
    }
    gzipInput(bytes);
}

void Reader::Impl::finish() {
    if (!formKnown_) {
        formKnown_ = true;
        records(head_);
        head_.clear();
    }
    if (gzip_) {
        // A member left open is cut short: look in what was kept of it for
        // the start of another, as after any damaged member.
        while (gzipState_ == Gzip::Member) {
            memberFailed("gzip member cut short");
            replay_ = false;
            std::string again = std::move(replayBytes_);
            replayBytes_.clear();
            gzipInput(again);
        }
        carry_.clear();
    }
    recordsEnded();
}

void Reader::Impl::gzipInput(std::string_view in) {
    std::string joined;
    if (!carry_.empty()) {
        joined = std::move(carry_);
        carry_.clear();
        inOffset_ -= joined.size();
        joined.append(in);
        in = joined;
    }
    std::string again;
    for (;;) {
        const std::size_t used = gzipConsume(in);
        if (!replay_) break;
        // Back to the byte after a member start that proved false or
        // damaged, to look for the next.
        replay_ = false;
        std::string next = std::move(replayBytes_);
        replayBytes_.clear();
        next.append(in.substr(used));
        again = std::move(next);
        in = again;
    }
}

// Reads `in`, which starts at inOffset_; returns how much of it was taken
// (all of it unless a replay was asked for) and moves inOffset_ past that.
std::size_t Reader::Impl::gzipConsume(std::string_view in) {
    if (!output_) output_ = std::make_unique<char[]>(kOutputBlock);
    std::size_t at = 0;
    const std::uint64_t base = inOffset_;
    while (at < in.size()) {
        switch (gzipState_) {
            case Gzip::Between:
                if (in[at] != '\x1F') {
                    damage(base + at, "no gzip member here");
                    gzipState_ = Gzip::Hunting;
                    break;
                }
                startMember(base + at, false);
                break;
            case Gzip::Hunting: {
                const void* candidate = std::memchr(in.data() + at, 0x1F, in.size() - at);
                if (!candidate) {
                    at = in.size();
                    break;
                }
                at = static_cast<std::size_t>(static_cast<const char*>(candidate) - in.data());
                if (in.size() - at < 3) {
                    carry_ = in.substr(at);
                    at = in.size();
                    break;
                }
                if (in[at + 1] == '\x8B' && in[at + 2] == '\x08') {
                    startMember(base + at, true);
                } else {
                    ++at;
                }
                break;
            }
            case Gzip::Member: {
                std::size_t used = 0;
                std::size_t written = 0;
                const Inflater::Status status =
                    inflater_.inflate(in.substr(at), output_.get(), kOutputBlock, used, written);
                stash(in.substr(at, used));
                at += used;
                if (written > 0) memberOutput(std::string_view(output_.get(), written));
                if (status == Inflater::Status::Ended) {
                    if (found_) confirmMember();
                    memberEnded();
                    gzipState_ = Gzip::Between;
                    stash_.clear();
                    if (!inflater_.givenBack().empty()) {
                        // The member ended in bytes already passed: read
                        // them again.
                        replayBytes_ = inflater_.givenBack();
                        replay_ = true;
                        inOffset_ = base + at - replayBytes_.size();
                        return at;
                    }
                } else if (status == Inflater::Status::Damaged) {
                    inOffset_ = base + at;
                    return std::min(in.size(), at + memberFailed("damaged gzip data"));
                }
                break;
            }
        }
    }
    inOffset_ = base + at;
    return at;
}

void Reader::Impl::startMember(std::uint64_t offset, bool found) {
    gzipState_ = Gzip::Member;
    memberStart_ = offset;
    found_ = found;
    held_.clear();
    stash_.clear();
    stashOffset_ = offset;
    inflater_.start(Inflater::Format::Gzip);
    if (!found) memberStarted(offset);
}

void Reader::Impl::memberOutput(std::string_view bytes) {
    if (!found_) {
        records(bytes);
        return;
    }
    held_.append(bytes);
    if (held_.size() >= kConfirmOutput ||
        (held_.size() >= kRecordLine.size() && held_.starts_with(kRecordLine))) {
        confirmMember();
    }
}

void Reader::Impl::confirmMember() {
    found_ = false;
    memberStarted(memberStart_);
    std::string output = std::move(held_);
    held_.clear();
    records(output);
}

// The member could not be read on: when it was taken, that is damage (told
// even when what it gave was already told as no record: corrupt data may
// give anything before it shows);
// either way, the search for a member goes on from its second byte, over
// what is kept of it.
std::size_t Reader::Impl::memberFailed(std::string_view reason) {
    if (!found_) {
        // One report for the member: stray bytes already told in it, and
        // no record begun since, leave nothing more to tell.
        if (!(toldInMember_ && record_ == Record::Resync && !pendingEnd_)) {
            damage(here(), reason);
        }
        // What a damaged member gave is no part of the uncompressed bytes
        // (and how much it gives before its damage shows depends on the
        // blocks it came in).
        position_ = memberPosition_;
        window_.clear();
    }
    found_ = false;
    held_.clear();
    gzipState_ = Gzip::Hunting;
    const std::uint64_t from = std::max(memberStart_ + 1, stashOffset_);
    const std::uint64_t stashEnd = stashOffset_ + stash_.size();
    replayBytes_ = stash_.substr(std::min<std::uint64_t>(stash_.size(), from - stashOffset_));
    stash_.clear();
    replay_ = true;
    inOffset_ = from;
    // Nothing of the member taken yet: its first byte is still ahead.
    return from > stashEnd ? static_cast<std::size_t>(from - stashEnd) : 0;
}

void Reader::Impl::stash(std::string_view bytes) {
    stash_.append(bytes);
    if (stash_.size() <= kStashLimit) return;
    if (found_) confirmMember();
    // Dropped in halves, so what is kept depends on the member's length
    // alone, not on the blocks it came in.
    std::size_t drop = 0;
    while (stash_.size() - drop > kStashLimit) drop += kStashLimit / 2;
    stash_.erase(0, drop);
    stashOffset_ += drop;
}

Reader::Reader(Sink& sink) : impl_(std::make_unique<Impl>(sink)) {}

Reader::~Reader() = default;

void Reader::feed(std::string_view bytes) { impl_->feed(bytes); }

void Reader::finish() { impl_->finish(); }

}  // namespace vlmk::warc
