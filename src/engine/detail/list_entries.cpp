#include "engine/detail/list_entries.h"

namespace vlmk {

void ListEntries::begin() {
    // When the count cannot be taken, the walk has no entry.
    begun_ = true;
    count_ = 0;
    count_ = list_.count();
}

std::optional<std::string> ListEntries::ahead(int position) {
    if (position > total()) return std::nullopt;
    try {
        return list_.textAt(position);
    } catch (const std::exception&) {
        return std::nullopt;  // reported at its turn
    }
}

}  // namespace vlmk
