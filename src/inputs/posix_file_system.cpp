/*
 * Implements PosixFileSystem with POSIX directory and stat calls. Each errno failure becomes a
 * FileSystemFailure that carries the number and its strerror text. forEachEntry is shared by
 * subfolders and listFiles: it opens a folder, skips "." and "..", and hands each entry with the
 * directory's descriptor to a visitor. Both listings are sorted with lessIgnoringCase. isFolder,
 * identity and subfolders follow symbolic links. attributes and fileAttributes look at the link
 * itself first.
 */
#include "inputs/posix_file_system.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>

#include "platform/filesystem.h"

namespace vlmk {
namespace {

FileSystemFailure failure(int errorNumber) {
    return FileSystemFailure(errorNumber, std::strerror(errorNumber));
}

unsigned char foldCase(unsigned char c) {
    return (c >= 'A' && c <= 'Z') ? static_cast<unsigned char>(c - 'A' + 'a') : c;
}

// Case-insensitive in ASCII; names that differ only in case by their bytes
// (the order of platform/filesystem.h's listings).
bool lessIgnoringCase(std::string_view a, std::string_view b) {
    // "ab" sorts before "ABC" because the shorter one wins on equal folded bytes. For "Abc"
    // against "abc", the raw bytes decide: 'A' (65) < 'a' (97), so "Abc" comes first.
    const std::size_t common = std::min(a.size(), b.size());
    for (std::size_t i = 0; i < common; ++i) {
        const unsigned char x = foldCase(static_cast<unsigned char>(a[i]));
        const unsigned char y = foldCase(static_cast<unsigned char>(b[i]));
        if (x != y) return x < y;
    }
    if (a.size() != b.size()) return a.size() < b.size();
    return a < b;
}

struct DirCloser {
    void operator()(DIR* dir) const { closedir(dir); }
};
using DirHandle = std::unique_ptr<DIR, DirCloser>;

// Calls `visit(entry, dirFd)` for each entry but "." and "..". A folder that
// cannot be opened throws, unless `missingIsEmpty` and it does not exist.
template <typename Visit>
void forEachEntry(const std::string& folder, bool missingIsEmpty, Visit visit) {
    // opendir("") fails with ENOENT, so an empty folder name lists as empty only when
    // missingIsEmpty is set.
    DirHandle dir(opendir(folder.empty() ? "" : folder.c_str()));
    if (!dir) {
        // ENOTDIR counts as missing too, so a path through a plain file lists as empty for
        // listFiles.
        if (missingIsEmpty && (errno == ENOENT || errno == ENOTDIR)) return;
        throw failure(errno);
    }
    const int fd = dirfd(dir.get());
    for (;;) {
        // readdir returns null both at the end and on an error; clearing errno first is what tells
        // them apart.
        errno = 0;
        const dirent* entry = readdir(dir.get());
        if (entry == nullptr) {
            if (errno != 0) throw failure(errno);
            return;
        }
        const char* name = entry->d_name;
        if (name[0] == '.' && (name[1] == '\0' || (name[1] == '.' && name[2] == '\0'))) continue;
        // The descriptor lets the visitor stat names relative to the open directory without
        // rebuilding paths.
        visit(*entry, fd);
    }
}

}  // namespace

bool PosixFileSystem::isFolder(const std::string& path) const {
    struct stat info;
    // stat follows links, so a link to a folder counts as a folder, while a broken link does not.
    return !path.empty() && stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

std::uint32_t PosixFileSystem::attributes(const std::string& path) const {
    struct stat info;
    // GetAttributes describes a failure by its text only; ask first so the
    // error number is known.
    if (lstat(path.c_str(), &info) != 0) throw failure(errno);
    try {
        return GetAttributes(path);
    } catch (const std::exception&) {
        // The path vanished between the two calls; ENOENT stands in for the error GetAttributes
        // does not give.
        throw failure(ENOENT);  // it went away in between
    }
}

FolderIdentity PosixFileSystem::identity(const std::string& path) const {
    struct stat info;
    if (stat(path.c_str(), &info) != 0) throw failure(errno);
    // Device and inode are equal for one folder reached through two paths or links.
    return {static_cast<std::uint64_t>(info.st_dev), static_cast<std::uint64_t>(info.st_ino)};
}

std::vector<Subfolder> PosixFileSystem::subfolders(const std::string& folder) const {
    std::vector<Subfolder> result;
    forEachEntry(folder, false, [&](const dirent& entry, int fd) {
        // A DT_UNKNOWN or DT_LNK entry may still be a folder, so only those types and DT_DIR go on
        // to the stat.
        if (entry.d_type != DT_DIR && entry.d_type != DT_LNK && entry.d_type != DT_UNKNOWN) return;
        struct stat info;
        // A flag of 0 follows links: a link to a folder is listed with its target's identity, and
        // a broken link is skipped.
        if (fstatat(fd, entry.d_name, &info, 0) != 0 || !S_ISDIR(info.st_mode)) return;
        result.push_back({entry.d_name, {static_cast<std::uint64_t>(info.st_dev),
                                         static_cast<std::uint64_t>(info.st_ino)}});
    });
    std::sort(result.begin(), result.end(), [](const Subfolder& a, const Subfolder& b) {
        return lessIgnoringCase(a.name, b.name);
    });
    return result;
}

std::vector<std::string> PosixFileSystem::listFiles(const std::string& folder,
                                                    const std::string& pattern) const {
    std::vector<std::string> names;
    forEachEntry(folder, true, [&](const dirent& entry, int fd) {
        // Folders reported by d_type are dropped before any stat, and the pattern is checked
        // before the stat too.
        if (entry.d_type == DT_DIR || !MatchesPattern(entry.d_name, pattern)) return;
        if (entry.d_type != DT_REG) {
            struct stat info;
            // Links to files and other non-folder objects are kept; broken links and links to
            // folders are dropped.
            if (fstatat(fd, entry.d_name, &info, 0) != 0 || S_ISDIR(info.st_mode)) return;
        }
        names.emplace_back(entry.d_name);
    });
    std::sort(names.begin(), names.end(),
              [](const std::string& a, const std::string& b) { return lessIgnoringCase(a, b); });
    return names;
}

std::optional<std::uint32_t> PosixFileSystem::fileAttributes(const std::string& path) const {
    struct stat info;
    // Missing or empty paths give nullopt rather than a failure.
    if (path.empty() || lstat(path.c_str(), &info) != 0) return std::nullopt;
    std::uint32_t word = 0;
    if (S_ISLNK(info.st_mode)) {
        word |= kAttributeSymlink;
        // A link keeps kAttributeSymlink and takes the rest from its target; a broken link gives
        // nullopt.
        if (stat(path.c_str(), &info) != 0) return std::nullopt;
    }
    if (S_ISDIR(info.st_mode)) return std::nullopt;
    if (S_ISREG(info.st_mode)) word |= kAttributeNormal;
    // Only the owner's write bit is read, whoever is running.
    if ((info.st_mode & S_IWUSR) == 0) word |= kAttributeReadOnly;
    std::string_view name = path;
    name = name.substr(name.rfind('/') == std::string_view::npos ? 0 : name.rfind('/') + 1);
    // "/a/.cfg" is hidden, but a name of just "." is not.
    if (name.size() > 1 && name.front() == '.') word |= kAttributeHidden;
    return word;
}

}  // namespace vlmk
