#include "cli/entry_names.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstring>
#include <string_view>
#include <unordered_map>

namespace vlmk {
namespace {

// Below this many names in one folder, one look-up each is cheaper than a
// listing.
constexpr std::size_t kListingThreshold = 16;
// A listing stops after this many folder entries per name sought, so a huge
// folder holding a few of the names is not read whole.
constexpr std::size_t kListingEntriesPerName = 64;

enum class Found : char { Unknown, Yes, No };

// An lstat error that means no file has this name.
bool namesNothing(int error) {
    return error == ENOENT || error == ENOTDIR || error == ENAMETOOLONG;
}

// Looks the names up in one listing of `folder`; each name is the last part
// of its entry, a plain name (not "", "." or ".."). A name the listing cannot
// settle stays Unknown.
void lookUpInListing(const std::string& folder, const std::vector<std::string_view>& names,
                     std::vector<Found>& found) {
    int fd = ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) {
        // What lstat would say of every name in it.
        if (namesNothing(errno)) found.assign(names.size(), Found::No);
        return;
    }
    DIR* dir = fdopendir(fd);
    if (dir == nullptr) {
        ::close(fd);
        return;
    }
    std::unordered_multimap<std::string_view, std::size_t> sought;
    for (std::size_t k = 0; k < names.size(); ++k) sought.emplace(names[k], k);
    std::size_t budget = kListingEntriesPerName * names.size();
    bool whole = false;
    for (;;) {
        errno = 0;
        const dirent* entry = ::readdir(dir);
        if (entry == nullptr) {
            whole = errno == 0;
            break;
        }
        auto [first, last] = sought.equal_range(std::string_view(entry->d_name));
        for (auto it = first; it != last; ++it) found[it->second] = Found::Yes;
        if (--budget == 0) break;
    }
    ::closedir(dir);
    if (!whole) return;
    for (Found& one : found) {
        if (one == Found::Unknown) one = Found::No;
    }
}

bool isPlainName(std::string_view name) { return !name.empty() && name != "." && name != ".."; }

// `name` joined to `folder`, without its leading "./".
std::string absoluteName(const std::string& folder, std::string_view name) {
    while (name.starts_with("./")) {
        name.remove_prefix(2);
        while (name.starts_with('/')) name.remove_prefix(1);
    }
    std::string path = folder;
    if (path.back() != '/') path.push_back('/');
    if (name != ".") path.append(name);
    return path;
}

bool endsWithAnyCase(std::string_view text, std::string_view suffix) {
    if (text.size() < suffix.size()) return false;
    text.remove_prefix(text.size() - suffix.size());
    for (std::size_t i = 0; i < suffix.size(); ++i) {
        char c = text[i];
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        if (c != suffix[i]) return false;
    }
    return true;
}

// Sorts the entries, all from `origin`: appends the positions of those to
// make absolute to `local`, and marks those refused in `refuse`.
void classify(const std::vector<std::string>& entries, EntryOrigin origin,
              std::vector<std::size_t>& local, std::vector<bool>& refuse) {
    // Relative entries by folder part: "a/b/c" is "c" in "a/b".
    std::unordered_map<std::string, std::vector<std::size_t>> byFolder;
    std::vector<std::size_t> single;
    for (std::size_t i = 0; i < entries.size(); ++i) {
        const std::string& entry = entries[i];
        if (entry.empty() || entry.front() == '/') continue;
        std::size_t slash = entry.rfind('/');
        std::string_view name = slash == std::string::npos
                                    ? std::string_view(entry)
                                    : std::string_view(entry).substr(slash + 1);
        if (!isPlainName(name)) {
            single.push_back(i);
            continue;
        }
        byFolder[slash == std::string::npos ? std::string() : entry.substr(0, slash)].push_back(i);
    }

    std::vector<std::size_t> nothing;
    for (auto& [folder, members] : byFolder) {
        std::vector<Found> found(members.size(), Found::Unknown);
        if (members.size() >= kListingThreshold) {
            std::vector<std::string_view> names;
            for (std::size_t i : members) {
                std::string_view entry = entries[i];
                names.push_back(folder.empty() ? entry : entry.substr(folder.size() + 1));
            }
            lookUpInListing(folder, names, found);
        }
        for (std::size_t k = 0; k < members.size(); ++k) {
            if (found[k] == Found::Yes) local.push_back(members[k]);
            if (found[k] == Found::No) nothing.push_back(members[k]);
            if (found[k] == Found::Unknown) single.push_back(members[k]);
        }
    }
    for (std::size_t i : single) {
        struct stat info;
        if (::lstat(entries[i].c_str(), &info) == 0 || !namesNothing(errno)) {
            local.push_back(i);
        } else {
            nothing.push_back(i);
        }
    }

    for (std::size_t i : nothing) {
        if (HasScheme(entries[i])) continue;
        if (origin == EntryOrigin::CommandLine) {
            refuse[i] = true;
        } else if (NamesAFile(entries[i])) {
            local.push_back(i);
        }
    }
}

}  // namespace

bool HasScheme(std::string_view entry) {
    auto letter = [](char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); };
    if (entry.empty() || !letter(entry.front())) return false;
    for (std::size_t i = 1; i < entry.size(); ++i) {
        const char c = entry[i];
        if (c == ':') return entry.substr(i).starts_with("://");
        if (!letter(c) && !(c >= '0' && c <= '9') && c != '+' && c != '-' && c != '.') {
            return false;
        }
    }
    return false;
}

bool NamesAFile(std::string_view line) {
    if (line.starts_with("./") || line.starts_with("../")) return true;
    for (std::string_view suffix : {".htm", ".html", ".warc", ".warc.gz"}) {
        if (endsWithAnyCase(line, suffix)) return true;
    }
    return false;
}

std::vector<std::size_t> ResolveEntryNames(std::vector<std::string>& entries, EntryOrigin origin) {
    std::vector<std::size_t> local;
    std::vector<bool> refuse(entries.size(), false);
    classify(entries, origin, local, refuse);
    if (!local.empty()) {
        char buffer[PATH_MAX];
        if (::getcwd(buffer, sizeof buffer) == nullptr) {
            throw CurrentFolderUnknown(std::strerror(errno));
        }
        const std::string folder = buffer;
        for (std::size_t i : local) entries[i] = absoluteName(folder, entries[i]);
    }
    std::vector<std::size_t> refused;
    for (std::size_t i = 0; i < entries.size(); ++i) {
        if (refuse[i]) refused.push_back(i);
    }
    return refused;
}

}  // namespace vlmk
