/*
 * Turns items dragged from a file manager into entries of the input list. LocalPathsFromUriList
 * splits a uri-list into trimmed lines, drops blank and "#" lines, and passes each line to
 * localPath. localPath keeps only "file:" addresses with an empty or "localhost" host and
 * percent-decodes them. ListView1_OLEDragOver runs the same parse to decide whether a drop is
 * accepted. ListView1_OLEDragDrop takes paths already parsed: it appends a plain path at once, or
 * walks a folder and appends every file below it.
 */
#include "inputs/drop.h"

#include "walk/folder_walk.h"

namespace vlmk {
namespace {

int hexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    // -1 marks a character that is not a hex digit, which callers test before using the value.
    return -1;
}

std::string percentDecoded(std::string_view text) {
    std::string bytes;
    bytes.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        // A "%" without two hex digits after it, as in "%zz" or a trailing "%4", is copied
        // literally.
        if (text[i] == '%' && i + 2 < text.size() && hexValue(text[i + 1]) >= 0 &&
            hexValue(text[i + 2]) >= 0) {
            // "%20" gives 2*16+0 = 32, a space; "%C3" gives 12*16+3 = 195 as a raw byte, without
            // any UTF-8 check.
            bytes.push_back(static_cast<char>(hexValue(text[i + 1]) * 16 + hexValue(text[i + 2])));
            i += 2;
        } else {
            bytes.push_back(text[i]);
        }
    }
    return bytes;
}

// Only `text` is folded to lower case, so `prefix` must already be lower case.
bool startsWithIgnoringCase(std::string_view text, std::string_view prefix) {
    if (text.size() < prefix.size()) return false;
    for (std::size_t i = 0; i < prefix.size(); ++i) {
        char c = text[i];
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        if (c != prefix[i]) return false;
    }
    return true;
}

// The path of one "file:" address, or "" when it is not a local one.
std::string localPath(std::string_view address) {
    if (!startsWithIgnoringCase(address, "file:")) return {};
    // Five characters is the length of "file:".
    address.remove_prefix(5);
    if (address.substr(0, 2) == "//") {
        address.remove_prefix(2);
        const std::size_t slash = address.find('/');
        if (slash == std::string_view::npos) return {};
        const std::string_view authority = address.substr(0, slash);
        // The size of 9 together with the prefix test makes this an exact match, ignoring case, so
        // "localhost.example" fails.
        const bool local = authority.empty() || (authority.size() == 9 &&
                                                 startsWithIgnoringCase(authority, "localhost"));
        if (!local) return {};
        // The slash stays, because the path must start with one.
        address.remove_prefix(slash);
    }
    // A relative form such as "file:p" is rejected.
    if (address.empty() || address.front() != '/') return {};
    // A query or fragment is no part of a file's name ("#" and "?" in a
    // name arrive escaped).
    address = address.substr(0, address.find_first_of("?#"));
    // Decoding comes after the cut, so an escaped "%3F" stays in the name as "?".
    return percentDecoded(address);
}

}  // namespace

std::vector<std::string> LocalPathsFromUriList(std::string_view uriList) {
    std::vector<std::string> paths;
    while (!uriList.empty()) {
        std::size_t end = uriList.find('\n');
        std::string_view line = uriList.substr(0, end);
        // A last line without "\n" is taken whole and then ends the loop.
        uriList.remove_prefix(end == std::string_view::npos ? uriList.size() : end + 1);
        while (!line.empty() && (line.back() == '\r' || line.back() == ' ')) line.remove_suffix(1);
        while (!line.empty() && line.front() == ' ') line.remove_prefix(1);
        if (line.empty() || line.front() == '#') continue;
        std::string path = localPath(line);
        // Addresses that localPath rejects give "" and are left out.
        if (!path.empty()) paths.push_back(std::move(path));
    }
    return paths;
}

bool ListView1_OLEDragOver(std::string_view uriList) {
    // The whole list is parsed on each drag-over call.
    return !LocalPathsFromUriList(uriList).empty();
}

void ListView1_OLEDragDrop(const std::vector<std::string>& paths, const InputsHost& host) {
    Procedure proc(host.reporter, kDragDropLocation);
    for (const std::string& path : paths) {
        proc.step(100, [&] {
            // A path counts as a folder only if IsFolder and bit 16 of its attributes both say so;
            // anything else is appended unchanged.
            const bool folder =
                IsFolder(path, host.files) && (host.files.attributes(path) & 16) != 0;
            if (!folder) {
                host.list.append(path);
                return;
            }
            // The walk starts from the dropped folder with a trailing "/".
            std::vector<std::string> folders{path + "/"};
            GetSubDirectories2016(folders, true, {host.files, host.reporter, host.events, {}});
            // A failure anywhere in the walk ends this path's step. Files appended before it stay
            // in the list.
            AddTreeFiles(folders, "*.*", host.files, host.events, proc,
                         [&](std::string&& file) { host.list.append(file); }, {100, 100});
        });
    }
}

}  // namespace vlmk
