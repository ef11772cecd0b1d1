/*
 * Tests ResolveEntryNames, which makes relative entry names absolute against the current folder. A
 * name becomes absolute when lstat finds it, when its look-up fails for a reason other than
 * ENOENT, ENOTDIR or ENAMETOOLONG, or when it has the form of a file name. Names from a list are
 * never refused; a command-line name that names nothing and has no scheme is refused and reported
 * by its position. An optional vector of EntryType receives what each name is, and an optional
 * FolderListings carries folder listings from one call to the next. oneByOne and typeByLstat are
 * single-look-up models that the batched results must equal, and a current folder that getcwd
 * cannot give raises CurrentFolderUnknown.
 */
#include "cli/entry_names.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cstring>

#include "cli/cli.h"
#include "support/fault_support.h"
#include "support/test_support.h"

namespace vlmk {
namespace {

using test::readFile;
using test::TempDir;
using test::writeFile;

// What the rule says of list lines, one look-up per name.
std::vector<std::string> oneByOne(const std::string& cwd, std::vector<std::string> entries) {
    // The entries come by value, so the copy is rewritten and returned.
    for (std::string& entry : entries) {
        if (entry.front() == '/') continue;
        struct stat info;
        // lstat does not follow links, so a dangling link succeeds. Errors such as EACCES or ELOOP
        // cannot rule the name out, so it counts as a document. This model knows only the ".html"
        // form, which is enough for the names its test gives it.
        if (lstat(entry.c_str(), &info) == 0 ||
            (errno != ENOENT && errno != ENOTDIR && errno != ENAMETOOLONG) ||
            (!entry.starts_with("http://") && entry.ends_with(".html"))) {
            std::string_view name = entry;
            while (name.starts_with("./")) name.remove_prefix(2);
            entry = cwd + "/" + std::string(name);
        }
    }
    return entries;
}

class EntryNames : public ::testing::Test {
protected:
    void SetUp() override {
        writeFile(dir.file("a.html"), "");
        mkdir(dir.file("sub").c_str(), 0755);
        writeFile(dir.file("sub/b.html"), "");
        // "loop" links to itself, so any look-up through it fails with ELOOP.
        symlink("nowhere", dir.file("dangling").c_str());
        symlink("loop", dir.file("loop").c_str());
    }
    TempDir dir;
};

TEST_F(EntryNames, ExistingPathsAndUnreadableNamesBecomeAbsolute) {
    struct Case {
        const char* name;
        std::string entry;
        std::string expected;  // "" : unchanged
    };
    // As list lines.
    const std::string longUrl = "http://127.0.0.1:1/?q=" + std::string(PATH_MAX, 'x');
    // Note "." becoming the folder with a trailing slash, and "../x" keeping its "..".
    const Case cases[] = {
        {"a file", "a.html", dir.file("a.html")},
        {"a file below", "sub/b.html", dir.file("sub/b.html")},
        {"leading ./ dropped", "././a.html", dir.file("a.html")},
        {"a folder", "sub", dir.file("sub")},
        {"the folder itself", ".", dir.path() + "/"},
        {"a dangling link still names a path", "dangling", dir.file("dangling")},
        {"a look-up that fails otherwise (ELOOP) is a document", "loop/x.html",
         dir.file("loop/x.html")},
        {"a missing name is a web address", "server/page", ""},
        {"below a file (ENOTDIR)", "a.html/x", ""},
        {"a missing name of the form of a file name is a file", "server/page.htm",
         dir.file("server/page.htm")},
        {"so is one below a file", "a.html/x.HTML", dir.file("a.html/x.HTML")},
        {"and one beginning ./", "./server", dir.file("server")},
        {"and one beginning ../", "../x", dir.path() + "/../x"},
        {"an archive", "site.warc.gz", dir.file("site.warc.gz")},
        {"a web address may end in .html", "http://127.0.0.1:1/a.html", ""},
        {"a web address", "http://127.0.0.1:1/a.htm", ""},
        {"longer than a path may be (ENAMETOOLONG)", longUrl, ""},
        {"absolute names are left alone", "/no/such/file.html", ""},
    };
    test::ScopedCurrentFolder inDir(dir.path());
    for (const Case& c : cases) {
        std::vector<std::string> entries{c.entry};
        // A list entry is never refused, so the returned positions are always empty here.
        EXPECT_TRUE(ResolveEntryNames(entries, EntryOrigin::List).empty()) << c.name;
        EXPECT_EQ(entries[0], c.expected.empty() ? c.entry : c.expected) << c.name;
    }
}

// On the command line a name that names nothing is a web address only with
// its scheme; without one it is refused, never fetched.
TEST_F(EntryNames, ACommandLineNameOfNothingNeedsItsScheme) {
    struct Case {
        const char* name;
        std::string entry;
        bool refused;
    };
    const Case cases[] = {
        {"a mistyped file name", "nonexist.html", true},
        {"a folder name with its slash", "sitee/", true},
        {"a host without a scheme", "example.org/page", true},
        {"a host and port", "127.0.0.1:8080/", true},
        {"http", "http://127.0.0.1:1/", false},
        {"any scheme", "ftp+x-1.a://h/", false},
        {"a colon that ends no scheme", "a:b://x", true},
        {"a scheme needs both slashes", "http:/x", true},
        {"an existing file", "a.html", false},
        {"a folder", "sub", false},
    };
    test::ScopedCurrentFolder inDir(dir.path());
    for (const Case& c : cases) {
        std::vector<std::string> entries{c.entry};
        const std::vector<std::size_t> refused =
            ResolveEntryNames(entries, EntryOrigin::CommandLine);
        EXPECT_EQ(refused.size(), c.refused ? 1u : 0u) << c.name;
        // A refused entry is left as it is.
        if (c.refused) {
            EXPECT_EQ(entries[0], c.entry) << c.name;
        }
    }
    // The positions of the refused, among entries made absolute.
    std::vector<std::string> entries{"nonexist.html", "a.html", "server/q", "sub", "typo.htm"};
    // Unlike a list line, a missing command-line name with a file form ("nonexist.html",
    // "typo.htm") is refused, and "server/q" is refused rather than kept as an address.
    EXPECT_EQ(ResolveEntryNames(entries, EntryOrigin::CommandLine),
              (std::vector<std::size_t>{0, 2, 4}));
    EXPECT_EQ(entries, (std::vector<std::string>{"nonexist.html", dir.file("a.html"), "server/q",
                                                 dir.file("sub"), "typo.htm"}));
}

TEST_F(EntryNames, AFolderUnderNoSearchIsADocument) {
    // As root a folder with mode 0 still allows search, so the test only runs unprivileged and
    // otherwise passes without checking.
    if (!test::RunsUnprivilegedHere()) return;
    mkdir(dir.file("closed").c_str(), 0755);
    writeFile(dir.file("closed/c.html"), "");
    // With no search permission lstat below the folder fails with EACCES, so even the existing
    // c.html cannot be seen, and both names become absolute documents.
    chmod(dir.file("closed").c_str(), 0);
    test::ScopedCurrentFolder inDir(dir.path());
    std::vector<std::string> entries{"closed/c.html", "closed/missing.html"};
    ResolveEntryNames(entries, EntryOrigin::CommandLine);
    EXPECT_EQ(entries, (std::vector<std::string>{dir.file("closed/c.html"),
                                                 dir.file("closed/missing.html")}));
}

TEST_F(EntryNames, ManyNamesOfOneFolderGiveWhatOneLookUpEachGives) {
    // Names use i % 50, so p40 to p49 under sub are missing, and several names repeat.
    for (int i = 0; i < 40; ++i) writeFile(dir.file("sub/p" + std::to_string(i) + ".html"), "");
    std::vector<std::string> entries;
    for (int i = 0; i < 60; ++i) {
        // Names that exist, names that do not, and repeats, in one folder.
        entries.push_back("sub/p" + std::to_string(i % 50) + ".html");
        entries.push_back(std::string("p") += std::to_string(i) + ".html");  // the current folder
        entries.push_back("missing/p" + std::to_string(i) + ".html");        // no such folder
        entries.push_back("a.html/p" + std::to_string(i) + ".html");         // not a folder
        entries.push_back("sub/../sub/p" + std::to_string(i) + ".html");
    }
    // p0 to p19 are made after the names are built but before either resolution, so the model and
    // the batch see the same folder.
    for (int i = 0; i < 20; ++i) writeFile(dir.file("p" + std::to_string(i) + ".html"), "");
    test::ScopedCurrentFolder inDir(dir.path());
    // The model looks each name up alone; the batch must give the same vector, whatever it shares
    // among names of one folder.
    std::vector<std::string> expected = oneByOne(dir.path(), entries);
    ResolveEntryNames(entries, EntryOrigin::List);
    EXPECT_EQ(entries, expected);
}

// What one lstat says of a name, as the folder walk needs it.
EntryType typeByLstat(const std::string& path) {
    struct stat info;
    // A link, like a failed look-up, gives Unknown rather than its target's type, so to-folder and
    // to-file are Unknown.
    if (lstat(path.c_str(), &info) != 0 || S_ISLNK(info.st_mode)) return EntryType::Unknown;
    return S_ISDIR(info.st_mode) ? EntryType::Folder : EntryType::NoFolder;
}

// The types a listing of a folder gives are those of one look-up each, for
// relative and absolute names; an absolute name alone is not looked up.
TEST_F(EntryNames, TypesFromAListingAreThoseOfOneLookUpEach) {
    for (int i = 0; i < 20; ++i) writeFile(dir.file("sub/p" + std::to_string(i) + ".html"), "");
    mkdir(dir.file("sub/inner").c_str(), 0755);
    mkfifo(dir.file("sub/fifo").c_str(), 0644);
    symlink("inner", dir.file("sub/to-folder").c_str());
    symlink("p0.html", dir.file("sub/to-file").c_str());
    const std::vector<std::string> names{"p0.html", "inner",    "fifo",        "to-folder",
                                         "to-file", "p19.html", "missing.html"};
    {
        test::ScopedCurrentFolder inDir(dir.path());
        for (const bool absolute : {false, true}) {
            for (const std::size_t copies : {std::size_t{1}, std::size_t{3}}) {
                std::vector<std::string> entries;
                for (std::size_t copy = 0; copy < copies; ++copy) {
                    for (const std::string& name : names) {
                        entries.push_back(absolute ? dir.file("sub/" + name) : "sub/" + name);
                    }
                }
                // Prefilling with Folder makes a slot the call left untouched fail for every
                // non-folder.
                std::vector<EntryType> types(entries.size(), EntryType::Folder);
                ResolveEntryNames(entries, EntryOrigin::List, types);
                // There are 7 names, so one copy gives 7 entries and three copies give 21; only 21
                // reaches the 16 this test counts as listed. Seven absolute names alone are
                // expected as Unknown.
                const bool listed = entries.size() >= 16;
                for (std::size_t i = 0; i < entries.size(); ++i) {
                    const EntryType expected =
                        !absolute || listed
                            ? typeByLstat(dir.file("sub/" + names[i % names.size()]))
                            : EntryType::Unknown;
                    EXPECT_EQ(types[i], expected)
                        << entries[i] << (listed ? " in a listing" : " alone");
                }
            }
        }
    }
}

// Listings kept from one call to the next answer as a fresh look-up does,
// for files listed, a file made since and a name that names nothing.
TEST_F(EntryNames, KeptListingsAnswerTheNextCalls) {
    for (int i = 0; i < 20; ++i) writeFile(dir.file("sub/p" + std::to_string(i) + ".html"), "");
    mkdir(dir.file("sub/inner").c_str(), 0755);
    test::ScopedCurrentFolder inDir(dir.path());
    // Listings outlive each call through the pointer that resolve passes in.
    FolderListings listings;
    auto resolve = [&](std::vector<std::string> entries, EntryOrigin origin) {
        std::vector<EntryType> types(entries.size());
        const std::vector<std::size_t> refused =
            ResolveEntryNames(entries, origin, types, &listings);
        std::vector<std::string> said;
        for (std::size_t i = 0; i < entries.size(); ++i) {
            const bool refusedHere = std::find(refused.begin(), refused.end(), i) != refused.end();
            // A refused position reports "refused" whatever its type slot holds.
            said.push_back(refusedHere                       ? "refused"
                           : types[i] == EntryType::Folder   ? "folder " + entries[i]
                           : types[i] == EntryType::NoFolder ? "file " + entries[i]
                                                             : "unknown " + entries[i]);
        }
        return said;
    };
    std::vector<std::string> first;
    for (int i = 0; i < 20; ++i) first.push_back("sub/p" + std::to_string(i) + ".html");
    // The first calls look each name up until a thousand or so were; the
    // next lists the folder.
    resolve(first, EntryOrigin::CommandLine);
    EXPECT_EQ(listings.find("sub"), nullptr);
    std::vector<std::string> many;
    while (many.size() < 1024) many.insert(many.end(), first.begin(), first.end());
    resolve(many, EntryOrigin::CommandLine);
    EXPECT_EQ(listings.find("sub"), nullptr);
    const std::vector<std::string> second = resolve(first, EntryOrigin::CommandLine);
    EXPECT_EQ(second[0], "file " + dir.file("sub/p0.html"));
    ASSERT_NE(listings.find("sub"), nullptr);
    // This file is made after sub was listed, yet it must still be found as a file. gone.html is
    // missing and has no scheme, so it is refused even though it has a file form.
    writeFile(dir.file("sub/new.html"), "");
    std::vector<std::string> next{"sub/p3.html", "sub/inner", "sub/new.html", "sub/gone.html"};
    for (int i = 0; i < 16; ++i) next.push_back("sub/p" + std::to_string(i) + ".html");
    const std::vector<std::string> said = resolve(next, EntryOrigin::CommandLine);
    const std::string sub = dir.file("sub/");
    EXPECT_EQ(said[0], "file " + sub + "p3.html");
    EXPECT_EQ(said[1], "folder " + sub + "inner");
    EXPECT_EQ(said[2], "file " + sub + "new.html");
    EXPECT_EQ(said[3], "refused");
}

// A current folder longer than PATH_MAX: getcwd fails.
class DeepFolder {
public:
    // Each level adds 201 characters; with PATH_MAX at 4096, levels are made while depth × 201 ≤
    // 4096, so 21 levels give 4221 characters below the top.
    explicit DeepFolder(const std::string& top) : atTop_(top) {
        while (depth_ * (kPart.size() + 1) <= PATH_MAX) {
            EXPECT_EQ(mkdir(kPart.c_str(), 0755), 0);
            EXPECT_EQ(chdir(kPart.c_str()), 0);
            ++depth_;
        }
    }
    ~DeepFolder() {
        // The test writes page.html at the deepest level; it must go first, because rmdir fails on
        // a folder that is not empty.
        unlink("page.html");
        for (; depth_ > 0; --depth_) {
            EXPECT_EQ(chdir(".."), 0);
            rmdir(kPart.c_str());
        }
    }

private:
    // Declared first, it is built before the descent begins, and destroyed after the destructor
    // body has climbed back up.
    test::ScopedCurrentFolder atTop_;
    const std::string kPart = std::string(200, 'd');
    std::size_t depth_ = 0;
};

TEST_F(EntryNames, AnUnknownCurrentFolderIsAnErrorNotAWebAddress) {
    DeepFolder deep(dir.path());
    writeFile("page.html", "");
    std::vector<std::string> entries{"page.html", "nonexist.html"};
    // Every name here needs the folder. The call throws and leaves all entries as they were.
    EXPECT_THROW(ResolveEntryNames(entries, EntryOrigin::CommandLine), CurrentFolderUnknown);
    EXPECT_EQ(entries, (std::vector<std::string>{"page.html", "nonexist.html"}));
    // Only a name that needs the folder needs it.
    std::vector<std::string> others{"server/page", "/abs.html"};
    EXPECT_NO_THROW(ResolveEntryNames(others, EntryOrigin::List));

    int out = open(dir.file("out").c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    int err = open(dir.file("err").c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    // The whole tool turns the failure into exit status 2, no rows, and one message ending in the
    // text of ERANGE, the error getcwd gives here.
    int status = RunCommandLine({"page.html"}, CliStreams{0, out, err});
    close(out);
    close(err);
    EXPECT_EQ(status, 2);
    EXPECT_EQ(readFile(dir.file("out")), "");
    EXPECT_EQ(readFile(dir.file("err")), std::string("vellumark-cli: cannot determine the current "
                                                     "folder: ") +
                                             std::strerror(ERANGE) + "\n");
}

}  // namespace
}  // namespace vlmk
