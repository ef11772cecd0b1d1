/*
 * Checks that FileAddress turns a path into a file: URL as a browser writes it: bytes outside the
 * allowed set become uppercase %XX escapes, bytes that are not UTF-8 are escaped as they stand,
 * and "." and ".." segments are removed. A relative path is resolved against the working folder.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <climits>
#include <string>

#include "engine/detail/browser_pass.h"

namespace vlmk {
namespace {

TEST(FileAddress, EncodesAPathAsTheBrowserWritesIt) {
    const struct {
        const char* path;
        const char* address;
    } cases[] = {
        {"/srv/a.html", "file:///srv/a.html"},
        {"/srv/my docs/#1?.html", "file:///srv/my%20docs/%231%3F.html"},
        {"/srv/100%;x.htm", "file:///srv/100%25%3Bx.htm"},
        {"/srv/caf\xC3\xA9/a.html", "file:///srv/caf%C3%A9/a.html"},
        // A name that is no UTF-8 keeps its bytes.
        {"/srv/\xE9t\xE9.html", "file:///srv/%E9t%E9.html"},
        {"/srv/a\\b|c\"<>`{}.html", "file:///srv/a%5Cb%7Cc%22%3C%3E%60%7B%7D.html"},
        {"/srv/./x/../a.html", "file:///srv/a.html"},
        {"/srv/tab\there", "file:///srv/tab%09here"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(FileAddress(c.path), c.address) << c.path;
    }
}

TEST(FileAddress, ARelativePathIsTakenFromTheWorkingFolder) {
    char folder[PATH_MAX];
    ASSERT_NE(getcwd(folder, sizeof folder), nullptr);
    // getcwd gives the absolute working folder, so both sides name the same file and the relative
    // form must match the joined absolute one.
    EXPECT_EQ(FileAddress("sub/a.html"), FileAddress(std::string(folder) + "/sub/a.html"));
}

}  // namespace
}  // namespace vlmk
