/*
 * Packs each row's bytes end to end in 1 MiB blocks allocated on demand, with one 64-bit entry per
 * row holding its start above the low 24 length bits. set appends the new text and moves its entry
 * into place, so replaced and erased bytes stay in the blocks until the store empties and clear
 * frees everything and restarts offsets at zero. view decodes an entry and copies into the
 * caller's scratch only when a row crosses a block edge.
 */
#include "window_logic/row_store.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>

namespace vlmk {

void RowStore::write(std::string_view bytes) {
    while (!bytes.empty()) {
        const std::size_t offset = used_ % kBlockBytes;
        if (offset == 0 && used_ / kBlockBytes == blocks_.size()) {
            blocks_.push_back(std::make_unique_for_overwrite<char[]>(kBlockBytes));
        }
        const std::size_t n = std::min(bytes.size(), kBlockBytes - offset);
        std::memcpy(blocks_[used_ / kBlockBytes].get() + offset, bytes.data(), n);
        used_ += n;
        bytes.remove_prefix(n);
    }
}

void RowStore::append(std::string_view row) {
    const std::uint64_t start = used_;
    // The start must fit in the entry's 40 high bits, which caps row storage at 2^40 bytes.
    if (start >> (64 - kLengthBits) != 0) throw std::length_error("row storage is full");
    std::uint64_t length = row.size();
    // Lengths of 16,777,215 or more get the all-ones sentinel and keep their real length in
    // longRows_; such rows are never empty, so no two of them share a start key.
    if (length >= kLongRow) {
        longRows_[start] = length;
        length = kLongRow;
    }
    write(row);
    entries_.push_back(start << kLengthBits | length);
}

void RowStore::erase(std::size_t first, std::size_t count) {
    for (std::size_t i = first; i < first + count; ++i) {
        if ((entries_[i] & kLongRow) == kLongRow) longRows_.erase(entries_[i] >> kLengthBits);
    }
    entries_.erase(entries_.begin() + static_cast<std::ptrdiff_t>(first),
                   entries_.begin() + static_cast<std::ptrdiff_t>(first + count));
    if (entries_.empty()) clear();
}

void RowStore::clear() {
    entries_.clear();
    entries_.shrink_to_fit();
    blocks_.clear();
    blocks_.shrink_to_fit();
    longRows_.clear();
    used_ = 0;
}

void RowStore::set(std::size_t index, std::string_view row) {
    // The old bytes stay unused until the store is emptied.
    const std::uint64_t old = entries_[index];
    if ((old & kLongRow) == kLongRow) longRows_.erase(old >> kLengthBits);
    append(row);
    entries_[index] = entries_.back();
    entries_.pop_back();
}

std::string_view RowStore::view(std::size_t index, std::string& scratch) const {
    const std::uint64_t entry = entries_[index];
    const std::uint64_t start = entry >> kLengthBits;
    std::uint64_t length = entry & kLongRow;
    if (length == kLongRow) length = longRows_.at(start);
    // An empty row owns no bytes, and its start may lie past the last block.
    if (length == 0) return {};
    const std::size_t offset = start % kBlockBytes;
    const char* first = blocks_[start / kBlockBytes].get() + offset;
    // A 1,000-byte row at 1,048,000 overruns its 1,048,576-byte block, so the loop below copies
    // 576 bytes from block 0 and 424 from block 1.
    if (offset + length <= kBlockBytes) return {first, length};
    scratch.clear();
    scratch.reserve(length);
    std::uint64_t at = start;
    std::uint64_t left = length;
    while (left > 0) {
        const std::size_t o = at % kBlockBytes;
        const std::size_t n = std::min<std::uint64_t>(left, kBlockBytes - o);
        scratch.append(blocks_[at / kBlockBytes].get() + o, n);
        at += n;
        left -= n;
    }
    return scratch;
}

std::string RowStore::text(std::size_t index) const {
    std::string scratch;
    return std::string(view(index, scratch));
}

std::size_t RowStore::memoryUsed() const {
    return blocks_.size() * kBlockBytes + entries_.capacity() * sizeof(std::uint64_t) +
           blocks_.capacity() * sizeof(blocks_[0]);
}

}  // namespace vlmk
