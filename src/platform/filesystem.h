// Small file-system services shared by the engine and the window's commands.
// The tests `PathExists` and `IsExistingFile` never fail: each answers false
// where the system refuses. The listings throw vlmk::Failure, with the
// system's text, for a refusal other than a missing folder, and
// `GetAttributes` for any path it cannot examine. Paths are UTF-8 byte
// strings, used as given. No service opens a file, so a FIFO or device never
// blocks one.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace vlmk {

// Attribute bits of a path, as the folder scans test them.
enum FileAttribute : std::uint32_t {
    kAttributeReadOnly = 1,    // the owner's write permission bit is clear
    kAttributeHidden = 2,      // name begins with "."
    kAttributeSystem = 4,      // never set on this platform
    kAttributeDirectory = 16,  // a folder
    kAttributeNormal = 32,     // a regular file (not a FIFO, device or socket)
    kAttributeSymlink = 1024,  // a symbolic link; the other bits describe its target
};

// True when the path's last-modified time can be read (any existing path);
// false for a missing or empty path.
bool PathExists(const std::string& path);

// True exactly for an existing path that is not a folder and whose
// attributes can be read (links followed), hidden and read-only files, FIFOs
// and devices included. Never opens the path, so a FIFO never blocks it.
bool IsExistingFile(const std::string& path);

// Names (without folder) of the entries of `folder` that match `pattern`
// (see `MatchesPattern`) and pass `IsExistingFile`: folders and links to
// folders left out, hidden files included. `folder` may end in "/" or not.
// Sorted case-insensitively (ASCII), names that differ only in case by their
// bytes. A folder that does not exist (or is not a folder) gives an empty
// list; another listing failure throws vlmk::Failure.
std::vector<std::string> ListFiles(const std::string& folder, const std::string& pattern);

// The order of listings: case-insensitive in ASCII, names that differ only
// in case by their bytes.
bool ListingOrderLess(std::string_view a, std::string_view b);

// Names of the subfolders of `folder` ("." and ".." left out, links to
// folders and hidden folders included), in the same order as `ListFiles`.
// A missing folder gives an empty list; another failure throws vlmk::Failure.
std::vector<std::string> ListSubfolders(const std::string& folder);

// The attribute word of `path` (a sum of FileAttribute bits): hidden when the
// last name of the path begins with "." ("." and ".." are not hidden); the
// root "/" is a plain folder. Read-only follows the owner's write bit rather
// than access(), so the word is the same for every user, root included.
// Throws vlmk::Failure when the path cannot be examined (a missing path, an
// empty one, a folder on the way that cannot be searched).
std::uint32_t GetAttributes(const std::string& path);

// Whether `name` matches the wildcard `pattern`: "*" any run of characters,
// dots included; "?" exactly one UTF-8 character (a byte that is not valid
// UTF-8 counts as one); any other byte stands for itself, ASCII letters
// without regard to case. "*.*" matches every name, with a dot or without.
bool MatchesPattern(const std::string& name, const std::string& pattern);

}  // namespace vlmk
