/*
 * Tests ResultFile, which writes a file's new content so that the old content stays in place until
 * complete() succeeds. With Method::Replace the content goes to a temporary file in the same
 * folder, and complete() puts it in the target's place. With Method::InPlace the existing file is
 * rewritten, keeping its owner, group and mode. ResultFileHooks lets a test set the block size and
 * replace the calls that create the temporary file, write and sync, so sizes and failures can be
 * injected. Every failure surfaces as a ResultFileFailure carrying the stage (Open, Write,
 * Complete) and the errno value.
 */
#include "platform/result_file.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "result_file_checks.h"
#include "support/test_support.h"

namespace vlmk {
namespace {

using test::failureOf;
using test::isLink;
using test::listFolder;
using test::modeOf;
using test::readFile;
using test::save;
using test::TempDir;
using test::writeFile;
using Stage = ResultFileStage;

// Sets the umask for one test.
class Umask {
public:
    // umask returns the mask it replaces, and the destructor puts that back, so the mask a case
    // sets does not carry over into later cases or tests in the same process.
    explicit Umask(mode_t mask) : previous_(umask(mask)) {}
    ~Umask() { umask(previous_); }

private:
    mode_t previous_;
};

// The old file is 5,000,000 bytes and the new content 4 + 0 + 3,000,001 + 4 = 3,000,009 bytes, so
// a writer that overwrote the old bytes without truncating would leave a tail of 'o' and fail the
// final comparison.
TEST(ResultFile, ContentIsWrittenByteForByteInBlocksOfAnySize) {
    std::string big(3'000'001, 'x');
    // 97 and 251 share no factor, so the residues i % 251 over the multiples of 97 cover every
    // value from 0 to 250, including a zero byte at i = 0; no byte may be altered or dropped on
    // the way.
    for (std::size_t i = 0; i < big.size(); i += 97) big[i] = static_cast<char>(i % 251);
    // Blocks of 1 and 7 bytes split the short pieces and the multi-byte tail across writes; a
    // block of 1 << 20 makes the big piece span three blocks.
    for (std::size_t block : {std::size_t{1}, std::size_t{7}, std::size_t{1} << 20}) {
        SCOPED_TRACE(block);
        TempDir dir;
        std::string path = dir.file("out.txt");
        writeFile(path, std::string(5'000'000, 'o'));  // longer than the new content
        ResultFileHooks hooks;
        hooks.blockSize = block;
        ResultFile file(path, hooks);
        EXPECT_EQ(file.method(), ResultFile::Method::Replace);
        std::string expected;
        // The empty piece must add nothing.
        for (std::string_view piece : {std::string_view("a/\r\n"), std::string_view(""),
                                       std::string_view(big), std::string_view("\xC3\xA9,\xFF")}) {
            file.put(piece);
            expected += piece;
        }
        // Until complete(), the target still holds only the old content.
        EXPECT_EQ(readFile(path), std::string(5'000'000, 'o')) << "replaced only when complete";
        file.complete();
        EXPECT_EQ(readFile(path), expected);
        // After complete(), the temporary file no longer shows in the folder.
        EXPECT_EQ(listFolder(dir.path()), std::vector<std::string>{"out.txt"});
    }
}

TEST(ResultFile, NewFilesGetTheUmaskAndExistingFilesKeepTheirModeAndOwner) {
    struct Case {
        const char* name;
        int oldMode;  // -1: no file yet
        mode_t mask;
        mode_t expected;
    };
    const Case cases[] = {
        {"new file, umask 022", -1, 022, 0644},
        {"new file, umask 027", -1, 027, 0640},
        {"new file, umask 077", -1, 077, 0600},
        {"existing 640 kept", 0640, 022, 0640},
        {"existing 755 kept", 0755, 077, 0755},
        {"existing 444 kept", 0444, 022, 0444},
        {"set-user-ID bit not carried", 04755, 022, 0755},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        std::string path = dir.file("p.txt");
        if (c.oldMode >= 0) {
            writeFile(path, "old");
            ASSERT_EQ(chmod(path.c_str(), static_cast<mode_t>(c.oldMode)), 0);
        }
        // The mask is set after the old file is made, so it only affects the save; a new file gets
        // 0666 & ~mask, e.g. 0666 & ~027 = 0640, while an existing file keeps its own mode
        // whatever the mask.
        Umask mask(c.mask);
        if (c.oldMode == 0444 && geteuid() != 0) continue;  // only root writes it
        save(path, "new");
        EXPECT_EQ(readFile(path), "new");
        EXPECT_EQ(modeOf(path) & 07777, c.expected);
    }
    // Giving a file to uid 1234 and gid 2345 needs root; the save must pass both on to the
    // replacement.
    if (geteuid() == 0) {
        TempDir dir;
        std::string path = dir.file("theirs.txt");
        writeFile(path, "old");
        ASSERT_EQ(chown(path.c_str(), 1234, 2345), 0);
        save(path, "new");
        struct stat st {};
        ASSERT_EQ(stat(path.c_str(), &st), 0);
        EXPECT_EQ(st.st_uid, 1234u);
        EXPECT_EQ(st.st_gid, 2345u);
    }
}

TEST(ResultFile, LinksAreFollowedAndStay) {
    struct Case {
        const char* name;
        std::vector<std::pair<const char*, const char*>> links;  // name -> text, made in order
        const char* saved;                                       // the name given to the writer
        const char* written;                                     // the file that gets the content
    };
    const Case cases[] = {
        {"relative", {{"plink", "p.txt"}}, "plink", "p.txt"},
        {"chained", {{"b", "p.txt"}, {"a", "b"}}, "a", "p.txt"},
        {"from a subfolder", {{"sub/l", "../p.txt"}}, "sub/l", "p.txt"},
        {"into a subfolder", {{"l", "sub/q.txt"}}, "l", "sub/q.txt"},
        {"dangling: the named file is made", {{"d", "made.txt"}}, "d", "made.txt"},
        {"dangling into a subfolder", {{"d", "sub/made.txt"}}, "d", "sub/made.txt"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        ASSERT_EQ(mkdir(dir.file("sub").c_str(), 0755), 0);
        for (const char* name : {"p.txt", "sub/q.txt"}) {
            writeFile(dir.file(name), "old");
            ASSERT_EQ(chmod(dir.file(name).c_str(), 0640), 0);
        }
        // Links are made in the listed order, so in a chain the second link can point to the
        // first; relative link text is resolved from the link's own folder, as "sub/l" ->
        // "../p.txt" shows.
        for (auto [name, text] : c.links) ASSERT_EQ(symlink(text, dir.file(name).c_str()), 0);
        save(dir.file(c.saved), "new");
        EXPECT_EQ(readFile(dir.file(c.written)), "new");
        // The file that gets the content stays a regular file, and every link name is still a link
        // afterwards.
        EXPECT_FALSE(isLink(dir.file(c.written)));
        for (auto [name, text] : c.links) EXPECT_TRUE(isLink(dir.file(name))) << name;
        // Only files that existed before had their mode set to 0640 above; a file made through a
        // dangling link has no old mode to keep.
        if (std::string(c.written).find("made") == std::string::npos) {
            EXPECT_EQ(modeOf(dir.file(c.written)) & 0777, 0640u);
        }
        // An absolute link reaches the same file.
        ASSERT_EQ(symlink(dir.file(c.written).c_str(), dir.file("abs").c_str()), 0);
        // The absolute link is made after the first save, so it points at a file that exists in
        // every case.
        save(dir.file("abs"), "again");
        EXPECT_EQ(readFile(dir.file(c.written)), "again");
    }
}

// In a shared folder (sticky, writable by all) a name that belongs to
// another user, neither the saver nor the folder's owner, is not followed or
// written: such a link could lead a save onto any file of the saver's,
// whether it is the last name or a folder on the way.
TEST(ResultFile, NamesPlantedByAnotherUserInASharedFolderAreRefused) {
    if (geteuid() != 0) GTEST_SKIP() << "giving a name to another user needs root";
    // 65534 serves as the uid of another user, and in some cases as the owner of the shared
    // folder.
    const uid_t other = 65534;
    enum Kind { Link, DanglingLink, Fifo, File, FolderLink };
    struct Case {
        const char* name;
        Kind kind;
        uid_t owner;        // of the planted name
        uid_t folderOwner;  // of the shared folder
        mode_t folderMode;
        const char* saved;  // the name given to the writer, under the test's folder
        bool refused;
    };
    const Case cases[] = {
        {"another user's link", Link, other, 0, 01777, "shared/planted", true},
        {"another user's dangling link", DanglingLink, other, 0, 01777, "shared/planted", true},
        {"another user's FIFO", Fifo, other, 0, 01777, "shared/planted", true},
        {"another user's file", File, other, 0, 01777, "shared/planted", true},
        {"the saver's own link", Link, 0, 0, 01777, "shared/planted", false},
        {"a link of the folder's owner", Link, other, other, 01777, "shared/planted", false},
        {"another user's link, folder not sticky", Link, other, 0, 0777, "shared/planted", false},
        {"another user's link to a folder on the way", FolderLink, other, 0, 01777,
         "shared/planted/victim.txt", true},
        {"the same, reached through the saver's own link", FolderLink, other, 0, 01777,
         "mine/planted/victim.txt", true},
        {"the same, with the name beyond it missing", FolderLink, other, 0, 01777,
         "shared/planted/new.txt", true},
        {"the folder owner's link to a folder on the way", FolderLink, other, other, 01777,
         "shared/planted/victim.txt", false},
        {"the saver's own link to a folder on the way", FolderLink, 0, 0, 01777,
         "mine/planted/victim.txt", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        const std::string shared = dir.file("shared");
        const std::string planted = shared + "/planted";
        const std::string victim = dir.file("victim.txt");
        writeFile(victim, "precious");
        ASSERT_EQ(mkdir(shared.c_str(), 0755), 0);
        // folderMode 01777 makes the folder sticky and writable by all; the 0777 case is writable
        // by all without the sticky bit, and there the planted link is followed.
        ASSERT_EQ(chown(shared.c_str(), c.folderOwner, 0), 0);
        ASSERT_EQ(chmod(shared.c_str(), c.folderMode), 0);
        // "mine" is the saver's own link to the shared folder; the case that passes through it
        // shows a refused folder link stays refused when reached by another name.
        ASSERT_EQ(symlink("shared", dir.file("mine").c_str()), 0);
        switch (c.kind) {
            case Link:
                ASSERT_EQ(symlink(victim.c_str(), planted.c_str()), 0);
                break;
            case DanglingLink:
                ASSERT_EQ(symlink(dir.file("new.txt").c_str(), planted.c_str()), 0);
                break;
            case Fifo:
                ASSERT_EQ(mkfifo(planted.c_str(), 0666), 0);
                break;
            case File:
                writeFile(planted, "theirs");
                ASSERT_EQ(chmod(planted.c_str(), 0666), 0);
                break;
            case FolderLink:
                // The folder link points back to the test's folder, so "shared/planted/victim.txt"
                // reaches the victim file.
                ASSERT_EQ(symlink(dir.path().c_str(), planted.c_str()), 0);
                break;
        }
        // lchown changes the owner of the planted name itself, not of what a link points to.
        ASSERT_EQ(lchown(planted.c_str(), c.owner, 0), 0);
        const std::string saved = dir.file(c.saved);
        if (c.refused) {
            ResultFileFailure failure = failureOf([&] { save(saved, "rows"); });
            EXPECT_EQ(failure.stage(), Stage::Open);
            EXPECT_EQ(failure.errorNumber(), EACCES);
            EXPECT_EQ(readFile(victim), "precious");
            // The dangling link's target must not be created.
            EXPECT_EQ(access(dir.file("new.txt").c_str(), F_OK), -1);
            if (c.kind == File) {
                EXPECT_EQ(readFile(planted), "theirs");
            }
            // The shared folder holds only the planted name, and the test's folder holds
            // victim.txt, shared and mine; any extra entry would be a leftover temporary file.
            EXPECT_EQ(listFolder(shared).size(), 1u) << "no temporary file is left";
            EXPECT_EQ(listFolder(dir.path()).size(), 3u) << "no temporary file is left";
        } else {
            // Every case that is not refused leads to the victim file, so its content shows that
            // the name was followed.
            save(saved, "rows");
            EXPECT_EQ(readFile(victim), "rows");
        }
    }
}

// The ACL bytes of system.posix_acl_access: a version, then entries of a
// tag, permission bits and an id.
std::string aclBytes(
    const std::vector<std::tuple<std::uint16_t, std::uint16_t, std::uint32_t>>& entries) {
    // put writes the low byte first: put(2, 4) appends 02 00 00 00. The result is a 4-byte version
    // followed by 8 bytes for each entry (tag 2, permissions 2, id 4).
    std::string bytes;
    auto put = [&](std::uint32_t value, int size) {
        for (int i = 0; i < size; ++i) bytes.push_back(static_cast<char>(value >> (8 * i)));
    };
    put(2, 4);
    for (auto [tag, permissions, id] : entries) {
        put(tag, 2);
        put(permissions, 2);
        put(id, 4);
    }
    return bytes;
}

// A 4096-byte buffer is used and cut to the size getxattr reports; any failure, a missing
// attribute among them, gives nullopt.
std::optional<std::string> attributeOf(const std::string& path, const char* name) {
    std::string value(4096, '\0');
    ssize_t size = getxattr(path.c_str(), name, value.data(), value.size());
    if (size < 0) return std::nullopt;
    value.resize(static_cast<std::size_t>(size));
    return value;
}

// A replaced file keeps its access ACL (the mask stays the limit of the
// group bits, a named user keeps what it had) and its user.* attributes; a
// file that had no ACL gets none from the folder's default.
TEST(ResultFile, TheAccessAclAndUserAttributesAreCarriedOver) {
    if (geteuid() != 0) GTEST_SKIP() << "reading as other users needs root";
    constexpr std::uint16_t kUserObj = 0x01, kUser = 0x02, kGroupObj = 0x04, kMask = 0x10,
                            kOther = 0x20;
    // Entries for the file's owner, the owning group, the mask and others carry this value in
    // place of an id.
    constexpr std::uint32_t kNoId = 0xFFFFFFFF;
    const uid_t nobody = 65534, member = 4321;
    const gid_t group = 2345;
    // 600 with "user:nobody:r": nobody reads, the owning group does not.
    const std::string acl = aclBytes({{kUserObj, 6, kNoId},
                                      {kUser, 4, nobody},
                                      {kGroupObj, 0, kNoId},
                                      {kMask, 4, kNoId},
                                      {kOther, 0, kNoId}});
    TempDir dir;
    ASSERT_EQ(chmod(dir.path().c_str(), 0755), 0);
    const std::string path = dir.file("acl.txt");
    writeFile(path, "old");
    ASSERT_EQ(chown(path.c_str(), 0, group), 0);
    ASSERT_EQ(chmod(path.c_str(), 0600), 0);
    // File systems without ACL support fail here, and the test is skipped instead of failed.
    if (setxattr(path.c_str(), "system.posix_acl_access", acl.data(), acl.size(), 0) != 0) {
        GTEST_SKIP() << "no ACLs here: " << std::strerror(errno);
    }
    ASSERT_EQ(setxattr(path.c_str(), "user.origin", "kept", 4, 0), 0);
    // Checks the precondition: the named entry already lets nobody read the old file.
    ASSERT_TRUE(test::canRead(nobody, nobody, path));

    ResultFile file(path);
    EXPECT_EQ(file.method(), ResultFile::Method::Replace);
    file.put("new");
    file.complete();
    EXPECT_EQ(readFile(path), "new");
    EXPECT_EQ(attributeOf(path, "system.posix_acl_access"), acl);
    EXPECT_EQ(attributeOf(path, "user.origin"), "kept");
    // With an ACL, the group bits of the mode reflect the mask entry, 4, so the mode reads 0640
    // although the owning group's entry is 0.
    EXPECT_EQ(modeOf(path) & 0777, 0640u) << "the group bits are the mask";
    EXPECT_TRUE(test::canRead(nobody, nobody, path));
    // A member of the owning group still cannot read, since the group entry grants nothing; the
    // mask does not widen it.
    EXPECT_FALSE(test::canRead(member, group, path));

    // A plain 600 file in a folder whose default ACL lets nobody read.
    const std::string folderDefault = aclBytes({{kUserObj, 7, kNoId},
                                                {kUser, 4, nobody},
                                                {kGroupObj, 0, kNoId},
                                                {kMask, 4, kNoId},
                                                {kOther, 0, kNoId}});
    // Once the folder has a default ACL, files created in it inherit one, and so would a temporary
    // file made for a save.
    ASSERT_EQ(setxattr(dir.path().c_str(), "system.posix_acl_default", folderDefault.data(),
                       folderDefault.size(), 0),
              0);
    const std::string plain = dir.file("plain.txt");
    writeFile(plain, "old");
    // plain.txt is created after the default was set, so it inherited an access ACL; removing it
    // makes plain.txt a file with no ACL.
    ASSERT_EQ(removexattr(plain.c_str(), "system.posix_acl_access"), 0);
    ASSERT_EQ(chmod(plain.c_str(), 0600), 0);
    save(plain, "new");
    // The replacement must not pick up the folder's default, which would let nobody read it.
    EXPECT_EQ(attributeOf(plain, "system.posix_acl_access"), std::nullopt);
    EXPECT_EQ(modeOf(plain) & 0777, 0600u);
    EXPECT_FALSE(test::canRead(nobody, nobody, plain));
}

// A user who may write another's file in a folder open to all cannot make
// the replacement that user's, nor give it a group of their own: the file
// is written in place, and keeps its owner, group and mode.
TEST(ResultFile, AFileWhoseOwnerOrGroupCannotBeKeptIsWrittenInPlace) {
    if (geteuid() != 0) GTEST_SKIP() << "files of other users need root";
    const uid_t nobody = 65534;
    struct Case {
        const char* name;
        uid_t owner;
        gid_t group;
    };
    const Case cases[] = {
        {"another user's file", 0, 0},
        {"the user's file in a group that is not theirs", nobody, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        // The folder is writable by all, so nobody can create a temporary file there; the writer
        // still has to choose InPlace, because the replacement could not keep the owner or group.
        ASSERT_EQ(chmod(dir.path().c_str(), 0777), 0);
        const std::string path = dir.file("theirs.txt");
        writeFile(path, "old content");
        ASSERT_EQ(chown(path.c_str(), c.owner, c.group), 0);
        ASSERT_EQ(chmod(path.c_str(), 0666), 0);
        // The lambda runs in a child process as nobody. The exit codes are: 0 InPlace and
        // completed, 1 another method, 2 a ResultFileFailure was thrown, 3 the file changed before
        // complete().
        const int status = test::inChild(
            [&] {
                try {
                    ResultFile file(path);
                    file.put("new");
                    if (readFile(path) != "old content") return 3;
                    file.complete();
                    return file.method() == ResultFile::Method::InPlace ? 0 : 1;
                } catch (const ResultFileFailure&) {
                    return 2;
                }
            },
            nobody, nobody);
        EXPECT_EQ(test::exitCode(status), 0);
        EXPECT_EQ(readFile(path), "new");
        struct stat st {};
        ASSERT_EQ(stat(path.c_str(), &st), 0);
        EXPECT_EQ(st.st_uid, c.owner);
        EXPECT_EQ(st.st_gid, c.group);
        EXPECT_EQ(st.st_mode & 0777, 0666u);
        EXPECT_EQ(listFolder(dir.path()), std::vector<std::string>{"theirs.txt"});
    }
}

TEST(ResultFile, AnOpenThatFailsChangesNothing) {
    TempDir dir;
    writeFile(dir.file("file"), "old");
    ASSERT_EQ(mkdir(dir.file("folder").c_str(), 0755), 0);
    ASSERT_EQ(mkfifo(dir.file("fifo").c_str(), 0644), 0);
    // loop1 and loop2 point at each other, so resolving either gives ELOOP.
    ASSERT_EQ(symlink("loop2", dir.file("loop1").c_str()), 0);
    ASSERT_EQ(symlink("loop1", dir.file("loop2").c_str()), 0);
    struct Case {
        const char* name;
        std::string path;
        int error;
    };
    const Case cases[] = {
        {"parent is a regular file", dir.file("file/out.txt"), ENOTDIR},
        {"missing folder", dir.file("no/out.txt"), ENOENT},
        {"a folder", dir.file("folder"), EISDIR},
        {"a FIFO without a reader", dir.file("fifo"), ENXIO},
        {"a link loop", dir.file("loop1"), ELOOP},
        {"the empty name", "", ENOENT},
    };
    // The folder listing taken before the cases shows that no failed open leaves a file behind.
    std::vector<std::string> before = listFolder(dir.path());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ResultFileFailure failure = failureOf([&] { ResultFile file(c.path); });
        EXPECT_EQ(failure.stage(), Stage::Open);
        EXPECT_EQ(failure.errorNumber(), c.error);
    }
    EXPECT_EQ(listFolder(dir.path()), before);
    EXPECT_EQ(readFile(dir.file("file")), "old");
    EXPECT_TRUE(S_ISFIFO(modeOf(dir.file("fifo"))));
    // Root bypasses the file's mode, so the read-only case is only checked for other users.
    if (geteuid() != 0) {
        ASSERT_EQ(chmod(dir.file("file").c_str(), 0444), 0);
        EXPECT_EQ(failureOf([&] { ResultFile file(dir.file("file")); }).errorNumber(), EACCES);
        EXPECT_EQ(readFile(dir.file("file")), "old");
    }
}

// A writable file in a folder the user cannot write is written in place;
// every other refusal to make the temporary file is a failed open.
TEST(ResultFile, TemporaryFileRefusals) {
    struct Case {
        const char* name;
        int error;
        bool existing;
        bool inPlace;  // else the open fails
    };
    const Case cases[] = {
        {"no right to the folder", EACCES, true, true},
        {"not permitted", EPERM, true, true},
        {"no right, and no file to write in place", EACCES, false, false},
        {"no space", ENOSPC, true, false},
        {"read-only file system", EROFS, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        std::string path = dir.file("p.txt");
        if (c.existing) writeFile(path, "old content");
        ResultFileHooks hooks;
        // The hook fails every attempt to create the temporary file with the case's errno; whether
        // the writer falls back to InPlace depends on that value and on whether the file already
        // exists.
        hooks.createTemporary = [&](const char*, int, mode_t) {
            errno = c.error;
            return -1;
        };
        if (c.inPlace) {
            ResultFile file(path, hooks);
            EXPECT_EQ(file.method(), ResultFile::Method::InPlace);
            file.put("new");
            file.complete();
            EXPECT_EQ(readFile(path), "new");
        } else {
            ResultFileFailure failure = failureOf([&] { save(path, "new", hooks); });
            EXPECT_EQ(failure.stage(), Stage::Open);
            EXPECT_EQ(failure.errorNumber(), c.error);
            if (c.existing) {
                EXPECT_EQ(readFile(path), "old content");
            }
        }
        // The one entry is the old file when it existed; with no file and a refused temporary
        // file, the folder stays empty.
        EXPECT_EQ(listFolder(dir.path()).size(), c.existing || c.inPlace ? 1u : 0u);
    }
}

// Write and completion failures, and an abandoned file: the old file stays
// as it was and the temporary file goes.
TEST(ResultFile, LaterFailuresLeaveTheOldFile) {
    struct Case {
        const char* name;
        int failingWrite;  // 1-based call of write that fails; 0: none
        int syncError;     // 0: the flush to disk works
        bool abandon;      // destroyed without complete
        Stage stage;
        int error;
    };
    const Case cases[] = {
        {"disk full on the third block", 3, 0, false, Stage::Write, ENOSPC},
        {"device gone on the first block", 1, 0, false, Stage::Write, EIO},
        {"flush to disk fails", 0, EIO, false, Stage::Complete, EIO},
        {"abandoned", 0, 0, true, Stage::Open, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        std::string path = dir.file("p.txt");
        writeFile(path, "old content");
        int writes = 0;
        ResultFileHooks hooks;
        // Five puts of "row\r\n" give 25 bytes in blocks of 4, so the write hook is called many
        // times and the third call falls inside the content.
        hooks.blockSize = 4;
        hooks.write = [&](int fd, const char* data, std::size_t size) -> ssize_t {
            if (++writes == c.failingWrite) {
                errno = c.error;
                return -1;
            }
            // At most 3 bytes go out per call, so each block needs a short write and a second
            // call, and the writer must keep writing until the whole block is out.
            return ::write(fd, data, std::min<std::size_t>(size, 3));  // partial writes too
        };
        hooks.sync = [&](int fd) {
            if (c.syncError == 0) return ::fsync(fd);
            errno = c.syncError;
            return -1;
        };
        if (c.abandon) {
            ResultFile file(path, hooks);
            // The file goes out of scope without complete(), which must remove the temporary file;
            // the stage and error fields are unused in this case.
            file.put("new content");
            EXPECT_EQ(listFolder(dir.path()).size(), 2u) << "the temporary file beside it";
        } else {
            ResultFile file(path, hooks);
            ResultFileFailure failure = failureOf([&] {
                for (int i = 0; i < 5; ++i) file.put("row\r\n");
                file.complete();
            });
            EXPECT_EQ(failure.stage(), c.stage);
            EXPECT_EQ(failure.errorNumber(), c.error);
            // Once failed, the file keeps failing with the same stage on any later put.
            EXPECT_EQ(failureOf([&] { file.put("more"); }).stage(), c.stage) << "stays failed";
        }
        EXPECT_EQ(readFile(path), "old content");
        EXPECT_EQ(listFolder(dir.path()), std::vector<std::string>{"p.txt"});
    }
}

}  // namespace
}  // namespace vlmk
