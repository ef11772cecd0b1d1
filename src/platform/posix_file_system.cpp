/*
 * Answers the folder walk's FileSystem questions with POSIX calls. Single paths go through stat
 * and lstat. Listings go through forEachEntry, which opens the folder once and hands each entry,
 * with the folder's descriptor, to a callback. Each callback uses the entry's listed kind to
 * decide whether to examine it, and examineIn and attributeWord turn what fstatat reports into the
 * attribute word. Every listing collects its entries and then sorts them with ListingOrderLess,
 * since readdir yields them in no set order.
 */
#include "platform/posix_file_system.h"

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

// Pairs the error number with strerror's text for it; callers pass errno directly, before another
// call can overwrite it.
FileSystemFailure failure(int errorNumber) {
    return FileSystemFailure(errorNumber, std::strerror(errorNumber));
}

struct DirCloser {
    void operator()(DIR* dir) const { closedir(dir); }
};
using DirHandle = std::unique_ptr<DIR, DirCloser>;

// Calls `visit(entry, dirFd)` for each entry but "." and "..". A folder that
// cannot be opened throws, unless `missingIsEmpty` and it does not exist.
template <typename Visit>
void forEachEntry(const std::string& folder, bool missingIsEmpty, Visit visit) {
    DirHandle dir(opendir(folder.empty() ? "" : folder.c_str()));
    if (!dir) {
        // ENOTDIR covers a path that names a file or runs through one, so with `missingIsEmpty` it
        // reads as an empty folder, like a missing one; subfolders passes false and throws in both
        // cases.
        if (missingIsEmpty && (errno == ENOENT || errno == ENOTDIR)) return;
        throw failure(errno);
    }
    const int fd = dirfd(dir.get());
    for (;;) {
        // Cleared before each read: readdir returns null both at the end and on an error, and only
        // a nonzero errno tells them apart.
        errno = 0;
        const dirent* entry = readdir(dir.get());
        if (entry == nullptr) {
            if (errno != 0) throw failure(errno);
            return;
        }
        const char* name = entry->d_name;
        // Only the exact names "." and ".." are skipped; ".x" and "..x" are passed on.
        if (name[0] == '.' && (name[1] == '\0' || (name[1] == '.' && name[2] == '\0'))) continue;
        visit(*entry, fd);
    }
}

// ".profile" is hidden; "." (by its length) and ".." are not.
bool isHiddenName(std::string_view name) {
    return name.size() > 1 && name.front() == '.' && name != "..";
}

// The attribute word from what lstat said of an entry and, for a link, what
// stat said of its target (nothing: a dangling link).
std::uint32_t attributeWord(const struct stat& own, const struct stat* target,
                            std::string_view name) {
    std::uint32_t word = 0;
    const struct stat* kind = &own;
    if (S_ISLNK(own.st_mode)) {
        word |= kAttributeSymlink;
        if (target != nullptr) kind = target;
    }
    if (S_ISDIR(kind->st_mode)) word |= kAttributeDirectory;
    if (S_ISREG(kind->st_mode)) word |= kAttributeNormal;
    if ((kind->st_mode & S_IWUSR) == 0) word |= kAttributeReadOnly;
    if (isHiddenName(name)) word |= kAttributeHidden;
    return word;
}

// Trailing slashes are dropped but a lone "/" is kept, so "a/b/" gives "b", and "/" gives the
// empty name after its slash, which is not hidden.
std::string_view lastName(std::string_view path) {
    while (path.size() > 1 && path.back() == '/') path.remove_suffix(1);
    const std::size_t slash = path.rfind('/');
    return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

// Examines `name` in the open folder `fd`: its attribute word and, when it
// leads to a folder, its identity. False when it cannot be examined.
bool examineIn(int fd, const dirent& entry, std::uint32_t& word, FolderIdentity* identity) {
    struct stat own;
    // A link or an unknown kind is examined without following, to learn whether it is a link; a
    // kind the listing gave for certain is examined with links followed.
    if (entry.d_type == DT_LNK || entry.d_type == DT_UNKNOWN) {
        if (fstatat(fd, entry.d_name, &own, AT_SYMLINK_NOFOLLOW) != 0) return false;
    } else if (fstatat(fd, entry.d_name, &own, 0) != 0) {
        return false;
    }
    struct stat target;
    const bool link = S_ISLNK(own.st_mode);
    const bool reached = link && fstatat(fd, entry.d_name, &target, 0) == 0;
    // A link counts only when its target can be reached; a dangling one fails here, so every
    // listing that uses examineIn leaves it out.
    if (link && !reached) return false;  // a dangling link is nothing
    word = attributeWord(own, link ? &target : nullptr, entry.d_name);
    if (identity != nullptr) {
        // The identity is that of the place the entry leads to, so a link and its target folder
        // compare equal.
        const struct stat& kind = link ? target : own;
        *identity = {static_cast<std::uint64_t>(kind.st_dev),
                     static_cast<std::uint64_t>(kind.st_ino)};
    }
    return true;
}

}  // namespace

bool PosixFileSystem::isFolder(const std::string& path) const {
    struct stat info;
    return !path.empty() && stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

std::uint32_t PosixFileSystem::attributes(const std::string& path) const {
    struct stat own;
    if (lstat(path.c_str(), &own) != 0) throw failure(errno);
    struct stat target;
    // Unlike examineIn, a dangling link is not an error here: it gets the symlink bit over its own
    // kind and permission bits.
    const bool reached = S_ISLNK(own.st_mode) && stat(path.c_str(), &target) == 0;
    return attributeWord(own, reached ? &target : nullptr, lastName(path));
}

FolderIdentity PosixFileSystem::identity(const std::string& path) const {
    struct stat info;
    // stat follows links, so a folder and a link to it give one identity.
    if (stat(path.c_str(), &info) != 0) throw failure(errno);
    return {static_cast<std::uint64_t>(info.st_dev), static_cast<std::uint64_t>(info.st_ino)};
}

std::vector<Subfolder> PosixFileSystem::subfolders(const std::string& folder) const {
    std::vector<Subfolder> result;
    forEachEntry(folder, false, [&](const dirent& entry, int fd) {
        // Entries listed as regular files, FIFOs, sockets or devices cannot lead to a folder, so
        // they are skipped without a stat call.
        if (entry.d_type != DT_DIR && entry.d_type != DT_LNK && entry.d_type != DT_UNKNOWN) return;
        Subfolder sub;
        if (!examineIn(fd, entry, sub.attributes, &sub.identity)) return;
        // A link or unknown entry that turned out not to reach a folder is dropped here.
        if ((sub.attributes & kAttributeDirectory) == 0) return;
        sub.name = entry.d_name;
        result.push_back(std::move(sub));
    });
    std::sort(result.begin(), result.end(), [](const Subfolder& a, const Subfolder& b) {
        return ListingOrderLess(a.name, b.name);
    });
    return result;
}

std::vector<std::string> PosixFileSystem::listFiles(const std::string& folder,
                                                    const std::string& pattern) const {
    std::vector<std::string> names;
    forEachEntry(folder, true, [&](const dirent& entry, int fd) {
        // A DT_REG entry is taken without examining it. Any other kind not listed as a folder is
        // examined with links followed, which leaves out dangling links and links to folders but
        // keeps FIFOs and devices.
        if (entry.d_type == DT_DIR || !MatchesPattern(entry.d_name, pattern)) return;
        if (entry.d_type != DT_REG) {
            struct stat info;
            if (fstatat(fd, entry.d_name, &info, 0) != 0 || S_ISDIR(info.st_mode)) return;
        }
        names.emplace_back(entry.d_name);
    });
    std::sort(names.begin(), names.end(),
              [](const std::string& a, const std::string& b) { return ListingOrderLess(a, b); });
    return names;
}

std::optional<std::uint32_t> PosixFileSystem::fileAttributes(const std::string& path) const {
    struct stat own;
    // An empty path is refused before lstat is called.
    if (path.empty() || lstat(path.c_str(), &own) != 0) return std::nullopt;
    struct stat target;
    const bool link = S_ISLNK(own.st_mode);
    if (link && stat(path.c_str(), &target) != 0) return std::nullopt;
    // A folder, or a link to one, gives nothing, as a dangling link does just above.
    if (S_ISDIR((link ? target : own).st_mode)) return std::nullopt;
    return attributeWord(own, link ? &target : nullptr, lastName(path));
}

std::vector<FileEntry> PosixFileSystem::files(const std::string& folder,
                                              const std::string& pattern) const {
    std::vector<FileEntry> result;
    forEachEntry(folder, true, [&](const dirent& entry, int fd) {
        if (entry.d_type == DT_DIR || !MatchesPattern(entry.d_name, pattern)) return;
        FileEntry file;
        // A non-hidden regular file takes 32 from the listing alone, so its read-only bit stays
        // unknown. A hidden one is examined: 2|32 = 34 when its owner write bit is set, 35 when it
        // is clear.
        if (entry.d_type == DT_REG && !isHiddenName(entry.d_name)) {
            file.attributes = kAttributeNormal;  // see FileEntry
        } else if (!examineIn(fd, entry, file.attributes, nullptr)) {
            return;
        }
        // Catches links and unknown entries that examined as folders.
        if (file.attributes & kAttributeDirectory) return;
        file.name = entry.d_name;
        result.push_back(std::move(file));
    });
    std::sort(result.begin(), result.end(), [](const FileEntry& a, const FileEntry& b) {
        return ListingOrderLess(a.name, b.name);
    });
    return result;
}

}  // namespace vlmk
