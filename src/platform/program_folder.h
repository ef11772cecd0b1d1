// Where the window finds the data it reads beside itself: the "Samples"
// folder, the pointer images and the skin file. A program run from its build
// tree, or copied with its data, has them beside the executable; an
// installed one has them in <prefix>/share/vellumark while the executable is
// in <prefix>/bin.
#pragma once

#include <functional>
#include <string>

namespace vlmk {

// Returns `executableFolder` when it holds a "Samples" entry; otherwise the
// folder "../share/vellumark" relative to it, written without the ".."
// ("/usr/bin" gives "/usr/share/vellumark"), when that holds one; otherwise
// `executableFolder`, so a program without its data behaves as one whose
// data beside it are missing. `exists` is asked about the two "Samples"
// paths only, in that order, and may not throw.
std::string FindProgramFolder(const std::string& executableFolder,
                              const std::function<bool(const std::string&)>& exists);

}  // namespace vlmk
