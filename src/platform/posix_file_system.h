// The FileSystem of the folder walk over the system's own calls.
#pragma once

#include "platform/filesystem.h"

namespace vlmk {

// Listings open the folder once and examine each entry relative to it, so a
// long folder path costs nothing per entry; the kind an entry's listing
// reports is trusted where it is certain (a folder, a regular file), and
// links and unknown kinds are examined. Attribute words are those of
// platform/filesystem.h's GetAttributes.
class PosixFileSystem : public FileSystem {
public:
    bool isFolder(const std::string& path) const override;
    std::uint32_t attributes(const std::string& path) const override;
    FolderIdentity identity(const std::string& path) const override;
    std::vector<Subfolder> subfolders(const std::string& folder) const override;
    std::vector<std::string> listFiles(const std::string& folder,
                                       const std::string& pattern) const override;
    std::optional<std::uint32_t> fileAttributes(const std::string& path) const override;
    std::vector<FileEntry> files(const std::string& folder,
                                 const std::string& pattern) const override;
};

}  // namespace vlmk
