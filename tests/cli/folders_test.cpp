// Folders among vellumark-cli's entries: expanded by the folder walk, listed
// by --files, unreadable ones named with exit status 1.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>

#include "cli/cli.h"
#include "cli/folder_entries.h"
#include "support/host_fakes.h"
#include "support/test_support.h"

namespace vlmk {
namespace {

using Paths = std::vector<std::string>;

struct Outcome {
    int status;
    std::string out;
    std::string err;
};

class CliFolders : public ::testing::Test {
protected:
    // Under the window's rules, whose rows these tests state.
    Outcome run(std::vector<std::string> arguments) {
        arguments.insert(arguments.begin(), {"--rules", "window"});
        int in = open("/dev/null", O_RDONLY);
        int out = open(io_.file("out").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        int err = open(io_.file("err").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        const int status = RunCommandLine(arguments, CliStreams{in, out, err});
        close(in);
        close(out);
        close(err);
        return {status, test::readFile(io_.file("out")), test::readFile(io_.file("err"))};
    }
    std::string at(const std::string& name) const { return dir_.path() + "/" + name; }
    void page(const std::string& name, const std::string& body = "<a href='x.htm'>") {
        test::writeFileAt(at(name), body);
    }

    test::TempDir dir_;
    test::TempDir io_;
};

TEST_F(CliFolders, FilesListsTheTreeInTheWalksOrderWithoutReadingIt) {
    for (const char* name : {"b.htm", "A.HTML", "notes.txt", "~lock.htm", "sub/c.htm.bak",
                             "sub/deeper/d.htm", "raw\xFF.htm"}) {
        page(name);
    }
    page(".hidden.htm");  // hidden and writable: left out
    std::filesystem::create_directory_symlink(dir_.path(), at("sub/loop"));
    const std::string expected = at("A.HTML") + "\n" + at("b.htm") + "\n" + at("raw\xFF.htm") +
                                 "\n" + at("sub/c.htm.bak") + "\n" + at("sub/deeper/d.htm") + "\n";
    Outcome outcome = run({"--files", dir_.path()});
    EXPECT_EQ(outcome.status, 0);
    EXPECT_EQ(outcome.out, expected);
    EXPECT_EQ(outcome.err, "");

    // Entries keep their places around the folder's files; -0 ends each
    // with a NUL. From "sub/", the link leads up to a folder above the
    // walk's start, which is walked (only "sub" itself was descended before).
    outcome = run({"--files", "-0", "http://127.0.0.1:9/", dir_.path() + "/sub/", at("b.htm")});
    std::string nulEnded;
    for (const std::string& entry :
         {std::string("http://127.0.0.1:9/"), at("sub/c.htm.bak"), at("sub/deeper/d.htm"),
          at("sub/loop/A.HTML"), at("sub/loop/b.htm"), at("sub/loop/raw\xFF.htm"), at("b.htm")}) {
        nulEnded += entry + '\0';
    }
    EXPECT_EQ(outcome.out, nulEnded);
}

TEST_F(CliFolders, FolderNamedInAListOrRelativelyIsReadToo) {
    page("site/index.html", "<a href='one.htm'>");
    page("site/more/two.htm", "<a href='two-link.htm'>");
    page("list.txt", "site\r\n");
    test::ScopedCurrentFolder inDir(dir_.path());
    Outcome fromList = run({"-l", "list.txt"});
    Outcome relative = run({"--files", "site"});
    EXPECT_EQ(fromList.status, 0) << fromList.err;
    EXPECT_EQ(fromList.out, "/one.htm\n/two-link.htm\n");
    EXPECT_EQ(relative.out, at("site/index.html") + "\n" + at("site/more/two.htm") + "\n");
}

// A graph of links, twenty levels of "mkdir a; ln -s a b; cd a", with a
// million paths to its deepest folder: each folder's files once per entry.
TEST_F(CliFolders, GraphOfLinksListsEachFolderOnce) {
    const Paths files = test::makeLinkLadder(dir_.path(), 20);
    std::string expected;
    for (const std::string& file : files) expected += file + "\n";
    // A second entry is a walk of its own: the ladder again from level 19.
    expected += at("b/a/b/a/b/a/b/a/b/a/b/a/b/a/b/a/b/a/b/19.htm") + "\n" +
                at("b/a/b/a/b/a/b/a/b/a/b/a/b/a/b/a/b/a/b/a/20.htm") + "\n";
    Outcome outcome = run({"--files", dir_.path(), at("b/a/b/a/b/a/b/a/b/a/b/a/b/a/b/a/b/a/b")});
    EXPECT_EQ(outcome.status, 0);
    EXPECT_EQ(outcome.out, expected);
    EXPECT_EQ(outcome.err, "");
}

// Many names of one folder are looked up in one listing of it, which tells
// their types: a folder and a link to one still stand for their files, as
// when each is named alone, given relatively or absolutely.
TEST_F(CliFolders, ManyNamesOfOneFolderExpandAsEachAlone) {
    std::vector<std::string> names;
    for (int i = 0; i < 20; ++i) {
        names.push_back(std::to_string(i) + ".htm");
        page("site/" + names.back());
    }
    page("site/inner/deep.htm");
    std::filesystem::create_directory_symlink(at("site/inner"), at("site/to-folder"));
    std::filesystem::create_symlink(at("site/p0.htm"), at("site/to-file"));
    std::filesystem::create_directory_symlink(at("site"), at("link-to-site"));
    names.insert(names.begin() + 3, {"inner", "to-folder", "to-file"});
    const std::string cwd = std::filesystem::current_path();
    std::filesystem::current_path(dir_.path());
    for (const char* folder : {"site/", "link-to-site/"}) {
        for (const bool absolute : {false, true}) {
            std::vector<std::string> arguments{"--files"};
            std::string alone;
            const std::string prefix = absolute ? at(folder) : std::string(folder);
            for (const std::string& name : names) {
                arguments.push_back(prefix + name);
                alone += run({"--files", arguments.back()}).out;
            }
            const Outcome together = run(arguments);
            EXPECT_EQ(together.status, 0) << together.err;
            EXPECT_EQ(together.out, alone) << folder << (absolute ? " absolute" : " relative");
            EXPECT_NE(together.out.find(at(std::string(folder) + "to-folder/deep.htm")),
                      std::string::npos);
        }
    }
    std::filesystem::current_path(cwd);
}

TEST_F(CliFolders, EmptyFolderGivesNoEntries) {
    std::filesystem::create_directories(at("empty"));
    Outcome outcome = run({"--files", at("empty")});
    EXPECT_EQ(outcome.status, 0);
    EXPECT_EQ(outcome.out, "");
}

// Unreadable folders cannot be staged for root; the scripted file system
// says so instead. One reached again through a link is named once.
TEST(CliFolderEntries, UnreadableFoldersAreNamedAndFail) {
    class Refusing : public test::FakeFileSystem {
    public:
        std::vector<Subfolder> subfolders(const std::string& folder) const override {
            if (identity(folder) == identity("/t/locked")) {
                throw FileSystemFailure(EACCES, "Permission denied");
            }
            return FakeFileSystem::subfolders(folder);
        }
    } files;
    files.addFile("/t/a.htm");
    files.addFile("/t/locked/hidden.htm");
    files.addFile("/t/open/b.htm");
    files.addLink("/t/open/again", "/t/locked");
    std::vector<std::string> entries{"http://127.0.0.1:9/", "/t", "/t/a.htm"};
    std::string said;
    const bool read =
        ExpandFolderEntries(entries, files, [&](const std::string& line) { said += line; });
    EXPECT_FALSE(read);
    EXPECT_EQ(entries, (std::vector<std::string>{"http://127.0.0.1:9/", "/t/a.htm", "/t/open/b.htm",
                                                 "/t/a.htm"}));
    EXPECT_EQ(said, "vellumark-cli: cannot read folder /t/locked: Permission denied\n");
}

}  // namespace
}  // namespace vlmk
