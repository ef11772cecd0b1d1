// Folders among the tool's entries: each one stands for the HTML files of
// its tree, found by the walk of "Add All HTML Files In Folder"
// (inputs/folder_walk.h: "*.htm*", breadth first, the same skipping rules
// and order).
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "platform/filesystem.h"

namespace vlmk {

// Replaces, in place, every local entry (one that starts with "/") that
// names a folder (links followed) by the files of its tree; other entries
// stay where they are. A folder the walk leaves out as unreadable, and any
// other failure of the walk, is handed to `say` as one line (beginning
// "vellumark-cli: ", ending with a line feed). Returns false when there was
// such a failure.
bool ExpandFolderEntries(std::vector<std::string>& entries, const FileSystem& files,
                         const std::function<void(const std::string& line)>& say);

}  // namespace vlmk
