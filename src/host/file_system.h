// What the folder walk asks of the file system, so tests can script every
// answer and failure (a permission failure cannot be staged for root).
// Paths are byte strings with "/" separators, used as given.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/failure.h"

namespace vlmk {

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
