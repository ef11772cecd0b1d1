#include "engine/row_buffer.h"

namespace vlmk {
namespace {

// Rows delivered between two looks at the clock.
constexpr std::size_t kRowChunk = 2048;

}  // namespace

void RowBuffer::clear() {
    std::string().swap(bytes_);
    std::vector<std::size_t>().swap(ends_);
    std::string().swap(values_);
    std::vector<std::size_t>().swap(valueEnds_);
}

void RowBuffer::reuse() {
    constexpr std::size_t kKept = 16u << 10;
    if (bytes_.capacity() > kKept || ends_.capacity() * sizeof(std::size_t) > kKept ||
        values_.capacity() > kKept || valueEnds_.capacity() * sizeof(std::size_t) > kKept) {
        clear();
        return;
    }
    bytes_.clear();
    ends_.clear();
    values_.clear();
    valueEnds_.clear();
}

void RowBuffer::append(std::string_view row) {
    bytes_.append(row);
    ends_.push_back(bytes_.size());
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
        std::string_view row = std::string_view(bytes_).substr(begin, ends_[i] - begin);
        if (withValues) {
            sink.appendLink(kind_, std::string_view(values_).substr(valueBegin, valueEnds_[i] - valueBegin),
                            row);
            valueBegin = valueEnds_[i];
        } else {
            sink.append(row);
        }
        begin = ends_[i];
        if (i % kRowChunk == kRowChunk - 1) pacer.tick();
    }
}

}  // namespace vlmk
