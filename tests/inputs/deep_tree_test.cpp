// The window's folder command and drops on real trees that are hard to
// walk: 1,000 folders deep with a link back to the top, and names holding a
// line break. No crash, each file once, the walk's rules for what is left out.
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
    EXPECT_EQ(f.list.rows,
              (Paths{top_ + "/line\nbreak.htm", levels_[0], levels_[1], levels_[2]}));
    EXPECT_TRUE(f.reporter.reports.empty());
    EXPECT_EQ(f.pointer.current, 0);
}

TEST_F(DeepTree, Drop) {
    ListView1_OLEDragDrop({top_}, f.host());
    EXPECT_EQ(f.list.rows,
              (Paths{top_ + "/line\nbreak.htm", levels_[0], levels_[1], levels_[2]}));
    EXPECT_TRUE(f.reporter.reports.empty());
}

}  // namespace
}  // namespace vlmk
