// The folder walk: order, skipping rules, link loops and unreadable folders
// over a scripted file system, then the same rules on real trees.
#include "walk/folder_walk.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <functional>
#include <stdexcept>

#include "platform/posix_file_system.h"
#include "support/host_fakes.h"
#include "support/test_support.h"

namespace vlmk {
namespace {

using Paths = std::vector<std::string>;

struct Walker {
    test::RecordingReporter reporter;
    test::CountingEventLoop events;
    std::vector<std::pair<std::string, int>> removed;

    Paths walk(const FileSystem& files, Paths list) {
        WalkHost host{
            .files = files,
            .reporter = reporter,
            .events = events,
            .unreadable = [this](const std::string& folder, int error, const std::string&) {
                removed.emplace_back(folder, error);
            }};
        GetSubDirectories2016(list, true, host);
        return list;
    }
};

TEST(FolderWalk, BreadthFirstGroupedByParentInListingOrder) {
    test::FakeFileSystem fs;
    for (const char* folder :
         {"/t/b/y", "/t/a/x2", "/t/a/X1", "/t/B2", "/t/a/x2/deep", "/t/b/y/z"}) {
        fs.addFolder(folder);
    }
    Walker walker;
    EXPECT_EQ(walker.walk(fs, {"/t/"}),
              (Paths{"/t/", "/t/a/", "/t/b/", "/t/B2/", "/t/a/X1/", "/t/a/x2/", "/t/b/y/",
                     "/t/a/x2/deep/", "/t/b/y/z/"}));
    EXPECT_TRUE(walker.reporter.reports.empty());
    // Once per examined folder (9) and listed subfolder (8), and once per
    // appended folder at every level it is appended to (8 + 5 + 2).
    EXPECT_EQ(walker.events.yields, 9 + 8 + 15);

    // Without recursion only the children come.
    Paths list{"/t/"};
    GetSubDirectories2016(list, false, {fs, walker.reporter, walker.events, {}});
    EXPECT_EQ(list, (Paths{"/t/", "/t/a/", "/t/b/", "/t/B2/"}));
}

TEST(FolderWalk, NamesAndAttributesThatAreLeftOut) {
    test::FakeFileSystem fs;
    fs.addFolder("/t/ok/below");
    fs.addFolder("/t/sys", 22);  // hidden system folder
    fs.addFolder("/t/sys/below");
    fs.addFolder("/t/syslink", 1046);
    fs.addFolder("/t/hidden", 18);                // hidden alone is fine
    fs.addFolder("/t/\xD0\x9A\xD0\xB8\xD1\x80");  // Cyrillic is fine
    fs.addFolder("/t/ctl\x01name/below");
    fs.addFolder("/t/bad\xFFutf8");
    fs.addFolder("/t/what?");
    fs.addFolder("/t/" + std::string(259, 'n'));  // 259 characters: kept
    fs.addFolder("/t/" + std::string(260, 'n'));  // 260: left out
    Walker walker;
    EXPECT_EQ(walker.walk(fs, {"/t/"}),
              (Paths{"/t/", "/t/hidden/", "/t/" + std::string(259, 'n') + "/", "/t/ok/",
                     "/t/\xD0\x9A\xD0\xB8\xD1\x80/", "/t/ok/below/"}));

    // A starting folder with those attributes is still walked when it is
    // the root; otherwise it is kept but not descended.
    test::FakeFileSystem rootFs;
    rootFs.addFolder("/", 22);
    rootFs.addFolder("/a");
    EXPECT_EQ(walker.walk(rootFs, {"/"}), (Paths{"/", "/a/"}));
    EXPECT_EQ(walker.walk(fs, {"/t/sys/"}), (Paths{"/t/sys/"}));
}

TEST(FolderWalk, LongPathIsListedButNotDescended) {
    test::FakeFileSystem fs;
    // "/t/" + 255 + "/" is 259 characters: descended; one more is not.
    const std::string near = "/t/" + std::string(255, 'a');
    const std::string far = "/t/" + std::string(256, 'b');
    fs.addFolder(near + "/c");
    fs.addFolder(far + "/d");
    Walker walker;
    EXPECT_EQ(walker.walk(fs, {"/t/"}), (Paths{"/t/", near + "/", far + "/", near + "/c/"}));
}

// Each folder is descended once per walk, by the first path whose turn
// comes; later paths to it are left out like a link back up.
TEST(FolderWalk, EachFolderIsDescendedOnce) {
    const std::string longName(254, 'n');  // "/t/" + name + "/": 258 characters
    struct Case {
        const char* name;
        std::function<void(test::FakeFileSystem&)> build;
        Paths start;
        Paths walked;
    };
    const Case cases[] = {
        {"links back up and to the folder itself end the loop",
         [](test::FakeFileSystem& fs) {
             fs.addFolder("/t/a/b");
             fs.addLink("/t/a/b/up", "/t");
             fs.addLink("/t/a/self", "/t/a");
         },
         {"/t/"},
         {"/t/", "/t/a/", "/t/a/b/"}},
        {"two links to one folder met on one level: the first descends it",
         [](test::FakeFileSystem& fs) {
             fs.addFolder("/t/a");
             fs.addFolder("/shared/s");
             fs.addLink("/t/l1", "/shared");
             fs.addLink("/t/l2", "/shared");
         },
         {"/t/"},
         {"/t/", "/t/a/", "/t/l1/", "/t/l1/s/"}},
        {"a link to a folder descended on a level above is left out",
         [](test::FakeFileSystem& fs) {
             fs.addFolder("/t/a/in");
             fs.addFolder("/t/b/c");
             fs.addLink("/t/b/c/to-a", "/t/a");
             fs.addLink("/t/b/to-in", "/t/a/in");
         },
         {"/t/"},
         {"/t/", "/t/a/", "/t/b/", "/t/a/in/", "/t/b/c/"}},
        {"the real folder after the link: the link's path descends it",
         [](test::FakeFileSystem& fs) {
             fs.addFolder("/t/z/in");
             fs.addLink("/t/a", "/t/z");
         },
         {"/t/"},
         {"/t/", "/t/a/", "/t/a/in/"}},
        {"a path of 260 or more met first is listed; a shorter one still descends it",
         [&](test::FakeFileSystem& fs) {
             fs.addFolder("/t/" + longName);
             fs.addFolder("/t/zz/y/in");
             fs.addLink("/t/" + longName + "/a", "/t/zz/y");  // 260: not descended
             fs.addFolder("/t/short/deep");
             // 260 too, but its folder is descended before its turn: left out.
             fs.addLink("/t/" + longName + "/b", "/t/short");
         },
         {"/t/"},
         {"/t/", "/t/" + longName + "/", "/t/short/", "/t/zz/", "/t/" + longName + "/a/",
          "/t/short/deep/", "/t/zz/y/", "/t/zz/y/in/"}},
        {"starting folders are walked whatever came before them",
         [](test::FakeFileSystem& fs) {
             fs.addFolder("/t/a/b");
             fs.addLink("/t/a/b/up", "/t");
         },
         {"/t/a/b/up/", "/t/a/", "/t/"},
         {"/t/a/b/up/", "/t/a/", "/t/", "/t/a/b/"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        test::FakeFileSystem fs;
        c.build(fs);
        Walker walker;
        EXPECT_EQ(walker.walk(fs, c.start), c.walked);
        EXPECT_TRUE(walker.reporter.reports.empty());
        EXPECT_TRUE(walker.removed.empty());
    }
}

// Every folder of a graph of links is listed once, however many paths lead
// to it: each level holds a folder "a" and a link "b" to it, twenty levels
// deep (2^20 paths), and every folder links back to each one above it.
TEST(FolderWalk, GraphOfLinksIsWalkedOncePerFolder) {
    test::FakeFileSystem fs;
    Paths expected{"/t/"};
    std::string folder = "/t";
    Paths above{"/t"};
    for (int level = 1; level <= 20; ++level) {
        fs.addFolder(folder + "/a");
        fs.addLink(folder + "/b", folder + "/a");
        folder += "/a";
        for (std::size_t i = 0; i < above.size(); ++i) {
            fs.addLink(folder + "/up" + std::to_string(i), above[i]);
        }
        above.push_back(folder);
        expected.push_back(folder + "/");
    }
    Walker walker;
    EXPECT_EQ(walker.walk(fs, {"/t/"}), expected);
    EXPECT_EQ(fs.listed.size(), expected.size());
}

TEST(FolderWalk, UnreadableFoldersLeaveTheListSilently) {
    test::FakeFileSystem fs;
    for (const char* folder : {"/t/a/in", "/t/b/in", "/t/c/in", "/t/d/in", "/t/e/in"}) {
        fs.addFolder(folder);
    }
    fs.failures = {{"/t/b", EACCES},
                   {"/t/c", ENOENT},  // adjacent: both removed
                   {"/t/d", EIO}};    // other: kept, not descended
    Walker walker;
    EXPECT_EQ(walker.walk(fs, {"/t/"}),
              (Paths{"/t/", "/t/a/", "/t/d/", "/t/e/", "/t/a/in/", "/t/e/in/"}));
    EXPECT_EQ(walker.removed,
              (std::vector<std::pair<std::string, int>>{{"/t/b/", 70}, {"/t/c/", 76}}));
    // As starting folders they are examined afresh: IsFolder turns them
    // down, and they stay in the list.
    EXPECT_EQ(walker.walk(fs, {"/t/b/", "/t/c/", "/t/d/", "/t/e/"}),
              (Paths{"/t/b/", "/t/c/", "/t/d/", "/t/e/", "/t/e/in/"}));
    EXPECT_TRUE(walker.reporter.reports.empty());
}

// A file system whose folders look fine but whose listing fails, as an
// unreadable folder does for a user other than root.
class ListingFails : public test::FakeFileSystem {
public:
    std::vector<Subfolder> subfolders(const std::string& folder) const override {
        const auto found = listingFailures.find(folder);
        if (found != listingFailures.end()) {
            throw FileSystemFailure(found->second, "refused");
        }
        return FakeFileSystem::subfolders(folder);
    }
    std::map<std::string, int> listingFailures;
};

TEST(FolderWalk, ListingFailuresMapToTheirErrors) {
    ListingFails fs;
    for (const char* folder : {"/t/a/in", "/t/b/in", "/t/c/in", "/t/d/in", "/t/e/in", "/t/f/in"}) {
        fs.addFolder(folder);
    }
    fs.listingFailures = {{"/t/b/", EACCES}, {"/t/c/", EPERM}, {"/t/d/", ENOTDIR}, {"/t/e/", EIO}};
    Walker walker;
    EXPECT_EQ(walker.walk(fs, {"/t/"}),
              (Paths{"/t/", "/t/a/", "/t/e/", "/t/f/", "/t/a/in/", "/t/f/in/"}));
    EXPECT_EQ(walker.removed, (std::vector<std::pair<std::string, int>>{
                                  {"/t/b/", 70}, {"/t/c/", 70}, {"/t/d/", 76}}));
    EXPECT_TRUE(walker.reporter.reports.empty());

    // The starting folder itself, and the last of a list.
    fs.listingFailures = {{"/t/", EACCES}};
    walker.removed.clear();
    EXPECT_EQ(walker.walk(fs, {"/t/"}), Paths{});
    fs.listingFailures = {{"/t/f/", ENOENT}};
    EXPECT_EQ(walker.walk(fs, {"/t/a/", "/t/f/"}), (Paths{"/t/a/", "/t/a/in/"}));
}

// Turns of the event loop while files are added: the events that ran may
// remove a listed file (it is left out) or throw (a failure of that step;
// the other names and folders still come).
TEST(AddTreeFiles, EventsThatRanBetweenListingAndAddingAreTakenIntoAccount) {
    struct Events : EventLoop {
        void yield() override {
            ++yields;
            if (onYield) onYield(yields);
        }
        bool turn() override {
            yield();
            return turned;
        }
        int yields = 0;
        bool turned = true;
        std::function<void(int)> onYield;
    };
    struct Case {
        const char* name;
        bool turned;  // whether the event loop says the events ran
        int throwAt;  // the turn that throws; 0: none
        Paths added;
        std::vector<int> failedSteps;
    };
    // Turns: 1 folder /t, 2 a.htm, 3 b.htm, 4 c.htm, 5 folder /u, 6 d.htm.
    // At turn 3, b.htm is removed.
    const Case cases[] = {
        {"a file removed meanwhile is left out", true, 0, {"/t/a.htm", "/t/c.htm", "/u/d.htm"}, {}},
        {"no events ran: the listing stands",
         false,
         0,
         {"/t/a.htm", "/t/b.htm", "/t/c.htm", "/u/d.htm"},
         {}},
        {"a turn that throws fails that name's step", true, 2, {"/t/c.htm", "/u/d.htm"}, {128}},
        {"a turn that throws fails that folder's step", true, 1, {"/u/d.htm"}, {120}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        test::FakeFileSystem fs;
        for (const char* file : {"/t/a.htm", "/t/b.htm", "/t/c.htm", "/u/d.htm"}) fs.addFile(file);
        Events events;
        events.turned = c.turned;
        events.onYield = [&](int turn) {
            if (turn == 3) fs.removeFile("/t/b.htm");
            if (turn == c.throwAt) throw std::runtime_error("thrown by an event");
        };
        test::RecordingReporter reporter;
        Procedure proc(reporter, "in test ");
        Paths added;
        AddTreeFiles({"/t/", "/u/"}, "*.htm*", fs, events, proc,
                     [&](std::string&& path) { added.push_back(std::move(path)); });
        EXPECT_EQ(added, c.added);
        std::vector<std::string> expected;
        for (int step : c.failedSteps) {
            expected.push_back(composeReport("thrown by an event", "in test ", step));
        }
        EXPECT_EQ(reporter.reports, expected);
    }
}

// Real trees: the walk over PosixFileSystem and the files it turns into
// entries.
class RealTree : public ::testing::Test {
protected:
    Paths entries(const std::string& folder, const std::string& pattern) {
        Paths folders{folder + "/"};
        GetSubDirectories2016(folders, true, {disk_, reporter_, events_, {}});
        Paths added;
        Procedure proc(reporter_, "in test ");
        AddTreeFiles(folders, pattern, disk_, events_, proc,
                     [&](std::string&& path) { added.push_back(std::move(path)); });
        return added;
    }
    std::string at(const std::string& name) const { return dir_.path() + "/" + name; }
    void write(const std::string& name) { test::writeFileAt(at(name), "<a href=x>"); }

    test::TempDir dir_;
    PosixFileSystem disk_;
    test::RecordingReporter reporter_;
    test::CountingEventLoop events_;
};

TEST_F(RealTree, HtmlFilesInWalkOrderWithTheNameAndAttributeRules) {
    for (const char* name :
         {"page.HTML", "a.htm", "notes.htm.bak", "plain.txt", "~temp.htm", ".hidden.htm",
          "sub/deeper/last.htm", "sub/inner.html", "Sub2/x.htm",
          "\xD0\x9A\xD0\xB8\xD1\x80/ru.htm",   // Cyrillic folder: kept
          "ctl\x01/no.htm", "bad\xFF/no.htm",  // control character, invalid UTF-8: left out
          "raw\xFF.htm"}) {                    // a file's own name is bytes: kept
        write(name);
    }
    write(".ro-hidden.htm");
    chmod(at(".ro-hidden.htm").c_str(), 0444);              // attribute word 35: added
    std::filesystem::create_directories(at("folder.htm"));  // folders are no files

    const Paths expected = {at(".ro-hidden.htm"),     at("a.htm"),
                            at("notes.htm.bak"),      at("page.HTML"),
                            at("raw\xFF.htm"),        at("sub/inner.html"),
                            at("Sub2/x.htm"),         at("\xD0\x9A\xD0\xB8\xD1\x80/ru.htm"),
                            at("sub/deeper/last.htm")};
    EXPECT_EQ(entries(dir_.path(), "*.htm*"), expected);
    EXPECT_TRUE(reporter_.reports.empty());
}

TEST_F(RealTree, LinksGiveEachFolderFilesOnce) {
    write("top.htm");
    write("a/b/deep.htm");
    write("c/d/other.htm");
    std::filesystem::create_directory_symlink(dir_.path(), at("a/b/loop"));
    std::filesystem::create_directory_symlink(at("a"), at("a/self"));
    std::filesystem::create_directory_symlink(at("a/b"), at("sideways"));  // no ancestor
    std::filesystem::create_directory_symlink(at("c/d"), at("a/to-d"));    // two links to c/d
    std::filesystem::create_directory_symlink(at("c/d"), at("a/b/to-d"));
    // Folders: the root, a, c, sideways (which is a/b); then a/to-d (which
    // is c/d); a/b and c/d were descended by then.
    EXPECT_EQ(entries(dir_.path(), "*.*"),
              (Paths{at("top.htm"), at("sideways/deep.htm"), at("a/to-d/other.htm")}));
}

// A file removed from the disk after its folder was listed, while the
// event loop turned, is left out; the others still come.
TEST_F(RealTree, FileRemovedBetweenListingAndAddingIsLeftOut) {
    for (const char* name : {"a.htm", "b.htm", "c.htm"}) write(name);
    struct Events : EventLoop {
        void yield() override {
            if (++turns == 3) std::filesystem::remove(removed);
        }
        int turns = 0;
        std::string removed;
    } events;
    events.removed = at("b.htm");
    Paths added;
    Procedure proc(reporter_, "in test ");
    // Turns: 1 the folder, 2 a.htm, 3 b.htm (removed), 4 c.htm.
    AddTreeFiles({dir_.path() + "/"}, "*.htm*", disk_, events, proc,
                 [&](std::string&& path) { added.push_back(std::move(path)); });
    EXPECT_EQ(added, (Paths{at("a.htm"), at("c.htm")}));
    EXPECT_TRUE(reporter_.reports.empty());
}

TEST_F(RealTree, DoubledSlashesAreCleanedAndMissingFoldersAddNothing) {
    write("x.htm");
    Paths added;
    Procedure proc(reporter_, "in test ");
    AddTreeFiles({dir_.path() + "//", dir_.path() + "/gone/"}, "*.htm*", disk_, events_, proc,
                 [&](std::string&& path) { added.push_back(std::move(path)); });
    EXPECT_EQ(added, Paths{at("x.htm")});
    EXPECT_TRUE(reporter_.reports.empty());
}

}  // namespace
}  // namespace vlmk
