/*
 * Keeps scanned rows in one growing byte block, with the end offset of each row in `ends_`. Rows
 * given with a value also fill `values_`, with each value's end in `valueEnds_`. Browser links are
 * instead packed as records into `links_`. `deliver` walks whichever store was filled and hands
 * the rows to a sink in the order they came, calling `tick` every kRowChunk rows. `clear` frees
 * all memory, while `reuse` keeps small buffers for the next document.
 */
#include "engine/detail/row_buffer.h"

#include <algorithm>
#include <cstring>

#include "html/links.h"

namespace vlmk {
namespace {

// Rows delivered between two looks at the clock.
constexpr std::size_t kRowChunk = 2048;

// The lengths of the kind, tag, value and URL, which follow the record in `links_` in that order.
// The record is copied in and out with memcpy, so its place in the string need not be aligned.
struct LinkRecord {
    std::uint64_t line;
    std::uint32_t kind;
    std::uint32_t tag;
    std::uint32_t value;
    std::uint32_t url;  // kNoUrl: the link does not resolve
    bool ofBase;
};
constexpr std::uint32_t kNoUrl = UINT32_MAX;

}  // namespace

void RowBuffer::clear() {
    bytes_.reset();
    size_ = capacity_ = 0;
    std::vector<std::size_t>().swap(ends_);
    std::string().swap(values_);
    std::vector<std::size_t>().swap(valueEnds_);
    std::string().swap(links_);
}

void RowBuffer::reuse() {
    // Any store grown past 16 KiB is freed rather than emptied, so one large document does not
    // keep its memory for every later small one.
    constexpr std::size_t kKept = 16u << 10;
    if (capacity_ > kKept || ends_.capacity() * sizeof(std::size_t) > kKept ||
        values_.capacity() > kKept || valueEnds_.capacity() * sizeof(std::size_t) > kKept ||
        links_.capacity() > kKept) {
        clear();
        return;
    }
    size_ = 0;
    ends_.clear();
    values_.clear();
    valueEnds_.clear();
    links_.clear();
}

// Room for `needed` more bytes, at least doubling the block.
void RowBuffer::grow(std::size_t needed) {
    // Example: with capacity 256, size 250 and needed 11, this gives max(512, 261, 256) = 512.
    // Doubling keeps repeated appends at amortised constant cost.
    const std::size_t capacity = std::max({2 * capacity_, size_ + needed, std::size_t{256}});
    // The new bytes are left uninitialised, since only the first `size_` bytes are ever read.
    auto larger = std::make_unique_for_overwrite<char[]>(capacity);
    if (size_ != 0) std::memcpy(larger.get(), bytes_.get(), size_);
    bytes_ = std::move(larger);
    capacity_ = capacity;
}

void RowBuffer::appendLink(RowKind kind, std::string_view value, std::string_view row) {
    kind_ = kind;
    append(row);
    values_.append(value);
    valueEnds_.push_back(values_.size());
}

void RowBuffer::browserLink(const html::Link& link, std::optional<std::string_view> url) {
    const LinkRecord record{link.line,
                            static_cast<std::uint32_t>(link.kind.size()),
                            static_cast<std::uint32_t>(link.tag.size()),
                            static_cast<std::uint32_t>(link.value.size()),
                            url ? static_cast<std::uint32_t>(url->size()) : kNoUrl,
                            link.ofBase};
    links_.append(reinterpret_cast<const char*>(&record), sizeof record);
    links_.append(link.kind).append(link.tag).append(link.value);
    if (url) links_.append(*url);
}

void RowBuffer::deliverBrowserLinks(RowSink& sink, const std::function<void()>& tick,
                                    std::uint64_t lines) const {
    std::size_t count = 0;
    for (std::size_t at = 0; at < links_.size();) {
        LinkRecord record;
        std::memcpy(&record, links_.data() + at, sizeof record);
        at += sizeof record;
        // Reads the next `length` bytes and moves `at` past them, so the texts must be taken in
        // the order `browserLink` wrote them.
        auto take = [&](std::uint32_t length) {
            const std::string_view text = std::string_view(links_).substr(at, length);
            at += length;
            return text;
        };
        html::Link link;
        link.kind = take(record.kind);
        link.tag = take(record.tag);
        link.value = take(record.value);
        // Shifts the link by the lines that came before the point the document was read from.
        link.line = record.line + lines;
        link.ofBase = record.ofBase;
        std::optional<std::string_view> url;
        if (record.url != kNoUrl) url = take(record.url);
        sink.browserLink(link, url);
        if (++count % kRowChunk == 0 && tick) tick();
    }
}

void RowBuffer::deliver(RowSink& sink, Pacer& pacer) const {
    deliver(
        sink, [&pacer] { pacer.tick(); }, 0);
}

void RowBuffer::deliver(RowSink& sink, const std::function<void()>& tick,
                        std::uint64_t lines) const {
    // A buffer holds only one kind of row, so browser links mean there are no other rows.
    if (!links_.empty()) {
        deliverBrowserLinks(sink, tick, lines);
        return;
    }
    const bool withValues = !valueEnds_.empty();
    std::size_t begin = 0;
    std::size_t valueBegin = 0;
    if (!withValues && sink.takesLines()) {
        // The rows as lines, a few thousand at a time.
        for (std::size_t i = 0; i < ends_.size(); i += kRowChunk) {
            const std::size_t last = std::min(i + kRowChunk, ends_.size()) - 1;
            // Each `ends_` entry is the offset of the row's line feed, so +1 takes the line feed
            // in and gives the start of the next chunk. Example: 5000 rows give chunks of 2048,
            // 2048 and 904, and `tick` runs after only the two full ones.
            const std::size_t end = ends_[last] + 1;
            sink.appendLines(std::string_view(bytes_.get() + begin, end - begin));
            begin = end;
            if (last + 1 - i == kRowChunk && tick) tick();
        }
        return;
    }
    for (std::size_t i = 0; i < ends_.size(); ++i) {
        std::string_view row(bytes_.get() + begin, ends_[i] - begin);
        if (withValues) {
            sink.appendLink(
                kind_, std::string_view(values_).substr(valueBegin, valueEnds_[i] - valueBegin),
                row);
            valueBegin = valueEnds_[i];
        } else {
            sink.append(row);
        }
        begin = ends_[i] + 1;
        // True after rows 2047, 4095 and so on, which is once every 2048 rows.
        if (i % kRowChunk == kRowChunk - 1 && tick) tick();
    }
}

}  // namespace vlmk
