// Whether an entry of a run is a local document or a web address.
#pragma once

#include <string_view>

namespace vlmk {

// A local document: the entry holds ":\" anywhere, or is an absolute path
// (begins with "/"); any other entry is a web address.
bool IsLocalEntry(std::string_view entry);

}  // namespace vlmk
