// Telling local documents from web addresses among the tool's entries.
//
// The run takes an entry that starts with "/" for a local document and most
// other texts for web addresses. So that a file name never turns into a web
// address, a relative entry that names an existing path (from the current
// folder) is made absolute, as a file dialog returns names; so is one whose
// look-up fails for any reason but "no such file or folder" (ENOENT,
// ENOTDIR, ENAMETOOLONG: no file can have that name): it is a document that
// cannot be read, and its error report will say why.
//
// A relative entry that names nothing is read as a web address only when it
// can mean one where it comes from (EntryOrigin): on the command line it
// must be written with its scheme ("http://"), or it is refused, so a
// mistyped file name never becomes a request to a host named after it; in a
// list, where an address list may hold "example.org/page", it may leave the
// scheme out, unless it has the form of a file name (NamesAFile), which is
// made absolute like an existing one and so is never fetched.
#pragma once

#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/failure.h"

namespace vlmk {

// The current folder is needed and cannot be determined (for example, it is
// longer than PATH_MAX); what() is the system's text.
class CurrentFolderUnknown : public Failure {
public:
    using Failure::Failure;
};

// Where entries come from.
enum class EntryOrigin {
    CommandLine,  // an argument of the tool
    List,         // a line of an -l list
};

// The description of a refused entry of the command line.
inline constexpr const char* kNoSuchEntry =
    "No such file or directory (for a web address, write http://...)";

// True when `entry` begins with a scheme and "://" ("http://", "ftp://").
bool HasScheme(std::string_view entry);

// True when a list line without a scheme has the form of a file name: it
// begins with "./" or "../", or ends in ".htm", ".html", ".warc" or
// ".warc.gz" (letters in any case).
bool NamesAFile(std::string_view line);

// What the look-up of a name said of the path it names, as far as the
// folder walk needs it (links not followed).
enum class EntryType : char {
    Unknown,   // not looked at, a link, or of a type the look-up did not give
    Folder,    // a folder
    NoFolder,  // a regular file, a FIFO, a device or a socket
};

// Listings of folders kept from one call of ResolveEntryNames to the next,
// so that the names of one folder that come in many calls (a long command
// line, a list read as the run goes) are looked up in one listing. A name
// a kept listing lacks is looked up on its own, so a file made since is
// found. The first calls list no folder, so that the run starts at once:
// their names are looked up one by one until a thousand or so were, enough
// documents for the workers to read while a folder is listed.
class FolderListings {
public:
    FolderListings();
    ~FolderListings();
    FolderListings(const FolderListings&) = delete;
    FolderListings& operator=(const FolderListings&) = delete;

    // A call of ResolveEntryNames with `names` entries begins; whether it
    // may list folders.
    bool beginCall(std::size_t names) {
        const bool mayList = namesBefore_ >= kNamesBeforeListing;
        namesBefore_ += names;
        return mayList;
    }

    struct Listing;
    // The whole listing of `folder` kept, or nullptr.
    const Listing* find(std::string_view folder) const;
    // Keeps `listing`, the whole listing of its folder, in place of the
    // oldest kept when there are more than a few.
    void keep(std::unique_ptr<Listing> listing);

private:
    static constexpr std::size_t kNamesBeforeListing = 1024;
    std::vector<std::unique_ptr<Listing>> kept_;
    std::size_t namesBefore_ = 0;  // looked up by the calls so far
};

// Makes the local names among `entries`, all from `origin`, absolute in
// place, by the rules above. Returns the positions (from 0, ascending) of
// the refused entries, which are left as they are. Many names of one folder
// are looked up with one listing of the folder rather than one call each.
// Throws CurrentFolderUnknown when a name needs the current folder and
// getcwd fails; the entries are then unchanged.
//
// `types`, when not empty, has one place for each entry and receives what
// the look-ups said of each, so most names need no other look-up to tell a
// file from a folder: absolute names too are looked up in a listing of
// their folder when many share it, and are left Unknown otherwise.
//
// `listings`, when given, keeps the listings made for the next calls and
// answers from those it kept.
std::vector<std::size_t> ResolveEntryNames(std::span<std::string> entries, EntryOrigin origin,
                                           std::span<EntryType> types = {},
                                           FolderListings* listings = nullptr);

}  // namespace vlmk
