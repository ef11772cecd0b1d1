// Small file-system services shared by the engine and the window's commands,
// and what the folder walk asks of the file system (FileSystem), so tests
// can script every answer and failure (a permission failure cannot be
// staged for root); platform/posix_file_system.h answers it with the
// system's own calls.
// The tests `PathExists` and `IsExistingFile` never fail: each answers false
// where the system refuses. The listings throw vlmk::Failure, with the
// system's text, for a refusal other than a missing folder, and
// `GetAttributes` for any path it cannot examine. Paths are UTF-8 byte
// strings, used as given. No service opens a file, so a FIFO or device never
// blocks one.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/failure.h"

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
// A ";" separates patterns: a name matches when it matches one of them.
bool MatchesPattern(const std::string& name, const std::string& pattern);

// The folder walk's questions. Paths are byte strings with "/" separators,
// used as given.

// A failure of the file system that carries the system's error number
// (an errno value) beside its description.
class FileSystemFailure : public Failure {
public:
    FileSystemFailure(int errorNumber, const std::string& description)
        : Failure(description), errorNumber_(errorNumber) {}
    int errorNumber() const { return errorNumber_; }

private:
    int errorNumber_;
};

// Which folder a path leads to, links followed: two paths with one identity
// are the same folder.
struct FolderIdentity {
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
    bool operator==(const FolderIdentity&) const = default;
};

struct Subfolder {
    std::string name;
    FolderIdentity identity;
    // Its attribute word as it was listed (16 set: a folder).
    std::uint32_t attributes = 16;
};

// A file of a folder listing with its attribute word as it was listed.
// The read-only bit (1) is known only for hidden names: a listing may take
// a plain regular file's kind from the folder itself without examining the
// file, and then reports 32 (only a hidden file's word can be exactly 34,
// which the folder scans test).
struct FileEntry {
    std::string name;
    std::uint32_t attributes = 32;
};

class FileSystem {
public:
    virtual ~FileSystem() = default;

    // True when `path` names an existing folder (links followed; a final "/"
    // allowed); false when it cannot be examined. Never throws.
    virtual bool isFolder(const std::string& path) const = 0;

    // The attribute word of `path` (see platform/filesystem.h: 1 read-only,
    // 2 hidden, 16 folder, 32 regular file, 1024 link). Throws
    // FileSystemFailure when the path cannot be examined.
    virtual std::uint32_t attributes(const std::string& path) const = 0;

    // The identity of the folder `path` leads to. Throws FileSystemFailure
    // when it cannot be examined.
    virtual FolderIdentity identity(const std::string& path) const = 0;

    // The subfolders of `folder` (links to folders included; "." and ".."
    // left out) in listing order: names sorted case-insensitively in ASCII,
    // names that differ only in case by their bytes. Throws
    // FileSystemFailure when the folder cannot be listed, a missing one
    // included.
    virtual std::vector<Subfolder> subfolders(const std::string& folder) const = 0;

    // The names of the files of `folder` that match `pattern` (ListFiles of
    // platform/filesystem.h), in the same order. A missing folder gives an
    // empty list; another failure throws FileSystemFailure.
    virtual std::vector<std::string> listFiles(const std::string& folder,
                                               const std::string& pattern) const = 0;

    // The attribute word of `path` when it is an existing file (not a folder,
    // links followed), nothing otherwise. Never throws.
    virtual std::optional<std::uint32_t> fileAttributes(const std::string& path) const = 0;

    // listFiles with each name's attribute word (fileAttributes of folder
    // "/" name), examined as the folder is listed: the names that were
    // existing files at that moment.
    virtual std::vector<FileEntry> files(const std::string& folder,
                                         const std::string& pattern) const = 0;
};

}  // namespace vlmk
