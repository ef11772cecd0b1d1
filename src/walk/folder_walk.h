// The tree walk of the folder commands (GetSubDirectories2016) and the step
// that turns its folder list into input entries.
//
// A folder list holds folder paths that each end in "/". The walk appends
// every folder below its entries, breadth first: all children of the
// entries (grouped by parent in list order, each parent's children in
// listing order), then all grandchildren the same way, and so on. It calls
// itself once per level of the tree, so its depth is the tree's.
//
// A folder found by the walk is examined once, as its parent is listed;
// the tests of a folder (IsFolder, its attribute word, its identity) use
// that examination. Starting folders are examined when their turn comes.
//
// Rules: a folder of 260 characters or more (its final "/" included) is
// listed but not descended; a subfolder whose name has 260 characters or
// more, HasBadChars, a "?", or is "." or ".." is left out with everything
// below it; a folder (other than the root) whose attribute word is exactly
// 22 or 1046 is neither listed nor descended. Links to folders are followed,
// but each folder (identity) is descended at most once per walk: a
// subfolder that is a folder already descended (the folder being examined,
// an ancestor, or one reached before through another link) is left out with
// everything below it; of several paths to one folder that were listed
// before it was descended, the first in the walk's order descends it and the
// later ones leave the list when their turn comes. A folder counts as
// descended only once it was: one first met by a path of 260 characters or
// more is listed but not descended, and a shorter path met later still
// descends it. The starting folders are walked whatever came before them.
// So a link loop ends, a graph of links costs no more than its folders (the
// walk keeps one identity per descended folder), and each folder is listed
// once, plus once for each path of 260 characters or more that listed it
// before it was descended.
//
// A folder whose examination or listing fails with a permission failure
// (EACCES, EPERM: error 70) or a path-not-found failure (ENOENT, ENOTDIR:
// error 76) is removed from the list silently; any other failure leaves it
// in; in both cases its remaining subfolders are dropped. Failures of the
// other steps are reported under kWalkLocation and the walk goes on.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "engine/report.h"
#include "engine/run_host.h"
#include "platform/filesystem.h"

namespace vlmk {

inline constexpr const char* kWalkLocation =
    "in TobrenkTitle2021/08/31.AddFolder.GetSubDirectories2016 ";

// Paths of 260 characters or more are not descended; names of 260 or more
// are left out.
inline constexpr std::size_t kPathLimit = 260;

// The files the command-line tool takes from a folder: HTML documents
// (the window's "*.htm*") and WARC files.
inline constexpr const char* kToolFilePattern = "*.htm*;*.warc;*.warc.gz";

struct WalkHost {
    const FileSystem& files;
    Reporter& reporter;
    // Yielded to once per examined folder, listed subfolder and appended
    // folder; whoever implements it keeps to a time budget.
    EventLoop& events;
    // Told of every folder the walk removes as unreadable, with the error
    // number (70 or 76) and the system's description; optional.
    std::function<void(const std::string& folder, int error, const std::string& description)>
        unreadable;
};

// True when `path` names an existing folder (a final "/" allowed); false
// when it cannot be examined. Never throws.
bool IsFolder(const std::string& path, const FileSystem& files);

// Appends the folders below the entries of `list` (see above); with
// `recurse` false only their children.
void GetSubDirectories2016(std::vector<std::string>& list, bool recurse, const WalkHost& host);

// For each folder of `folders` in order: the names ListFiles gives for
// `pattern`, each skipped when it begins with "~", composed as folder "/"
// name, and handed to `add` through CleanPath when it is an existing file
// whose attribute word is not exactly 34 (both as the folder was listed, or
// as the name is examined again when the event loop turned just before it:
// a file removed meanwhile is left out). `proc` reports a failure of listing
// a folder or adding a name at the step numbers of `steps` and goes on;
// `events` is turned once per folder and once per name inside those steps,
// so a failure it throws is one of that step (the caller's budget keeps the
// turns cheap).
using EntrySink = std::function<void(std::string&& entry)>;
struct TreeSteps {
    int list = 120;
    int add = 128;
};
void AddTreeFiles(const std::vector<std::string>& folders, const std::string& pattern,
                  const FileSystem& files, EventLoop& events, Procedure& proc, const EntrySink& add,
                  TreeSteps steps = {});

}  // namespace vlmk
