// Files and folders dropped onto the input list from a file manager.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "inputs/inputs_host.h"

namespace vlmk {

inline constexpr const char* kDragDropLocation =
    "in Vellumark2021/08/31.Form1.ListView1_OLEDragDrop ";

// The local paths of a "text/uri-list" (RFC 2483): one address per line
// (CR LF or LF), "#" lines are comments. Only "file:" addresses count
// ("file:///p", "file://localhost/p", "file:/p"); an address of another
// scheme or of another host is left out. Percent escapes are decoded from
// the raw bytes, so a name that is not valid UTF-8 keeps its bytes.
std::vector<std::string> LocalPathsFromUriList(std::string_view uriList);

// Whether a drag that carries `uriList` may be dropped: only when it holds
// at least one local path.
bool ListView1_OLEDragOver(std::string_view uriList);

// Appends, for each path in order: a folder's every file ("*.*") in the
// walk's order, with the walk's "~", attribute and loop rules; anything else
// exactly as given. A failure is reported at step 100 under
// kDragDropLocation and the next path is taken.
void ListView1_OLEDragDrop(const std::vector<std::string>& paths, const InputsHost& host);

}  // namespace vlmk
