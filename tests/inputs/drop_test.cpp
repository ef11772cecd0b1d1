// Drops onto the input list: the dropped addresses and what they add.
#include "inputs/drop.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>

#include "inputs_fixture.h"
#include "support/test_support.h"

namespace vlmk {
namespace {

using Paths = std::vector<std::string>;

TEST(UriList, LocalPathsDecodedFromTheRawBytes) {
    const struct {
        const char* name;
        std::string list;
        Paths paths;
    } cases[] = {
        {"one file", "file:///home/u/a.htm\r\n", {"/home/u/a.htm"}},
        {"several, in order, LF ends",
         "file:///b\nfile:///a%20b/c.htm\nfile:///z",
         {"/b", "/a b/c.htm", "/z"}},
        {"escapes of any case", "file:///caf%C3%a9/%25.htm", {"/caf\xC3\xA9/%.htm"}},
        {"bytes that are not UTF-8", "file:///raw%FF%FE.htm", {"/raw\xFF\xFE.htm"}},
        {"escaped # and ?", "file:///a%23b%3F.htm", {"/a#b?.htm"}},
        {"localhost and the short form", "file://localhost/x\r\nFILE:/y", {"/x", "/y"}},
        {"broken escapes stay", "file:///50%/a%4", {"/50%/a%4"}},
        {"comments and blank lines", "# a comment\r\n\r\nfile:///k\r\n", {"/k"}},
        {"other schemes and hosts left out",
         "http://127.0.0.1/x\r\nfile://server/share/x\r\nsmb://h/s\r\nfile:///ok",
         {"/ok"}},
        {"plain text", "just some text", {}},
        {"nothing", "", {}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(LocalPathsFromUriList(c.list), c.paths) << c.name;
        // A drag is accepted exactly when the dropped list yields at least one local path.
        EXPECT_EQ(ListView1_OLEDragOver(c.list), !c.paths.empty()) << c.name;
    }
}

class Drop : public ::testing::Test {
protected:
    std::string at(const std::string& name) const { return dir_.path() + "/" + name; }
    test::TempDir dir_;
    test::InputsFixture f;
};

// Dropped files are added as given, whatever their extension and even if missing. Each dropped
// folder adds its whole tree in place, before the next dropped item, leaving out tilde-prefixed
// names and the hidden writable file. a.txt precedes B.htm, so the order is not plain byte order.
TEST_F(Drop, FilesAsGivenFoldersAsTheirWholeTree) {
    for (const char* name : {"one.htm", "pic.png", "tree/a.txt", "tree/~skip.htm", "tree/B.htm",
                             "tree/sub/c.jpg", "tree/sub/deeper/d", "other/e.htm"}) {
        test::writeFileAt(at(name), "x");
    }
    test::writeFileAt(at("tree/.hidden"), "x");  // hidden and writable: word 34
    ListView1_OLEDragDrop(
        {at("one.htm"), at("tree"), at("pic.png"), at("other"), at("missing.htm"), at("raw\xFF")},
        f.host());
    EXPECT_EQ(f.list.rows, (Paths{at("one.htm"), at("tree/a.txt"), at("tree/B.htm"),
                                  at("tree/sub/c.jpg"), at("tree/sub/deeper/d"), at("pic.png"),
                                  at("other/e.htm"), at("missing.htm"), at("raw\xFF")}));
    EXPECT_TRUE(f.reporter.reports.empty());

    // A second drop of the same file adds it again.
    ListView1_OLEDragDrop({at("one.htm")}, f.host());
    EXPECT_EQ(f.list.rows.back(), at("one.htm"));
    // Nine rows from the first drop plus the repeated file make ten.
    EXPECT_EQ(f.list.rows.size(), 10u);
}

TEST_F(Drop, FolderWithATrailingSlashAndALinkLoop) {
    test::writeFileAt(at("t/a"), "x");
    std::filesystem::create_directory_symlink(at("t"), at("t/again"));
    ListView1_OLEDragDrop({at("t/")}, f.host());
    // The trailing slash does not double in the joined path, and the link back to "t" is not
    // followed again, so "t/a" appears once.
    EXPECT_EQ(f.list.rows, Paths{at("t/a")});
}

// A file system whose listing of one folder fails after the walk.
class FilesFail : public test::FakeFileSystem {
public:
    std::vector<FileEntry> files(const std::string& folder,
                                 const std::string& pattern) const override {
        // Only the listing of "/d/bad" throws; other folders list normally.
        if (folder == "/d/bad") throw FileSystemFailure(EIO, "Input/output error");
        return FakeFileSystem::files(folder, pattern);
    }
};

// The failure yields a single report with the drop's own step value. The sibling folder's file
// still comes, and "/after", unknown to the fake disk, is added as a plain path.
TEST_F(Drop, FailureIsReportedAtStep100AndTheDropGoesOn) {
    FilesFail files;
    files.addFile("/d/bad/x");
    files.addFile("/d/good/y");
    InputsHost host = f.hostOver(files);
    ListView1_OLEDragDrop({"/d", "/after"}, host);
    EXPECT_EQ(f.list.rows, (Paths{"/d/good/y", "/after"}));
    EXPECT_EQ(f.reporter.reports,
              Paths{composeReport("Input/output error",
                                  "in Vellumark2021/08/31.Form1.ListView1_OLEDragDrop ", 100)});
}

}  // namespace
}  // namespace vlmk
