// The system's FileSystem: attribute words, listings with their words and
// identities, and failures with their error numbers.
#include "platform/posix_file_system.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cerrno>
#include <filesystem>

#include "support/test_support.h"

namespace vlmk {
namespace {

// Fixture: a fresh temporary folder holding plain, hidden and read-only files, two nested folders,
// and links to a file, to a folder and to nothing.
class PosixFiles : public ::testing::Test {
protected:
    PosixFiles() {
        // The two nested names give the folders sub and .hsub, and "other.txt" is there for the
        // patterns to leave out.
        for (const char* name : {"plain.htm", ".hidden.htm", ".ro-hidden.htm", "ro.htm",
                                 "sub/x.htm", ".hsub/y.htm", "other.txt"}) {
            test::writeFileAt(at(name), "x");
        }
        // Makes the hidden file and the plain one read-only, so the read-only case is seen with
        // and without the hidden case.
        chmod(at(".ro-hidden.htm").c_str(), 0444);
        chmod(at("ro.htm").c_str(), 0444);
        std::filesystem::create_symlink(at("plain.htm"), at("link.htm"));
        // gone.htm is never written, so this link dangles.
        std::filesystem::create_symlink(at("gone.htm"), at("dangling.htm"));
        std::filesystem::create_directory_symlink(at("sub"), at("sublink"));
    }
    std::string at(const std::string& name) const { return dir_.path() + "/" + name; }

    test::TempDir dir_;
    PosixFileSystem files_;
};

TEST_F(PosixFiles, AttributeWords) {
    const struct {
        const char* name;
        // Empty for folders and for the dangling link. It has a value only where the path leads to
        // a file.
        std::optional<std::uint32_t> file;  // fileAttributes
        std::uint32_t word;                 // attributes
    } cases[] = {
        {"plain.htm", 32, 32},
        {".hidden.htm", 34, 34},
        {".ro-hidden.htm", 35, 35},
        {"ro.htm", 33, 33},
        {"link.htm", 1056, 1056},
        {"sub", std::nullopt, 16},
        {".hsub", std::nullopt, 18},
        {"sublink", std::nullopt, 1040},
        {"dangling.htm", std::nullopt, 1024},
    };
    // The table's words build on plain's 32: a leading dot adds 2, read-only adds 1, a folder is
    // 16, and a link adds 1024 to its target's word, as 1056 and 1040 show. The dangling link is
    // 1024 alone.
    for (const auto& c : cases) {
        EXPECT_EQ(files_.fileAttributes(at(c.name)), c.file) << c.name;
        EXPECT_EQ(files_.attributes(at(c.name)), c.word) << c.name;
    }
    // The path is still a folder when it has a trailing slash.
    EXPECT_EQ(files_.attributes(at("sub/")), 16u) << "a final slash";
    EXPECT_TRUE(files_.isFolder(at("sublink")));
    EXPECT_FALSE(files_.isFolder(at("plain.htm")));
    // An empty path gives false instead of an exception.
    EXPECT_FALSE(files_.isFolder(""));
}

TEST_F(PosixFiles, ListingsCarryWordsAndIdentities) {
    std::vector<std::pair<std::string, std::uint32_t>> listed;
    // Subfolders are not listed by files().
    for (const FileEntry& file : files_.files(dir_.path(), "*.htm*")) {
        listed.emplace_back(file.name, file.attributes);
    }
    // A plain regular file is reported as 32 without being examined, even
    // when read-only; hidden ones carry their whole word; links are
    // examined; a dangling link is no file.
    EXPECT_EQ(listed, (std::vector<std::pair<std::string, std::uint32_t>>{{".hidden.htm", 34},
                                                                          {".ro-hidden.htm", 35},
                                                                          {"link.htm", 1056},
                                                                          {"plain.htm", 32},
                                                                          {"ro.htm", 32}}));
    // Only names come back here, sorted. .hsub and dangling.htm match "*.*" but are left out as a
    // folder and no file.
    EXPECT_EQ(files_.listFiles(dir_.path() + "/", "*.*"),
              (std::vector<std::string>{".hidden.htm", ".ro-hidden.htm", "link.htm", "other.txt",
                                        "plain.htm", "ro.htm"}));

    // Sorted by name, hidden folders and links to folders included.
    const std::vector<Subfolder> subs = files_.subfolders(dir_.path());
    ASSERT_EQ(subs.size(), 3u);
    EXPECT_EQ(subs[0].name, ".hsub");
    EXPECT_EQ(subs[0].attributes, 18u);
    EXPECT_EQ(subs[1].name, "sub");
    EXPECT_EQ(subs[2].name, "sublink");
    EXPECT_EQ(subs[2].attributes, 1040u);
    // The link and its target share an identity, so comparing identities catches a folder reached
    // twice.
    EXPECT_EQ(subs[1].identity, subs[2].identity) << "a link has its target's identity";
    EXPECT_EQ(files_.identity(at("sub")), subs[1].identity);
}

TEST_F(PosixFiles, FailuresCarryTheirErrorNumbers) {
    const struct {
        std::string path;
        int error;
    } cases[] = {{at("missing"), ENOENT}, {at("plain.htm/x"), ENOTDIR}};
    for (const auto& c : cases) {
        try {
            // Must throw. Reaching the next line fails the case.
            files_.subfolders(c.path);
            ADD_FAILURE() << c.path;
        } catch (const FileSystemFailure& failure) {
            EXPECT_EQ(failure.errorNumber(), c.error) << c.path;
        }
        EXPECT_THROW(files_.attributes(c.path), FileSystemFailure);
        EXPECT_THROW(files_.identity(c.path), FileSystemFailure);
        // Unlike the calls above, a listing of a bad folder returns empty instead of throwing.
        EXPECT_TRUE(files_.files(c.path, "*.*").empty()) << "a missing folder lists nothing";
    }
}

}  // namespace
}  // namespace vlmk
