#include "walk/folder_walk.h"

#include <cerrno>
#include <functional>
#include <optional>
#include <unordered_set>

#include "walk/path_rules.h"

namespace vlmk {
namespace {

// Attribute words of a hidden system folder, with and without the link bit.
constexpr std::uint32_t kHiddenSystemFolder = 22;
constexpr std::uint32_t kHiddenSystemLink = 1046;
// A hidden regular file: the folder commands leave it out.
constexpr std::uint32_t kHiddenArchiveFile = 34;

struct Entry {
    std::string path;
    // One of the walk's starting folders: walked whatever came before it.
    bool start = false;
    // What its parent's listing said of it; a starting folder is asked.
    bool listed = false;
    std::uint32_t attributes = 0;
    FolderIdentity identity;
    // Reached again by another path: leaves the list once its level is done.
    bool again = false;
};

struct IdentityHash {
    std::size_t operator()(const FolderIdentity& identity) const noexcept {
        return std::hash<std::uint64_t>{}(identity.inode * 0x9E3779B97F4A7C15ULL ^ identity.device);
    }
};

// The folders one walk has descended into (listed the subfolders of): one
// identity each, so the walk's memory follows the folders it examines.
using Descended = std::unordered_set<FolderIdentity, IdentityHash>;

// The answers of IsFolder, the folder object and the attribute word for an
// entry: from its parent's listing when it has one (one examination per
// folder, made moments before), else from the file system.
bool isFolder(const Entry& entry, const FileSystem& files) {
    return entry.listed ? (entry.attributes & 16) != 0 : files.isFolder(entry.path);
}
FolderIdentity identityOf(const Entry& entry, const FileSystem& files) {
    return entry.listed ? entry.identity : files.identity(entry.path);
}
std::uint32_t attributesOf(const Entry& entry, const FileSystem& files) {
    return entry.listed ? entry.attributes : files.attributes(entry.path);
}

bool isRoot(const std::string& path) { return path.find_first_not_of('/') == std::string::npos; }

bool isSkippedFolder(std::uint32_t attributes) {
    return attributes == kHiddenSystemFolder || attributes == kHiddenSystemLink;
}

// The runtime's error number for a failure of the file system: 70
// (permission denied), 76 (path not found), or 0 for any other.
int runtimeError(const std::exception& failure) {
    const auto* system = dynamic_cast<const FileSystemFailure*>(&failure);
    if (system == nullptr) return 0;
    switch (system->errorNumber()) {
        case EACCES:
        case EPERM:
            return 70;
        case ENOENT:
        case ENOTDIR:
            return 76;
        default:
            return 0;
    }
}

void walk(std::vector<Entry>& list, bool recurse, Descended& descended, const WalkHost& host) {
    Procedure proc(host.reporter, kWalkLocation);
    std::vector<Entry> next;  // 104
    for (std::size_t i = 0; i < list.size();) {
        // A copy: a removal below must not pull the entry from under it.
        const Entry folder = list[i];
        const std::string& f = folder.path;
        try {
            if (!isFolder(folder, host.files)) {  // 108
                ++i;
                continue;
            }
            // A folder that another path has already descended into (a
            // link to it met before this one) is left out with everything
            // below it, as a link back up is, and before the path's length
            // counts: its files come once.
            if (!folder.start && descended.count(folder.identity) != 0) {
                list[i].again = true;
                ++i;
                continue;
            }
            if (CharacterCount(f) >= kPathLimit) {  // 110
                ++i;
                continue;
            }
            const FolderIdentity identity = identityOf(folder, host.files);         // 112
            host.events.yield();                                                    // 114
            if (!isRoot(f) && isSkippedFolder(attributesOf(folder, host.files))) {  // 116
                ++i;
                continue;
            }
            // Descended from here on, by this path alone, even when its
            // listing fails below.
            descended.insert(identity);
            for (Subfolder& sub : host.files.subfolders(f)) {       // 118
                host.events.yield();                                // 120
                const std::string& name = sub.name;                 // 122
                if (CharacterCount(name) >= kPathLimit) continue;   // 124
                if (HasBadChars(name)) continue;                    // 126
                if (name.find('?') != std::string::npos) continue;  // 128
                if (name == "." || name == "..") continue;          // 130
                // The folder itself, an ancestor (a link back up) or any
                // folder descended before: left out.
                if (descended.count(sub.identity) != 0) continue;
                next.push_back(
                    {f + name + "/", false, true, sub.attributes, sub.identity});  // 132, 134
            }
            ++i;
        } catch (const std::exception& failure) {
            // 138 to 148: an unreadable folder leaves the list; any other
            // failure leaves it where it is. Either way its other
            // subfolders are dropped and the walk goes on.
            const int error = runtimeError(failure);
            if (error == 0) {
                ++i;
                continue;
            }
            std::size_t first = 0;
            while (first < list.size() && list[first].path != f) ++first;
            // The entry that followed now stands at i, so nothing is
            // skipped: the first copy of the path is at i or before it.
            if (first < list.size()) list.erase(list.begin() + static_cast<std::ptrdiff_t>(first));
            if (host.unreadable) host.unreadable(f, error, failure.what());
        }
    }
    std::erase_if(list, [](const Entry& entry) { return entry.again; });
    if (recurse && !next.empty()) {
        proc.step(150, [&] { walk(next, true, descended, host); });
    }
    for (Entry& g : next) {  // 152
        if (proc.test(154, [&] { return isFolder(g, host.files); })) {
            proc.step(156, [&] { host.events.yield(); });
            if (proc.test(158, [&] {
                    return isRoot(g.path) || !isSkippedFolder(attributesOf(g, host.files));
                })) {
                proc.step(160, [&] { list.push_back(std::move(g)); });
            }
        }
    }
}

}  // namespace

bool IsFolder(const std::string& path, const FileSystem& files) { return files.isFolder(path); }

void GetSubDirectories2016(std::vector<std::string>& list, bool recurse, const WalkHost& host) {
    std::vector<Entry> entries;
    entries.reserve(list.size());
    for (std::string& path : list) entries.push_back({std::move(path), true, false, 0, {}, false});
    Descended descended;
    walk(entries, recurse, descended, host);
    list.clear();
    list.reserve(entries.size());
    for (Entry& entry : entries) list.push_back(std::move(entry.path));
}

void AddTreeFiles(const std::vector<std::string>& folders, const std::string& pattern,
                  const FileSystem& files, EventLoop& events, Procedure& proc, const EntrySink& add,
                  TreeSteps steps) {
    for (const std::string& listed : folders) {                          // 116
        const std::string folder = listed.substr(0, listed.size() - 1);  // 118
        std::vector<FileEntry> names;
        proc.step(steps.list, [&] {
            events.yield();
            names = files.files(folder, pattern);
        });
        // A name holds no "/", so cleaning folder "/" name is cleaning the
        // folder part and appending the name: done once per folder.
        const std::string prefix = CleanPath(folder + "/");
        for (const FileEntry& file : names) {                              // 122
            if (!file.name.empty() && file.name.front() == '~') continue;  // 124
            // 126, 128: an existing file when listed, with the word it had;
            // events that ran in between may have removed or changed it,
            // so then it is examined again.
            proc.step(steps.add, [&] {
                std::string path = prefix + file.name;
                std::uint32_t attributes = file.attributes;
                if (events.turn()) {
                    const std::optional<std::uint32_t> now = files.fileAttributes(path);
                    if (!now) return;
                    attributes = *now;
                }
                if (attributes != kHiddenArchiveFile) add(std::move(path));
            });
        }  // 130
    }
}

}  // namespace vlmk
