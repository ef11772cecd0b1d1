/*
 * Keeps scanned rows in one growable byte block with their end offsets, plus optional link values
 * with their own end offsets, and replays them to a sink. deliver walks both offset lists
 * together. It hands rows through appendLink when any value was kept, and through append
 * otherwise. Afterwards, reuse or clear empties the buffer for the next document.
 */
#include "engine/row_buffer.h"

#include <algorithm>

namespace vlmk {
namespace {

// Rows delivered between two looks at the clock.
constexpr std::size_t kRowChunk = 2048;

}  // namespace

void RowBuffer::clear() {
    bytes_.reset();
    size_ = capacity_ = 0;
    // Swapping with an empty vector releases its capacity, which clear() alone would keep.
    std::vector<std::size_t>().swap(ends_);
    std::string().swap(values_);
    std::vector<std::size_t>().swap(valueEnds_);
}

void RowBuffer::reuse() {
    // If any part holds more than 16384 bytes, all memory is freed instead of kept.
    constexpr std::size_t kKept = 16u << 10;
    if (capacity_ > kKept || ends_.capacity() * sizeof(std::size_t) > kKept ||
        values_.capacity() > kKept || valueEnds_.capacity() * sizeof(std::size_t) > kKept) {
        clear();
        return;
    }
    size_ = 0;
    ends_.clear();
    values_.clear();
    valueEnds_.clear();
}

// Room for `needed` more bytes, at least doubling the block.
void RowBuffer::grow(std::size_t needed) {
    // Example: capacity 256, size 250 and needed 20 give max(512, 270, 256) = 512.
    const std::size_t capacity = std::max({2 * capacity_, size_ + needed, std::size_t{256}});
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

void RowBuffer::deliver(RowSink& sink, Pacer& pacer) const {
    const bool withValues = !valueEnds_.empty();
    std::size_t begin = 0;
    std::size_t valueBegin = 0;
    for (std::size_t i = 0; i < ends_.size(); ++i) {
        std::string_view row(bytes_.get() + begin, ends_[i] - begin);
        if (withValues) {
            sink.appendLink(kind_, std::string_view(values_).substr(valueBegin, valueEnds_[i] - valueBegin),
                            row);
            valueBegin = valueEnds_[i];
        } else {
            sink.append(row);
        }
        begin = ends_[i];
        // Ticks after rows 2047, 4095 and so on, once per kRowChunk rows.
        if (i % kRowChunk == kRowChunk - 1) pacer.tick();
    }
}

}  // namespace vlmk
