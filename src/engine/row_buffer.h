// Rows kept in one block, for a document scanned ahead of its turn, and
// handed to the results at its turn. Rows given through appendLink keep
// their values and kind too, and links given through browserLink all they
// hold; each is handed on the way it came.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "engine/pacer.h"
#include "engine/scanner.h"

namespace vlmk {

class RowBuffer : public RowSink {
public:
    // Bytes held, bookkeeping included.
    std::int64_t bytes() const {
        return static_cast<std::int64_t>(bytes_.size() + values_.size() + links_.size() +
                                         (ends_.size() + valueEnds_.size()) * sizeof(std::size_t));
    }
    // Drops the rows and the memory they held.
    void clear();
    // Drops the rows, keeping a modest amount of memory for the next ones.
    void reuse();

    void append(std::string_view row) override;
    // Mixing it with `append` in one buffer is not allowed.
    void appendLink(RowKind kind, std::string_view value, std::string_view row) override;
    // Mixing it with the others in one buffer is not allowed.
    void browserLink(const html::Link& link, std::optional<std::string_view> url) override;

    // Appends every row to `sink` in order (through appendLink for rows that
    // came that way), letting the pacer turn the event loop every few
    // thousand rows. What the sink or the event loop throws passes through.
    void deliver(RowSink& sink, Pacer& pacer) const;

private:
    void deliverBrowserLinks(RowSink& sink, Pacer& pacer) const;

    std::string bytes_;
    std::vector<std::size_t> ends_;
    std::string values_;
    std::vector<std::size_t> valueEnds_;
    RowKind kind_ = RowKind::Href;
    // Browser links, one record each: their lengths and line (struct
    // LinkRecord), then the attribute, element, value and URL.
    std::string links_;
};

}  // namespace vlmk
