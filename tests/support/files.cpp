/*
 * Gives tests a temporary folder that removes itself, plus helpers to write, read and list files
 * and to build a ladder of folder links. TempDir makes a unique folder on construction and deletes
 * it with all its contents on destruction; file() only joins names and creates nothing. Writing or
 * reading a file that cannot be opened throws runtime_error naming the path.
 */
#include <dirent.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include "support/test_support.h"

namespace vlmk::test {

TempDir::TempDir() {
    // mkdtemp replaces the X characters in place and creates the folder with mode 0700.
    std::string pattern = std::filesystem::temp_directory_path().string() + "/vlmk-test-XXXXXX";
    if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
    path_ = pattern;
}

TempDir::~TempDir() {
    std::error_code ignored;
    // Make read-only entries removable first.
    for (auto it = std::filesystem::recursive_directory_iterator(path_, ignored);
         it != std::filesystem::recursive_directory_iterator(); it.increment(ignored)) {
        std::filesystem::permissions(it->path(), std::filesystem::perms::owner_all,
                                     std::filesystem::perm_options::add, ignored);
    }
    std::filesystem::remove_all(path_, ignored);
}

std::string TempDir::file(std::string_view name) const { return path_ + "/" + std::string(name); }

void writeFile(const std::string& path, std::string_view bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    if (!out) throw std::runtime_error("cannot write " + path);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

void writeFileAt(const std::string& path, std::string_view bytes) {
    // Missing parent folders are created first, so a file several levels down is written in one
    // call.
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    writeFile(path, bytes);
}

// For levels 2 under T it writes T/0.htm, T/a/1.htm and T/a/a/2.htm, with T/b and T/a/b linking to
// the sibling folder a, and returns those levels + 1 paths from the top down; each file holds one
// link.
std::vector<std::string> makeLinkLadder(const std::string& top, int levels) {
    std::vector<std::string> files;
    std::string folder = top;
    for (int level = 0;; ++level) {
        files.push_back(folder + "/" + std::to_string(level) + ".htm");
        writeFile(files.back(), "<a href=x>");
        if (level == levels) return files;
        std::filesystem::create_directory(folder + "/a");
        std::filesystem::create_directory_symlink("a", folder + "/b");
        folder += "/a";
    }
}

std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) throw std::runtime_error("cannot read " + path);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

std::vector<std::string> listFolder(const std::string& path) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(path)) {
        names.push_back(entry.path().filename().string());
    }
    // Sorted by byte order, so the result does not depend on the order the folder is read in.
    std::sort(names.begin(), names.end());
    return names;
}

}  // namespace vlmk::test
