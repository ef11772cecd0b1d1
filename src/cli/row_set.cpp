/*
 * Appends each new row to bytes_ and its end offset to ends_, and keeps 1-based row numbers in a
 * power-of-two table probed linearly from the hash.
 */
#include "cli/row_set.h"

#include <functional>

namespace vlmk {

std::string_view RowSet::rowAt(std::uint32_t index) const {
    // Row 1 starts at 0; row 3 starts at ends_[1] and ends at ends_[2].
    const std::size_t begin = index == 1 ? 0 : ends_[index - 2];
    return std::string_view(bytes_).substr(begin, ends_[index - 1] - begin);
}

void RowSet::grow() {
    std::vector<Slot> old = std::move(slots_);
    // Starts at 1024 and doubles, so size - 1 is a mask; rows are rehashed from their stored
    // bytes.
    slots_.assign(old.empty() ? 1024 : old.size() * 2, Slot{});
    const std::size_t mask = slots_.size() - 1;
    for (const Slot& slot : old) {
        if (slot.index == 0) continue;
        const std::size_t hash = std::hash<std::string_view>{}(rowAt(slot.index));
        std::size_t at = hash & mask;
        while (slots_[at].index != 0) at = (at + 1) & mask;
        slots_[at] = slot;
    }
}

bool RowSet::insert(std::string_view row) {
    // At most half full, so probes stay short.
    if ((ends_.size() + 1) * 2 > slots_.size()) grow();
    const std::size_t hash = std::hash<std::string_view>{}(row);
    const auto tag = static_cast<std::uint32_t>(hash >> 32);
    const std::size_t mask = slots_.size() - 1;
    std::size_t at = hash & mask;
    for (; slots_[at].index != 0; at = (at + 1) & mask) {
        // The stored tag skips most string comparisons with rows whose hashes differ.
        if (slots_[at].tag == tag && rowAt(slots_[at].index) == row) return false;
    }
    bytes_.append(row);
    ends_.push_back(bytes_.size());
    slots_[at] = Slot{tag, static_cast<std::uint32_t>(ends_.size())};
    return true;
}

}  // namespace vlmk
