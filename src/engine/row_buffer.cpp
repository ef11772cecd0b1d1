#include "engine/row_buffer.h"

namespace vlmk {
namespace {

// Rows delivered between two looks at the clock.
constexpr std::size_t kRowChunk = 2048;

}  // namespace

void RowBuffer::clear() {
    std::string().swap(bytes_);
    std::vector<std::size_t>().swap(ends_);
}

void RowBuffer::reuse() {
    constexpr std::size_t kKept = 16u << 10;
    if (bytes_.capacity() > kKept || ends_.capacity() * sizeof(std::size_t) > kKept) {
        clear();
        return;
    }
    bytes_.clear();
    ends_.clear();
}

void RowBuffer::append(std::string_view row) {
    bytes_.append(row);
    ends_.push_back(bytes_.size());
}

void RowBuffer::deliver(RowSink& sink, Pacer& pacer) const {
    std::size_t begin = 0;
    for (std::size_t i = 0; i < ends_.size(); ++i) {
        sink.append(std::string_view(bytes_).substr(begin, ends_[i] - begin));
        begin = ends_[i];
        if (i % kRowChunk == kRowChunk - 1) pacer.tick();
    }
}

}  // namespace vlmk
