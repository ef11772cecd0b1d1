// The window's folder command and drops on real trees that are hard to
// walk: 1,000 folders deep with a link back to the top, names holding a line
// break, and a graph of links with a million paths through twenty folders.
// No crash, each file once, the walk's rules for what is left out.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

#include "inputs/add_files.h"
#include "inputs/drop.h"
#include "inputs_fixture.h"
#include "support/test_support.h"

namespace vlmk {
namespace {

using Paths = std::vector<std::string>;

class DeepTree : public ::testing::Test {
protected:
    // tree/d/d/... 1,000 levels deep; a file in levels 1 to 3 and in the
    // last two; a link at level 3 back to the top; a file and a folder
    // whose names hold a line break at the top.
    void SetUp() override {
        top_ = dir_.file("tree");
        ASSERT_EQ(mkdir(top_.c_str(), 0755), 0);
        int fd = open(top_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        ASSERT_GE(fd, 0);
        std::string path = top_;
        for (int level = 1; level <= 1000; ++level) {
            ASSERT_EQ(mkdirat(fd, "d", 0755), 0);
            const int next = openat(fd, "d", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
            ASSERT_GE(next, 0);
            close(fd);
            fd = next;
            path += "/d";
            if (level <= 3 || level >= 999) {
                const std::string name = "level" + std::to_string(level) + ".htm";
                const int file = openat(fd, name.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
                ASSERT_GE(file, 0);
                close(file);
                levels_.push_back(path + "/" + name);
            }
            if (level == 3) {
                ASSERT_EQ(symlinkat(top_.c_str(), fd, "loop"), 0);
            }
        }
        close(fd);
        test::writeFileAt(top_ + "/line\nbreak.htm", "x");
        test::writeFileAt(top_ + "/folder\nbreak/inside.htm", "x");
    }

    std::string top_;
    Paths levels_;  // levels 1, 2, 3, 999, 1000
    test::TempDir dir_;
    test::InputsFixture f;
};

TEST_F(DeepTree, FolderCommand) {
    f.dialogs.folderAnswers = {top_};
    PushButton8_Click(f.host());
    // Far below the path limit: found; 999 and 1000 levels down: the walk
    // stopped descending long before.
    EXPECT_EQ(f.list.rows, (Paths{top_ + "/line\nbreak.htm", levels_[0], levels_[1], levels_[2]}));
    EXPECT_TRUE(f.reporter.reports.empty());
    EXPECT_EQ(f.pointer.current, 0);
}

TEST_F(DeepTree, Drop) {
    ListView1_OLEDragDrop({top_}, f.host());
    EXPECT_EQ(f.list.rows, (Paths{top_ + "/line\nbreak.htm", levels_[0], levels_[1], levels_[2]}));
    EXPECT_TRUE(f.reporter.reports.empty());
}

// Twenty levels of "mkdir a; ln -s a b; cd a": each folder is reached by
// two links at every level above it, and its files still come once, by the
// real folders' paths ("a" comes before "b").
class LinkLadder : public ::testing::Test {
protected:
    void SetUp() override {
        top_ = dir_.file("ladder");
        ASSERT_EQ(mkdir(top_.c_str(), 0755), 0);
        files_ = test::makeLinkLadder(top_, 20);
    }

    std::string top_;
    Paths files_;  // 0.htm to 20.htm
    test::TempDir dir_;
    test::InputsFixture f;
};

TEST_F(LinkLadder, FolderCommand) {
    f.dialogs.folderAnswers = {top_};
    PushButton8_Click(f.host());
    EXPECT_EQ(f.list.rows, files_);
    EXPECT_TRUE(f.reporter.reports.empty());
}

TEST_F(LinkLadder, Drop) {
    ListView1_OLEDragDrop({top_, top_ + "/b/b"}, f.host());
    // A dropped folder is a walk of its own: from "b/b", the same ladder
    // from level 2 down.
    Paths expected = files_;
    for (std::size_t level = 2; level < files_.size(); ++level) {
        expected.push_back(top_ + "/b/b" + files_[level].substr(top_.size() + 4));
    }
    EXPECT_EQ(f.list.rows, expected);
    EXPECT_TRUE(f.reporter.reports.empty());
}

}  // namespace
}  // namespace vlmk
