/*
 * Checks the resource probes: how many descriptors may still be opened, how many bytes a folder's
 * file system has free, and which error numbers count as this machine running short.
 */
#include "platform/resources.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "support/test_support.h"

namespace vlmk {
namespace {

// The pipe opens two descriptors, so the room must fall by exactly two and come back once both are
// closed.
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
    // A folder that does not exist gives -1, not zero free bytes.
    EXPECT_EQ(FreeBytes(dir.file("missing")), -1);
}

// Only what this machine ran short of: never a failure that the document,
// its address or its server caused.
TEST(Resources, LocalShortages) {
    struct Case {
        int error;
        bool shortage;
    };
    // Zero is no shortage, and neither are errors about a missing path, permissions or the
    // network.
    const Case cases[] = {
        {EMFILE, true},  {ENFILE, true},        {ENOSPC, true},     {EDQUOT, true},
        {EFBIG, true},   {ENOMEM, true},        {ENOBUFS, true},    {0, false},
        {ENOENT, false}, {EACCES, false},       {EISDIR, false},    {EIO, false},
        {EAGAIN, false}, {ECONNREFUSED, false}, {ETIMEDOUT, false}, {ECONNRESET, false},
    };
    for (const Case& c : cases) {
        // strerror names the failing case in the message.
        EXPECT_EQ(IsLocalShortage(c.error), c.shortage) << std::strerror(c.error);
    }
}

}  // namespace
}  // namespace vlmk
