// Rows kept in one block, for a document scanned ahead of its turn, and
// handed to the results at its turn. Rows given through appendLink keep
// their values and kind too, and links given through browserLink all they
// hold; each is handed on the way it came.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/detail/pacer.h"
#include "engine/scanner.h"

namespace vlmk {

class RowBuffer : public RowSink {
public:
    // Bytes held, bookkeeping included.
    std::int64_t bytes() const {
        return static_cast<std::int64_t>(size_ + values_.size() + links_.size() +
                                         (ends_.size() + valueEnds_.size()) * sizeof(std::size_t));
    }
    // Drops the rows and the memory they held.
    void clear();
    // Drops the rows, keeping a modest amount of memory for the next ones.
    void reuse();

    void append(std::string_view row) override {
        if (capacity_ - size_ <= row.size()) grow(row.size() + 1);
        if (!row.empty()) std::memcpy(bytes_.get() + size_, row.data(), row.size());
        size_ += row.size();
        ends_.push_back(size_);
        // Each row is followed by a line feed, so that a sink that takes
        // lines gets a document's rows in one piece.
        bytes_[size_++] = '\n';
    }
    // Mixing it with `append` in one buffer is not allowed.
    void appendLink(RowKind kind, std::string_view value, std::string_view row) override;
    // Mixing it with the others in one buffer is not allowed.
    void browserLink(const html::Link& link, std::optional<std::string_view> url) override;

    // Appends every row to `sink` in order (through appendLink for rows that
    // came that way, through appendLines when the sink takes them), letting
    // the pacer turn the event loop every few thousand rows. What the sink
    // or the event loop throws passes through.
    void deliver(RowSink& sink, Pacer& pacer) const;
    // The same, calling `tick` every few thousand rows, with `lines` added
    // to the line of each browser link (read from a later point than the
    // document's start).
    void deliver(RowSink& sink, const std::function<void()>& tick, std::uint64_t lines) const;

private:
    void grow(std::size_t needed);
    void deliverBrowserLinks(RowSink& sink, const std::function<void()>& tick,
                             std::uint64_t lines) const;

    // The rows' bytes, one after the other: a plain block rather than a
    // string, so that adding a row is a copy, without a library call.
    std::unique_ptr<char[]> bytes_;
    std::size_t size_ = 0;
    std::size_t capacity_ = 0;
    std::vector<std::size_t> ends_;
    std::string values_;
    std::vector<std::size_t> valueEnds_;
    RowKind kind_ = RowKind::Href;
    // Browser links, one record each: their lengths and line (struct
    // LinkRecord), then the attribute, element, value and URL.
    std::string links_;
};

}  // namespace vlmk
