// Folders among the tool's entries: each one stands for the HTML files of
// its tree, found by the walk of "Add All HTML Files In Folder"
// (inputs/folder_walk.h: "*.htm*", breadth first, the same skipping rules
// and order).
#pragma once

#include <string>
#include <vector>

#include "host/file_system.h"

namespace vlmk {

// Replaces, in place, every local entry (one that starts with "/") that
// names a folder (links followed) by the files of its tree; other entries
// stay where they are. A folder the walk leaves out as unreadable, and any
// other failure of the walk, is named on the descriptor `error` (one line
// each, beginning "vellumark-cli: "). Returns false when there was such a
// failure.
bool ExpandFolderEntries(std::vector<std::string>& entries, const FileSystem& files, int error);

}  // namespace vlmk
