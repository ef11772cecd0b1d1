/*
 * Checks FindProgramFolder, which is given the executable's folder and a test of whether a path
 * exists, and returns the folder whose Samples folder exists. The table cases trace the search:
 * the Samples folder beside the executable is asked for first and wins, then one under the share
 * folder of the executable folder's parent. When neither exists, the executable's folder is
 * returned. The disk test repeats this with PathExists on folders that really exist.
 */
#include "platform/program_folder.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <ostream>
#include <set>
#include <string>
#include <vector>

#include "platform/filesystem.h"
#include "support/test_support.h"

namespace vlmk {
namespace {

// One layout: the executable's folder, the only paths the fake existence test answers true for,
// and the folder that must be returned.
struct FolderCase {
    const char* name;
    std::string executableFolder;
    std::set<std::string> existing;  // the "Samples" paths that exist
    std::string expected;

    // Lets gtest print a case by its name alone.
    friend void PrintTo(const FolderCase& c, std::ostream* os) { *os << c.name; }
};

class ProgramFolderTable : public ::testing::TestWithParam<FolderCase> {};

TEST_P(ProgramFolderTable, PicksTheFolderThatHoldsTheSamples) {
    const FolderCase& c = GetParam();
    std::vector<std::string> asked;
    // The fake existence test records each path it is asked about, so the order of the search can
    // be checked.
    const std::string found = FindProgramFolder(c.executableFolder, [&](const std::string& path) {
        asked.push_back(path);
        return c.existing.count(path) != 0;
    });
    EXPECT_EQ(found, c.expected);
    ASSERT_FALSE(asked.empty());
    // Whatever else exists, the path beside the executable is always the first one asked about.
    EXPECT_EQ(asked.front(), c.executableFolder + "/Samples") << "beside the executable first";
}

// The name generator makes each case name the test's name, so the names must stay unique and
// usable as identifiers. "PrefixAtTheRoot" shows that the parent of "/bin" is empty, which gives
// "/share/...". "ShareWithoutSamples" shows that a share folder without Samples is not enough.
INSTANTIATE_TEST_SUITE_P(
    Layouts, ProgramFolderTable,
    ::testing::Values(
        FolderCase{"BuildTree", "/src/build", {"/src/build/Samples"}, "/src/build"},
        FolderCase{"BesideWinsOverShare",
                   "/usr/bin",
                   {"/usr/bin/Samples", "/usr/share/vellumark/Samples"},
                   "/usr/bin"},
        FolderCase{"InstalledUnderUsr",
                   "/usr/bin",
                   {"/usr/share/vellumark/Samples"},
                   "/usr/share/vellumark"},
        FolderCase{"InstalledUnderAnyPrefix",
                   "/tmp/p x/bin",
                   {"/tmp/p x/share/vellumark/Samples"},
                   "/tmp/p x/share/vellumark"},
        FolderCase{"PrefixAtTheRoot", "/bin", {"/share/vellumark/Samples"}, "/share/vellumark"},
        FolderCase{
            "RelativeFolder", "out/bin", {"out/share/vellumark/Samples"}, "out/share/vellumark"},
        FolderCase{"NeitherHoldsSamples", "/opt/v/bin", {}, "/opt/v/bin"},
        FolderCase{"ShareWithoutSamples", "/usr/bin", {"/usr/share/vellumark"}, "/usr/bin"}),
    [](const auto& info) { return std::string(info.param.name); });

// The real existence test on a real installed layout: the folder found is
// the one whose Samples are then listed and opened.
TEST(ProgramFolder, FindsAnInstalledLayoutOnDisk) {
    test::TempDir prefix;
    // The folders are made parent first, because mkdir makes only the last one.
    for (const char* folder : {"/bin", "/share", "/share/vellumark", "/share/vellumark/Samples"}) {
        ASSERT_EQ(mkdir((prefix.path() + folder).c_str(), 0755), 0) << folder;
    }
    // With Samples only under share, the share folder is found.
    EXPECT_EQ(FindProgramFolder(prefix.path() + "/bin", PathExists),
              prefix.path() + "/share/vellumark");
    // Once a Samples folder is also beside the executable, that folder wins.
    ASSERT_EQ(mkdir((prefix.path() + "/bin/Samples").c_str(), 0755), 0);
    EXPECT_EQ(FindProgramFolder(prefix.path() + "/bin", PathExists), prefix.path() + "/bin");
}

}  // namespace
}  // namespace vlmk
