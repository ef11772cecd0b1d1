/*
 * Tests the platform filesystem services against real entries created in a temporary folder. A
 * fixture builds one folder with plain, hidden and read-only files, subfolders, symlinks to each
 * kind, a dangling link and a FIFO, and table-driven tests check the existence and attribute
 * services against each entry. MatchesPattern is checked against a hand-written table and against
 * a brute-force recursive matcher run over every short string from a mixed ASCII and UTF-8
 * alphabet. The listing tests check filtering, sort order, empty results for absent folders, and
 * that other system errors surface as a Failure carrying the strerror text.
 */
#include "platform/filesystem.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/failure.h"
#include "support/test_support.h"

namespace vlmk {
namespace {

using test::TempDir;
using test::writeFile;
using Names = std::vector<std::string>;

// These helpers use ASSERT_EQ inside void functions, so a failed call records the failure and
// returns from the helper only; the calling test carries on.
void makeFolder(const std::string& path) { ASSERT_EQ(mkdir(path.c_str(), 0755), 0) << path; }
void makeLink(const std::string& target, const std::string& path) {
    ASSERT_EQ(symlink(target.c_str(), path.c_str()), 0) << path;
}
void makeFifo(const std::string& path) { ASSERT_EQ(mkfifo(path.c_str(), 0644), 0) << path; }
void setMode(const std::string& path, mode_t mode) {
    ASSERT_EQ(chmod(path.c_str(), mode), 0) << path;
}

// One folder holding every kind of entry the services tell apart.
class FileSystemTest : public ::testing::Test {
protected:
    // Modes are set only after the content is written. Link targets are relative, so each one
    // resolves against the link's own folder: "plain.txt" names the sibling file, and "missing" is
    // never created.
    void SetUp() override {
        writeFile(dir_.file("plain.txt"), "x");
        writeFile(dir_.file(".hidden"), "x");
        writeFile(dir_.file(".hidden-readonly"), "x");
        setMode(dir_.file(".hidden-readonly"), 0444);
        writeFile(dir_.file("readonly"), "x");
        setMode(dir_.file("readonly"), 0444);
        makeFolder(dir_.file("folder"));
        makeFolder(dir_.file(".hidden-folder"));
        makeLink("plain.txt", dir_.file("file-link"));
        makeLink("folder", dir_.file("folder-link"));
        makeLink("missing", dir_.file("dangling-link"));
        makeFifo(dir_.file("fifo"));
    }

    // gtest builds a new fixture for each test, so every test starts from a freshly populated
    // folder.
    TempDir dir_;
};

TEST_F(FileSystemTest, ExistenceTests) {
    struct Case {
        const char* name;  // inside the folder; "" is the empty path
        bool pathExists;
        bool isExistingFile;
    };
    const Case cases[] = {
        {"plain.txt", true, true},
        {".hidden", true, true},
        {"readonly", true, true},
        {".hidden-readonly", true, true},
        {"file-link", true, true},
        {"fifo", true, true},  // answered from attributes; an open would block here
        {"folder", true, false},
        {"folder-link", true, false},
        {"dangling-link", false, false},
        {"missing", false, false},
        {"plain.txt/inside", false, false},
        {"", false, false},
    };
    for (const Case& c : cases) {
        // An empty name is passed as a truly empty path rather than being joined to the folder,
        // which would name the folder itself.
        std::string path = *c.name == '\0' ? std::string() : dir_.file(c.name);
        EXPECT_EQ(PathExists(path), c.pathExists) << c.name;
        EXPECT_EQ(IsExistingFile(path), c.isExistingFile) << c.name;
    }
    EXPECT_TRUE(PathExists(dir_.path()));
    // The folder exists, but a trailing "/" makes the path name a folder, so IsExistingFile must
    // reject it.
    EXPECT_FALSE(IsExistingFile(dir_.path() + "/"));
}

// A link's word is kAttributeSymlink plus the kind of its target, and a dangling link gets the
// symlink bit alone. The FIFO is neither a regular file nor a folder, so its word is 0. Hidden is
// judged on the last name after trailing slashes are dropped: ".hidden-folder//" stays hidden,
// while "folder/.." is not hidden even though ".." starts with a dot.
TEST_F(FileSystemTest, AttributeWords) {
    struct Case {
        const char* name;
        std::uint32_t word;
    };
    const Case cases[] = {
        {"plain.txt", kAttributeNormal},
        {".hidden", kAttributeNormal | kAttributeHidden},  // the word the folder scans skip (34)
        {".hidden-readonly", kAttributeNormal | kAttributeHidden | kAttributeReadOnly},
        {"readonly", kAttributeNormal | kAttributeReadOnly},
        {"folder", kAttributeDirectory},
        {"folder/", kAttributeDirectory},
        {".hidden-folder", kAttributeDirectory | kAttributeHidden},
        {".hidden-folder//", kAttributeDirectory | kAttributeHidden},
        {"folder/..", kAttributeDirectory},
        {"file-link", kAttributeSymlink | kAttributeNormal},
        {"folder-link", kAttributeSymlink | kAttributeDirectory},
        {"dangling-link", kAttributeSymlink},
        {"fifo", 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(GetAttributes(dir_.file(c.name)), c.word) << c.name;
    }
}

TEST_F(FileSystemTest, ReadOnlyFollowsTheOwnersWriteBit) {
    // Root may write to anything, so access() would call no file read-only.
    const std::string path = dir_.file("plain.txt");
    struct Case {
        mode_t mode;
        bool readOnly;
    };
    // 0200 is owner write only and is not read-only, while 0077 grants everything to group and
    // others but nothing to the owner and is read-only. Only the owner's write bit decides.
    const Case cases[] = {{0644, false}, {0200, false}, {0444, true}, {0077, true}};
    for (const Case& c : cases) {
        setMode(path, c.mode);
        // Modes 0200 and 0077 leave the file unreadable to its owner, yet the attributes can still
        // be read. stat needs search permission on the folder, not read permission on the file.
        EXPECT_EQ((GetAttributes(path) & kAttributeReadOnly) != 0, c.readOnly)
            << std::oct << c.mode;
    }
}

TEST(FileSystem, RootIsAPlainFolder) {
    std::uint32_t word = GetAttributes("/");
    EXPECT_NE(word & kAttributeDirectory, 0u);
    // The last name of "/" is empty rather than dot-led, so root must not come out hidden.
    EXPECT_EQ(word & (kAttributeHidden | kAttributeSystem | kAttributeSymlink), 0u);
}

TEST(FileSystem, AttributesOfAnUnexaminablePathThrow) {
    TempDir dir;
    // A missing entry and the empty path both fail with ENOENT. The test expects that exact system
    // text as the Failure message.
    for (const std::string& path : {dir.file("missing"), std::string()}) {
        try {
            GetAttributes(path);
            ADD_FAILURE() << "no failure for '" << path << "'";
        } catch (const Failure& failure) {
            EXPECT_STREQ(failure.what(), std::strerror(ENOENT)) << path;
        }
    }
}

TEST(FileSystem, MatchesPattern) {
    struct Case {
        const char* name;
        const char* pattern;
        bool matches;
    };
    const Case cases[] = {
        // The patterns the folder scans use.
        {"a.htm", "*.htm*", true},
        {"page.HTML", "*.htm*", true},
        {"notes.htm.bak", "*.htm*", true},
        {".hidden.htm", "*.htm*", true},
        {".htm", "*.htm*", true},
        {"htm", "*.htm*", false},
        {"a.txt", "*.htm*", false},
        {"a.ht", "*.htm*", false},
        {"README", "*.*", true},
        {"a.b.c", "*.*", true},
        {".profile", "*.*", true},
        // "*" takes any run, so a later literal must be retried further on.
        {"abcbc", "*bc", true},
        {"mississippi", "*sip*", true},
        {"mississippi", "*sip", false},
        {"", "*", true},
        {"abc", "ab", false},
        {"ab", "abc", false},
        {"", "", true},
        {"x", "", false},
        // "?" is one character, a UTF-8 sequence counting as one.
        {"abc", "a?c", true},
        {"ac", "a?c", false},
        {"abbc", "a?c", false},
        {"a\u00e9c", "a?c", true},
        {"a\u00e9", "a??", false},
        {"\u20ac.htm", "?.htm", true},
        {"\U0001F600x", "*?x", true},
        {"a\377c", "a?c", true},  // a stray byte is one character
        {"", "?", false},
        // Letter case is ignored in both directions.
        {"ABC.TXT", "abc.txt", true},
        {"abc.txt", "A?C.T*", true},
        // ";" separates patterns (the tool's folder entries).
        {"crawl.warc", "*.htm*;*.warc;*.warc.gz", true},
        {"crawl.WARC.GZ", "*.htm*;*.warc;*.warc.gz", true},
        {"page.html", "*.htm*;*.warc;*.warc.gz", true},
        {"crawl.warc.bz2", "*.htm*;*.warc;*.warc.gz", false},
        {"a;b", "a;b", false},
        {"b", "a;b", true},
        {"x", "a;", false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(MatchesPattern(c.name, c.pattern), c.matches)
            << "'" << c.name << "' against '" << c.pattern << "'";
    }
}

// A plain recursive matcher over whole characters, to hold MatchesPattern to.
using Characters = std::vector<std::string>;

Characters characters(const std::string& text) {
    Characters out;
    for (std::size_t i = 0; i < text.size();) {
        unsigned char lead = static_cast<unsigned char>(text[i]);
        std::size_t length = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 1;
        std::string character = text.substr(i, length);
        for (char& c : character)
            c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        out.push_back(std::move(character));
        i += length;
    }
    return out;
}

// For "*", tries every split point k from n through the end, including the empty run. Any other
// pattern piece must consume exactly one character. Example: "abcbc" against "*bc" fails for k =
// 0, 1 and 2 and succeeds at k = 3, which leaves "bc".
bool referenceMatch(const Characters& name, std::size_t n, const Characters& pattern,
                    std::size_t p) {
    if (p == pattern.size()) return n == name.size();
    if (pattern[p] == "*") {
        for (std::size_t k = n; k <= name.size(); ++k) {
            if (referenceMatch(name, k, pattern, p + 1)) return true;
        }
        return false;
    }
    return n < name.size() && (pattern[p] == "?" || pattern[p] == name[n]) &&
           referenceMatch(name, n + 1, pattern, p + 1);
}

// Every string of up to `length` pieces drawn from `alphabet`.
std::vector<std::string> allStrings(const std::vector<std::string>& alphabet, int length) {
    // Builds the strings breadth-first. [first, last) holds the strings of the newest length, and
    // only those are extended each round. For 4 pieces and length 4, that gives 1 + 4 + 16 + 64 +
    // 256 = 341 strings.
    std::vector<std::string> out = {""};
    std::size_t first = 0;
    for (int i = 0; i < length; ++i) {
        std::size_t last = out.size();
        for (std::size_t j = first; j < last; ++j) {
            for (const std::string& piece : alphabet) out.push_back(out[j] + piece);
        }
        first = last;
    }
    return out;
}

TEST(FileSystem, MatchesPatternAgreesWithAPlainMatcher) {
    // Two- and three-byte characters, so a "*" that gives back a piece of a
    // character or a "?" that takes one byte shows.
    const std::string eAcute = "\u00e9";
    const std::string euro = "\u20ac";
    // "B" in the names and "A" and "b" in the patterns exercise case folding in both directions.
    // Neither alphabet contains "." or ";", so the "*.*" and separator rules never come into play
    // here.
    const std::vector<std::string> names = allStrings({"a", "B", eAcute, euro}, 4);
    // Patterns up to length 5 give 3906 patterns, about 1.3 million comparisons against the names.
    const std::vector<std::string> patterns = allStrings({"*", "?", "A", "b", euro}, 5);
    std::vector<Characters> nameCharacters;
    for (const std::string& name : names) nameCharacters.push_back(characters(name));
    int mismatches = 0;
    for (const std::string& pattern : patterns) {
        const Characters patternCharacters = characters(pattern);
        for (std::size_t i = 0; i < names.size(); ++i) {
            bool expected = referenceMatch(nameCharacters[i], 0, patternCharacters, 0);
            // Every mismatch is counted, but only the first ten are reported, to keep the output
            // readable.
            if (MatchesPattern(names[i], pattern) != expected && ++mismatches <= 10) {
                ADD_FAILURE() << "'" << names[i] << "' against '" << pattern << "': expected "
                              << expected;
            }
        }
    }
    EXPECT_EQ(mismatches, 0);
}

TEST(FileSystem, ListFilesFiltersAndSorts) {
    TempDir dir;
    for (const char* name : {"b.htm", "A.HTML", "a.htm", "notes.htm.bak", ".hidden.htm", "_x.htm",
                             "Same.htm", "same.htm", "other.txt", "README"}) {
        writeFile(dir.file(name), "x");
    }
    // The folder, the link to it and the dangling link must all drop out of every listing. The
    // file link and the FIFO must stay in.
    makeFolder(dir.file("sub.htm"));
    makeLink("sub.htm", dir.file("folder-link.htm"));
    makeLink("a.htm", dir.file("file-link.htm"));
    makeLink("missing", dir.file("dangling.htm"));
    makeFifo(dir.file("pipe.htm"));

    // Case folded before comparing, so "_" (between the upper and lower case
    // letters in bytes) sorts before every letter; case-only twins by bytes.
    const Names htm = {".hidden.htm",   "_x.htm",        "a.htm",    "A.HTML",   "b.htm",
                       "file-link.htm", "notes.htm.bak", "pipe.htm", "Same.htm", "same.htm"};
    const Names all = {".hidden.htm", "_x.htm",        "a.htm",         "A.HTML",
                       "b.htm",       "file-link.htm", "notes.htm.bak", "other.txt",
                       "pipe.htm",    "README",        "Same.htm",      "same.htm"};

    for (const std::string& folder : {dir.path(), dir.path() + "/"}) {
        EXPECT_EQ(ListFiles(folder, "*.htm*"), htm) << folder;
        EXPECT_EQ(ListFiles(folder, "*.*"), all) << folder;
        // Without a trailing "*", the pattern excludes "A.HTML" and "notes.htm.bak".
        EXPECT_EQ(ListFiles(folder, "*.HTM"),
                  (Names{".hidden.htm", "_x.htm", "a.htm", "b.htm", "file-link.htm", "pipe.htm",
                         "Same.htm", "same.htm"}))
            << folder;
        EXPECT_EQ(ListFiles(folder, "nothing*"), Names{}) << folder;
    }
}

TEST(FileSystem, ListSubfoldersTakesFoldersAndLinksToThem) {
    TempDir dir;
    for (const char* name : {"b", "A", ".git", "a"}) makeFolder(dir.file(name));
    makeLink("b", dir.file("linked"));
    makeLink("missing", dir.file("dangling"));
    writeFile(dir.file("file"), "x");
    makeFifo(dir.file("fifo"));

    // The dot-led ".git" is kept and sorts first. "A" and "a" fold equal and fall back to bytes.
    // The link to "b" counts as a folder, while the dangling link, the file and the FIFO do not.
    const Names expected = {".git", "A", "a", "b", "linked"};
    EXPECT_EQ(ListSubfolders(dir.path()), expected);
    EXPECT_EQ(ListSubfolders(dir.path() + "/"), expected);
    EXPECT_EQ(ListSubfolders(dir.file("a")), Names{});
}

TEST(FileSystem, ListingAMissingFolderGivesNothing) {
    TempDir dir;
    writeFile(dir.file("file"), "x");
    // These cover a missing folder, a missing parent, a file used as a folder (which fails as not
    // a directory) and the empty path. All of them must list nothing rather than throw.
    for (const std::string& folder :
         {dir.file("missing"), dir.file("missing/deeper"), dir.file("file"), std::string()}) {
        EXPECT_EQ(ListFiles(folder, "*.*"), Names{}) << folder;
        EXPECT_EQ(ListSubfolders(folder), Names{}) << folder;
    }
}

TEST(FileSystem, OtherListingFailuresThrowTheSystemsText) {
    TempDir dir;
    // The link points at itself, so following it fails with ELOOP.
    makeLink("loop", dir.file("loop"));
    struct Case {
        std::string folder;
        int error;
    };
    std::vector<Case> cases = {
        {dir.file("loop"), ELOOP},
        {dir.file(std::string(300, 'n')), ENAMETOOLONG},
    };
    // Root reads every folder whatever its mode.
    if (geteuid() != 0) {
        makeFolder(dir.file("locked"));
        setMode(dir.file("locked"), 0);
        cases.push_back({dir.file("locked"), EACCES});
    }
    for (const Case& c : cases) {
        // Each failing folder is run through both listings, and each listing must throw the same
        // system text.
        for (int listing = 0; listing < 2; ++listing) {
            try {
                if (listing == 0) {
                    ListFiles(c.folder, "*.*");
                } else {
                    ListSubfolders(c.folder);
                }
                ADD_FAILURE() << "no failure for " << c.folder;
            } catch (const Failure& failure) {
                EXPECT_STREQ(failure.what(), std::strerror(c.error)) << c.folder;
            }
        }
    }
}

}  // namespace
}  // namespace vlmk
