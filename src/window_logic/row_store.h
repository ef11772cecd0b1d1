// Compact storage for the rows of a list: the UTF-8 bytes of every row lie
// end to end in fixed-size blocks, and each row costs one 8-byte entry
// besides its bytes, so a million rows take little more than their text.
//
// Blocks are never moved or grown once allocated, so appending never copies
// earlier rows (no pause for a reallocation of the whole text).
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace vlmk {

class RowStore {
public:
    // Rows are addressed 0 to size() - 1 here.
    std::size_t size() const { return entries_.size(); }
    bool empty() const { return entries_.empty(); }

    void append(std::string_view row);
    // Removes rows [first, first + count). Their bytes are given back when
    // the store becomes empty.
    void erase(std::size_t first, std::size_t count);
    void clear();
    // Replaces the text of one row.
    void set(std::size_t index, std::string_view row);

    // The bytes of a row. The view stays valid until the next change of the
    // store; `scratch` holds the bytes of a row that straddles two blocks.
    std::string_view view(std::size_t index, std::string& scratch) const;
    std::string text(std::size_t index) const;

    // Bytes held for the rows (blocks and entries), for measurements.
    std::size_t memoryUsed() const;

    // Row bytes are kept in blocks of this size.
    static constexpr std::size_t kBlockBytes = std::size_t{1} << 20;

private:
    static constexpr std::uint64_t kLengthBits = 24;
    static constexpr std::uint64_t kLongRow = (std::uint64_t{1} << kLengthBits) - 1;

    void write(std::string_view bytes);

    // Each entry: the row's start in the byte sequence (high 40 bits) and its
    // length (low 24 bits); a row of kLongRow bytes or more keeps its length
    // in longRows_, keyed by its start.
    std::vector<std::uint64_t> entries_;
    std::vector<std::unique_ptr<char[]>> blocks_;
    std::uint64_t used_ = 0;  // bytes written into the blocks
    std::unordered_map<std::uint64_t, std::uint64_t> longRows_;
};

}  // namespace vlmk
