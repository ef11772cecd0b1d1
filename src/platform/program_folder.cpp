/*
 * Chooses the data folder by asking the caller's `exists` about two candidate Samples paths; it
 * reads no file system itself.
 */
#include "platform/program_folder.h"

#include <filesystem>

namespace vlmk {

std::string FindProgramFolder(const std::string& executableFolder,
                              const std::function<bool(const std::string&)>& exists) {
    namespace fs = std::filesystem;
    const fs::path beside(executableFolder);
    if (exists((beside / "Samples").string())) return executableFolder;
    // Normalised lexically, so links are not followed.
    const fs::path shared = (beside / ".." / "share" / "vellumark").lexically_normal();
    if (exists((shared / "Samples").string())) return shared.string();
    return executableFolder;
}

}  // namespace vlmk
