#include "platform/resources.h"

#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "support/test_support.h"

namespace vlmk {
namespace {

TEST(Resources, EachOpenDescriptorTakesRoom) {
    const int before = DescriptorRoom();
    ASSERT_GT(before, 2);
    int fds[2];
    ASSERT_EQ(pipe2(fds, O_CLOEXEC), 0);
    EXPECT_EQ(DescriptorRoom(), before - 2);
    close(fds[0]);
    close(fds[1]);
    EXPECT_EQ(DescriptorRoom(), before);
}

TEST(Resources, FreeBytesOfAFolderOrNoneForAMissingOne) {
    test::TempDir dir;
    EXPECT_GT(FreeBytes(dir.path()), 0);
    EXPECT_EQ(FreeBytes(dir.file("missing")), -1);
}

}  // namespace
}  // namespace vlmk
