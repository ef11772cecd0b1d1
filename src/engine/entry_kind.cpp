/*
 * Tells a local document's entry from a web address by its text.
 */
#include "engine/entry_kind.h"

namespace vlmk {

bool IsLocalEntry(std::string_view entry) {
    return entry.find(":\\") != std::string_view::npos || entry.starts_with('/');
}

}  // namespace vlmk
