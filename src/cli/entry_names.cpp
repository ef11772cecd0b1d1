#include "cli/entry_names.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstring>
#include <optional>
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

// A listing is kept for the next look-ups only up to this many entries.
constexpr std::size_t kKeptListingEntries = 1u << 18;
// Listings of this many folders are kept at most.
constexpr std::size_t kKeptListings = 4;

enum class Found : char { Unknown, Yes, No };

// An lstat error that means no file has this name.
bool namesNothing(int error) {
    return error == ENOENT || error == ENOTDIR || error == ENAMETOOLONG;
}

EntryType typeOfListed(unsigned char type) {
    if (type == DT_DIR) return EntryType::Folder;
    // A link may lead to a folder; some file systems list no types at all.
    if (type == DT_LNK || type == DT_UNKNOWN) return EntryType::Unknown;
    return EntryType::NoFolder;
}

EntryType typeOfMode(mode_t mode) {
    if (S_ISDIR(mode)) return EntryType::Folder;
    if (S_ISLNK(mode)) return EntryType::Unknown;
    return EntryType::NoFolder;
}

// The names sought in one listing, by their places: a table of places (each
// slot holds a place + 1, 0 when empty) rather than a node each, with the
// places of a name that repeats chained.
class SoughtNames {
public:
    explicit SoughtNames(const std::vector<std::string_view>& names) : names_(names) {
        std::size_t size = 16;
        while (size < 2 * names.size()) size *= 2;
        mask_ = size - 1;
        slots_.assign(size, 0);
        next_.assign(names.size(), 0);
        for (std::uint32_t k = 0; k < names.size(); ++k) {
            std::size_t slot = hash(names[k]) & mask_;
            while (slots_[slot] != 0 && names_[slots_[slot] - 1] != names[k]) {
                slot = (slot + 1) & mask_;
            }
            next_[k] = slots_[slot];
            slots_[slot] = k + 1;
        }
    }

    // Calls `each(k)` for every place k whose name is `name`.
    template <class Each>
    void find(std::string_view name, Each each) const {
        for (std::size_t slot = hash(name) & mask_; slots_[slot] != 0; slot = (slot + 1) & mask_) {
            if (names_[slots_[slot] - 1] != name) continue;
            for (std::uint32_t k = slots_[slot]; k != 0; k = next_[k - 1]) each(k - 1);
            return;
        }
    }

private:
    // Eight bytes at a time: names are short, and there is one look for
    // every name of the listing.
    static std::size_t hash(std::string_view name) {
        std::uint64_t h = name.size() * 0x9E3779B97F4A7C15ull;
        std::size_t i = 0;
        for (; i + 8 <= name.size(); i += 8) {
            std::uint64_t word;
            std::memcpy(&word, name.data() + i, 8);
            h = (h ^ word) * 0xBF58476D1CE4E5B9ull;
        }
        std::uint64_t rest = 0;
        for (; i < name.size(); ++i) rest = rest << 8 | static_cast<unsigned char>(name[i]);
        // Every bit of the words reaches the low bits the table uses.
        h ^= rest;
        h = (h ^ (h >> 30)) * 0xBF58476D1CE4E5B9ull;
        h = (h ^ (h >> 27)) * 0x94D049BB133111EBull;
        return static_cast<std::size_t>(h ^ (h >> 31));
    }

    const std::vector<std::string_view>& names_;
    std::vector<std::uint32_t> slots_;
    std::vector<std::uint32_t> next_;
    std::size_t mask_ = 0;
};

}  // namespace

// A whole listing: its names one after the other, each with the type it
// was listed with, and a table to find them.
struct FolderListings::Listing {
    std::string folder;
    std::string names;
    std::vector<std::uint32_t> ends;
    std::vector<EntryType> types;
    std::vector<std::string_view> views;
    std::optional<SoughtNames> index;

    void add(std::string_view name, EntryType type) {
        names.append(name);
        ends.push_back(static_cast<std::uint32_t>(names.size()));
        types.push_back(type);
    }
    // Once the listing is whole.
    void makeIndex() {
        views.reserve(ends.size());
        std::uint32_t begin = 0;
        for (std::uint32_t end : ends) {
            views.push_back(std::string_view(names).substr(begin, end - begin));
            begin = end;
        }
        index.emplace(views);
    }
};

FolderListings::FolderListings() = default;
FolderListings::~FolderListings() = default;

const FolderListings::Listing* FolderListings::find(std::string_view folder) const {
    for (const auto& listing : kept_) {
        if (listing->folder == folder) return listing.get();
    }
    return nullptr;
}

void FolderListings::keep(std::unique_ptr<Listing> listing) {
    if (kept_.size() == kKeptListings) kept_.erase(kept_.begin());
    kept_.push_back(std::move(listing));
}

namespace {

// Looks the names up in a kept listing of `folder`: a name it lacks stays
// Unknown, to be looked up on its own.
void lookUpInKept(const FolderListings::Listing& listing,
                  const std::vector<std::string_view>& names, std::vector<Found>& found,
                  std::vector<EntryType>& types) {
    for (std::size_t k = 0; k < names.size(); ++k) {
        listing.index->find(names[k], [&](std::size_t listed) {
            found[k] = Found::Yes;
            types[k] = listing.types[listed];
        });
    }
}

// Looks the names up in one listing of `folder` (the current folder when
// empty); each name is the last part of its entry, a plain name (not "",
// "." or ".."). A name the listing cannot settle stays Unknown; a name
// found gets the type it was listed with. With `listings`, a listing read
// whole is kept, unless it is too long, and a kept one answers; without
// `mayList`, only a kept one.
void lookUpInListing(const std::string& folder, const std::vector<std::string_view>& names,
                     std::vector<Found>& found, std::vector<EntryType>& types,
                     FolderListings* listings, bool mayList) {
    if (listings != nullptr) {
        if (const FolderListings::Listing* kept = listings->find(folder)) {
            lookUpInKept(*kept, names, found, types);
            return;
        }
    }
    if (!mayList) return;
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
    const SoughtNames sought(names);
    std::size_t budget = kListingEntriesPerName * names.size();
    bool whole = false;
    std::unique_ptr<FolderListings::Listing> listing;
    if (listings != nullptr) {
        listing = std::make_unique<FolderListings::Listing>();
        listing->folder = folder;
    }
    for (;;) {
        errno = 0;
        const dirent* entry = ::readdir(dir);
        if (entry == nullptr) {
            whole = errno == 0;
            break;
        }
        sought.find(entry->d_name, [&](std::size_t k) {
            found[k] = Found::Yes;
            types[k] = typeOfListed(entry->d_type);
        });
        if (listing) {
            if (listing->types.size() < kKeptListingEntries) {
                listing->add(entry->d_name, typeOfListed(entry->d_type));
            } else {
                listing.reset();
            }
        }
        if (--budget == 0) break;
    }
    ::closedir(dir);
    if (!whole) return;
    if (listing) {
        listing->makeIndex();
        listings->keep(std::move(listing));
    }
    for (Found& one : found) {
        if (one == Found::Unknown) one = Found::No;
    }
}

bool isPlainName(std::string_view name) { return !name.empty() && name != "." && name != ".."; }

// `name` joined to `folder`, without its leading "./", into `path`.
void absoluteName(std::string_view folder, std::string_view name, std::string& path) {
    while (name.starts_with("./")) {
        name.remove_prefix(2);
        while (name.starts_with('/')) name.remove_prefix(1);
    }
    path.assign(folder);
    if (path.back() != '/') path.push_back('/');
    if (name != ".") path.append(name);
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

// The names of one folder: "a/b/c" is "c" in "a/b", "/c" is "c" in "/".
struct Group {
    std::string_view folder;  // "" : the current folder
    std::vector<std::size_t> members;
};

// The last part of an entry of the group of `folder`.
std::string_view nameIn(std::string_view folder, std::string_view entry) {
    if (folder.empty()) return entry;
    return entry.substr(folder == "/" ? 1 : folder.size() + 1);
}

// Sorts the entries, all from `origin`: appends the positions of those to
// make absolute to `local`, marks those refused in `refuse`, and gives the
// types found in `types` (when not empty).
void classify(std::span<std::string> entries, EntryOrigin origin, std::span<EntryType> types,
              FolderListings* listings, std::vector<std::size_t>& local,
              std::vector<bool>& refuse) {
    const bool typed = !types.empty();
    const bool mayList = listings == nullptr || listings->beginCall(entries.size());
    std::vector<Group> groups;
    std::unordered_map<std::string_view, std::size_t> groupOf;
    std::size_t previous = groups.max_size();  // the group of the entry before, tried first
    std::vector<std::size_t> single;
    for (std::size_t i = 0; i < entries.size(); ++i) {
        const std::string_view entry = entries[i];
        if (entry.empty()) continue;
        // Absolute names are looked up only for their types.
        const bool absolute = entry.front() == '/';
        if (absolute && !typed) continue;
        const std::size_t slash = entry.rfind('/');
        if (!isPlainName(slash == std::string_view::npos ? entry : entry.substr(slash + 1))) {
            if (!absolute) single.push_back(i);
            continue;
        }
        const std::string_view folder = slash == std::string_view::npos
                                            ? std::string_view()
                                            : entry.substr(0, std::max<std::size_t>(slash, 1));
        if (previous == groups.max_size() || groups[previous].folder != folder) {
            const auto [it, added] = groupOf.try_emplace(folder, groups.size());
            if (added) groups.push_back({folder, {}});
            previous = it->second;
        }
        groups[previous].members.push_back(i);
    }

    std::vector<std::size_t> nothing;
    std::vector<std::string_view> names;
    std::vector<Found> found;
    std::vector<EntryType> listed;
    for (const Group& group : groups) {
        const std::vector<std::size_t>& members = group.members;
        found.assign(members.size(), Found::Unknown);
        listed.assign(members.size(), EntryType::Unknown);
        if (members.size() >= kListingThreshold) {
            names.clear();
            for (std::size_t i : members) names.push_back(nameIn(group.folder, entries[i]));
            lookUpInListing(std::string(group.folder), names, found, listed, listings, mayList);
        }
        const bool absolute = group.folder.starts_with('/');
        for (std::size_t k = 0; k < members.size(); ++k) {
            const std::size_t i = members[k];
            if (typed) types[i] = listed[k];
            if (absolute) continue;
            if (found[k] == Found::Yes) local.push_back(i);
            if (found[k] == Found::No) nothing.push_back(i);
            if (found[k] == Found::Unknown) single.push_back(i);
        }
    }
    for (std::size_t i : single) {
        struct stat info;
        if (::lstat(entries[i].c_str(), &info) == 0) {
            local.push_back(i);
            if (typed) types[i] = typeOfMode(info.st_mode);
        } else if (!namesNothing(errno)) {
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

std::vector<std::size_t> ResolveEntryNames(std::span<std::string> entries, EntryOrigin origin,
                                           std::span<EntryType> types, FolderListings* listings) {
    std::vector<std::size_t> local;
    std::vector<bool> refuse(entries.size(), false);
    std::fill(types.begin(), types.end(), EntryType::Unknown);
    classify(entries, origin, types, listings, local, refuse);
    if (!local.empty()) {
        char buffer[PATH_MAX];
        if (::getcwd(buffer, sizeof buffer) == nullptr) {
            throw CurrentFolderUnknown(std::strerror(errno));
        }
        // Built aside, then copied: an entry's own memory is used again when
        // it has room.
        std::string path;
        for (std::size_t i : local) {
            absoluteName(buffer, entries[i], path);
            entries[i].assign(path);
        }
    }
    std::vector<std::size_t> refused;
    for (std::size_t i = 0; i < entries.size(); ++i) {
        if (refuse[i]) refused.push_back(i);
    }
    return refused;
}

}  // namespace vlmk
