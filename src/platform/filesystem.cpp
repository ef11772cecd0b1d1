#include "platform/filesystem.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <memory>
#include <string_view>

#include "platform/failure.h"

namespace vlmk {
namespace {

unsigned char foldCase(unsigned char c) {
    return (c >= 'A' && c <= 'Z') ? static_cast<unsigned char>(c - 'A' + 'a') : c;
}

// Bytes in the UTF-8 character that starts at `at`; a stray byte counts as
// one character, so any byte string can be matched.
std::size_t characterLength(std::string_view text, std::size_t at) {
    unsigned char lead = static_cast<unsigned char>(text[at]);
    std::size_t expected = lead >= 0xF0 && lead <= 0xF7   ? 4
                           : lead >= 0xE0 && lead <= 0xEF ? 3
                           : lead >= 0xC0 && lead <= 0xDF ? 2
                                                          : 1;
    std::size_t length = 1;
    while (length < expected && at + length < text.size() &&
           (static_cast<unsigned char>(text[at + length]) & 0xC0) == 0x80) {
        ++length;
    }
    return length;
}

struct DirCloser {
    void operator()(DIR* dir) const { closedir(dir); }
};
using DirHandle = std::unique_ptr<DIR, DirCloser>;

// Opens `folder` for listing; null when it does not exist as a folder.
// Throws vlmk::Failure for any other refusal.
DirHandle openFolder(const std::string& folder) {
    DirHandle dir(opendir(folder.c_str()));
    if (!dir && errno != ENOENT && errno != ENOTDIR) throw systemFailure(errno);
    return dir;
}

// Calls `keep(name, dirFd)` for every entry other than "." and "..", then
// returns the names it accepted, sorted as the header describes.
template <typename Keep>
std::vector<std::string> listFolder(const std::string& folder, Keep keep) {
    std::vector<std::string> names;
    DirHandle dir = openFolder(folder);
    if (!dir) return names;
    int fd = dirfd(dir.get());
    for (;;) {
        errno = 0;
        const dirent* entry = readdir(dir.get());
        if (entry == nullptr) {
            if (errno != 0) throw systemFailure(errno);
            break;
        }
        std::string_view name = entry->d_name;
        if (name == "." || name == "..") continue;
        if (keep(entry->d_name, fd)) names.emplace_back(name);
    }
    std::sort(names.begin(), names.end(), ListingOrderLess);
    return names;
}

// Attributes of `name` inside the open folder `fd`, following links.
bool statIn(int fd, const char* name, struct stat& info) {
    return fstatat(fd, name, &info, 0) == 0;
}

}  // namespace

bool ListingOrderLess(std::string_view a, std::string_view b) {
    std::size_t common = std::min(a.size(), b.size());
    for (std::size_t i = 0; i < common; ++i) {
        unsigned char x = foldCase(static_cast<unsigned char>(a[i]));
        unsigned char y = foldCase(static_cast<unsigned char>(b[i]));
        if (x != y) return x < y;
    }
    if (a.size() != b.size()) return a.size() < b.size();
    return a < b;  // char_traits<char> compares bytes as unsigned
}

bool PathExists(const std::string& path) {
    struct stat info;
    return !path.empty() && stat(path.c_str(), &info) == 0;
}

bool IsExistingFile(const std::string& path) {
    struct stat info;
    return !path.empty() && stat(path.c_str(), &info) == 0 && !S_ISDIR(info.st_mode);
}

std::vector<std::string> ListFiles(const std::string& folder, const std::string& pattern) {
    // The same test as IsExistingFile on folder + "/" + name, made relative to
    // the open folder so a long folder path costs nothing per entry.
    return listFolder(folder, [&pattern](const char* name, int fd) {
        struct stat info;
        return MatchesPattern(name, pattern) && statIn(fd, name, info) && !S_ISDIR(info.st_mode);
    });
}

std::vector<std::string> ListSubfolders(const std::string& folder) {
    return listFolder(folder, [](const char* name, int fd) {
        struct stat info;
        return statIn(fd, name, info) && S_ISDIR(info.st_mode);
    });
}

std::uint32_t GetAttributes(const std::string& path) {
    struct stat info;
    if (lstat(path.c_str(), &info) != 0) throw systemFailure(errno);
    std::uint32_t word = 0;
    if (S_ISLNK(info.st_mode)) {
        word |= kAttributeSymlink;
        // A link takes the kind and permissions of its target; a dangling
        // link keeps only its own bits.
        struct stat target;
        if (stat(path.c_str(), &target) == 0) info = target;
    }
    if (S_ISDIR(info.st_mode)) word |= kAttributeDirectory;
    if (S_ISREG(info.st_mode)) word |= kAttributeNormal;
    // The owner's write bit, not access(W_OK): the answer then describes the
    // file itself, the same for every user, root included.
    if ((info.st_mode & S_IWUSR) == 0) word |= kAttributeReadOnly;

    std::string_view name = path;
    while (name.size() > 1 && name.back() == '/') name.remove_suffix(1);
    name = name.substr(name.rfind('/') == std::string_view::npos ? 0 : name.rfind('/') + 1);
    if (name.size() > 1 && name.front() == '.' && name != "..") word |= kAttributeHidden;
    return word;
}

namespace {

bool matchesOne(std::string_view text, std::string_view wild) {
    if (wild == "*.*") return true;  // every file, whatever its extension
    std::size_t t = 0;
    std::size_t w = 0;
    // Where the last "*" stood, and the first character of the text it may
    // still take on a retry.
    std::size_t starW = std::string_view::npos;
    std::size_t starT = 0;
    while (t < text.size()) {
        if (w < wild.size() && wild[w] == '*') {
            starW = w++;
            starT = t;
        } else if (w < wild.size() && wild[w] == '?') {
            ++w;
            t += characterLength(text, t);
        } else if (w < wild.size() && foldCase(static_cast<unsigned char>(wild[w])) ==
                                          foldCase(static_cast<unsigned char>(text[t]))) {
            ++w;
            ++t;
        } else if (starW != std::string_view::npos) {
            w = starW + 1;
            starT += characterLength(text, starT);
            t = starT;
        } else {
            return false;
        }
    }
    while (w < wild.size() && wild[w] == '*') ++w;
    return w == wild.size();
}

}  // namespace

bool MatchesPattern(const std::string& name, const std::string& pattern) {
    std::string_view rest = pattern;
    for (;;) {
        const std::size_t semicolon = rest.find(';');
        if (matchesOne(name, rest.substr(0, semicolon))) return true;
        if (semicolon == std::string_view::npos) return false;
        rest.remove_prefix(semicolon + 1);
    }
}

}  // namespace vlmk
