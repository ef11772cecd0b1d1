// Which entries are local documents and which web addresses.
#include "engine/entry_kind.h"

#include <gtest/gtest.h>

namespace vlmk {
namespace {

// Local means the entry starts with '/' or holds a letter, colon and backslash anywhere. A leading
// blank, a forward slash after the drive, a share path and the empty entry are not local.
TEST(EntryKind, LocalMeansAnAbsolutePathOrADriveAnywhere) {
    struct Case {
        const char* name;
        const char* entry;
        bool local;
    };
    const Case cases[] = {
        {"an absolute path", "/home/user/a.html", true},
        {"the root", "/", true},
        {"a drive and a backslash", "C:\\docs\\a.htm", true},
        {"a drive alone", "x:\\", true},
        {"a drive anywhere in the entry", "http://h/a:\\b", true},
        {"a web address", "http://127.0.0.1/a.html", false},
        {"a relative name", "docs/a.html", false},
        {"a name after a blank", " /a.html", false},
        {"a drive with a forward slash", "C:/docs/a.htm", false},
        {"a network share", "\\\\server\\share\\a.htm", false},
        {"the empty entry", "", false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(IsLocalEntry(c.entry), c.local) << c.name;
    }
}

}  // namespace
}  // namespace vlmk
