// The command-line tool against files and folders that are not what a
// document should be: each gives its one report, the run goes on with the
// next entry, nothing hangs, and a failed result file keeps the old one.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <functional>
#include <random>
#include <thread>

#include "cli/cli.h"
#include "cli_run.h"
#include "support/fault_support.h"
#include "support/test_support.h"

namespace vlmk {
namespace {

using test::readFile;
using test::TempDir;
using test::writeFile;

using test::Outcome;

Outcome run(const std::vector<std::string>& arguments, const TempDir& io) {
    return test::runWindowRules(arguments, io);
}

std::string readingReport(const std::string& path, const std::string& what, int step) {
    return "vellumark-cli: error while reading " + path + ":\n" + what +
           "\nin Vellumark2021/08/31.ExtractLinks.GetUrls at line " + std::to_string(step) +
           "\n\nPlease email screenshot of this message to support@vellumark.example\n";
}

// A socket file that stays as long as the test folder.
void makeSocket(const std::string& path) {
    const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    ASSERT_GE(fd, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    ASSERT_LT(path.size(), sizeof address.sun_path);
    path.copy(address.sun_path, path.size());
    ASSERT_EQ(bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    close(fd);
}

// A file of `size` bytes that takes no room on disk.
void makeSparse(const std::string& path, std::int64_t size) {
    const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(ftruncate(fd, size), 0);
    close(fd);
}

TEST(CliFileFaults, DocumentsThatAreNoReadableTextGiveOneReportEach) {
    TempDir dir;
    TempDir io;
    writeFile(dir.file("before.htm"), "<a href='a'>");
    writeFile(dir.file("after.htm"), "<a href='z'>");
    std::mt19937 random(11);
    std::string binary(64 * 1024, '\0');
    for (char& c : binary) c = static_cast<char>(random() % 32);  // no quote, no letter
    binary.insert(binary.size() / 2, " href='bin' ");

    struct Case {
        const char* name;
        std::function<std::string()> make;  // returns the document's path
        std::string rows;
        const char* failure;  // nullptr: read without a report
        int step;
    };
    const Case cases[] = {
        {"a socket",
         [&] {
             makeSocket(dir.file("socket.htm"));
             return dir.file("socket.htm");
         },
         "", "No such device or address", 122},
        {"a FIFO without a writer",
         [&] {
             mkfifo(dir.file("fifo.htm").c_str(), 0644);
             return dir.file("fifo.htm");
         },
         "", "Not a regular file", 122},
        {"a device that never ends", [] { return std::string("/dev/zero"); }, "",
         "Not a regular file", 122},
        {"a 3 GB file",
         [&] {
             makeSparse(dir.file("huge.htm"), std::int64_t{3} << 30);
             return dir.file("huge.htm");
         },
         "", "File too large", 124},
        {"0 bytes",
         [&] {
             writeFile(dir.file("empty.htm"), "");
             return dir.file("empty.htm");
         },
         "", nullptr, 0},
        {"UTF-16 text: read as bytes, so its links are not found",
         [&] {
             const std::string text = "<a href='u16'>";
             std::string utf16 = "\xFF\xFE";
             for (const char c : text) utf16 += {c, '\0'};
             writeFile(dir.file("utf16.htm"), utf16);
             return dir.file("utf16.htm");
         },
         "", nullptr, 0},
        {"binary bytes around a link",
         [&] {
             writeFile(dir.file("binary.htm"), binary);
             return dir.file("binary.htm");
         },
         "/bin/\n", nullptr, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = c.make();
        const Outcome outcome = run({dir.file("before.htm"), path, dir.file("after.htm")}, io);
        EXPECT_EQ(outcome.out, "/a/\n" + c.rows + "/z/\n");
        EXPECT_EQ(outcome.err, c.failure ? readingReport(path, c.failure, c.step) : "");
        EXPECT_EQ(outcome.status, c.failure ? 1 : 0);
    }
    std::filesystem::remove(dir.file("huge.htm"));
}

// A list file of one huge line is refused without holding it: of NUL bytes
// (100 MB, sparse), at its first block; of letters, at the list-line limit.
TEST(CliFileFaults, ListFileOfOneHugeLineIsRefused) {
    TempDir dir;
    TempDir io;
    makeSparse(dir.file("sparse.txt"), std::int64_t{100} << 20);
    const Outcome sparse = run({"-l", dir.file("sparse.txt")}, io);
    EXPECT_EQ(sparse.status, 2);
    EXPECT_EQ(sparse.out, "");
    EXPECT_EQ(sparse.err, "vellumark-cli: cannot read list " + dir.file("sparse.txt") +
                              ", line 1: an entry holding a NUL byte\n");

    writeFile(dir.file("letters.txt"), std::string(std::size_t{4} << 20, 'x'));
    const Outcome letters = run({"-l", dir.file("letters.txt")}, io);
    EXPECT_EQ(letters.status, 2);
    EXPECT_EQ(letters.out, "");
    EXPECT_EQ(letters.err, "vellumark-cli: cannot read list " + dir.file("letters.txt") +
                               ", line 1: an entry longer than 1 MiB\n");
}

// A tree 1,000 folders deep with a link back to its top: no crash, each
// document once, and the folders past the path limit are not descended.
TEST(CliFileFaults, DeepTreeWithALinkLoop) {
    TempDir dir;
    TempDir io;
    std::string folder = dir.file("tree");
    std::filesystem::create_directory(folder);
    writeFile(folder + "/d.htm", "<a href='top'>");
    for (int level = 1; level <= 1000; ++level) {
        folder += "/d";
        std::filesystem::create_directory(folder);
        if (level == 3) {
            writeFile(folder + "/three.htm", "<a href='three'>");
            std::filesystem::create_directory_symlink(dir.file("tree"), folder + "/loop");
        }
    }
    writeFile(folder + "/bottom.htm", "<a href='bottom'>");

    const Outcome outcome = run({dir.file("tree")}, io);
    EXPECT_EQ(outcome.out, "/top/\n/three/\n");
    EXPECT_EQ(outcome.err, "");
    EXPECT_EQ(outcome.status, 0);
}

// Names that are not valid UTF-8 or hold a line break: read, reported and
// listed by their bytes.
TEST(CliFileFaults, NamesWithInvalidUtf8AndLineBreaks) {
    TempDir dir;
    TempDir io;
    const std::string folder = dir.file("names");
    std::filesystem::create_directory(folder);
    const std::string raw = folder + "/raw\xFF.htm";
    const std::string broken = folder + "/line\nbreak.htm";
    const std::string fifo = folder + "/pipe\n.htm";
    writeFile(raw, "<a href='raw'>");
    writeFile(broken, "<a href='broken'>");
    ASSERT_EQ(mkfifo(fifo.c_str(), 0644), 0);

    const Outcome rows = run({folder}, io);
    EXPECT_EQ(rows.out, "/broken/\n/raw/\n");
    EXPECT_EQ(rows.err, readingReport(fifo, "Not a regular file", 122));
    EXPECT_EQ(rows.status, 1);

    const Outcome names = run({"--files", "-0", folder}, io);
    EXPECT_EQ(names.out, broken + '\0' + fifo + '\0' + raw + '\0');

    // One JSON object per line: the line break inside a name is escaped.
    const Outcome json = run({"--json", folder}, io);
    EXPECT_EQ(
        json.out,
        "{\"document\":\"" + folder +
            "/line\\nbreak.htm\",\"kind\":\"href\",\"value\":\"broken\",\"link\":\"/broken/\"}\n"
            "{\"document\":\"" +
            folder +
            "/pipe\\n.htm\",\"status\":\"unreadable\",\"reason\":\"local\","
            "\"error\":\"Not a regular file\"}\n"
            "{\"document\":\"" +
            folder +
            "/raw\xC3\xBF.htm\",\"kind\":\"href\",\"value\":\"raw\",\"link\":\"/raw/\"}\n");

    // Rows holding a line break or a byte that is no UTF-8 are saved as
    // they are, each ended by CR LF.
    writeFile(dir.file("links.htm"), "<a href='two\nlines'><a href='byte\xFF'>");
    const Outcome saved = run({"-o", dir.file("saved.txt"), dir.file("links.htm")}, io);
    EXPECT_EQ(saved.status, 0);
    EXPECT_EQ(readFile(dir.file("saved.txt")), "/two\nlines/\r\n/byte\xC3\xBF/\r\n");
}

TEST(CliFileFaults, WithoutReadPermission) {
    TempDir dir;
    writeFile(dir.file("closed.htm"), "<a href='closed'>");
    writeFile(dir.file("open.htm"), "<a href='open'>");
    writeFile(dir.file("list.txt"), dir.file("open.htm") + "\n");
    test::writeFileAt(dir.file("tree/a.htm"), "<a href='a'>");
    test::writeFileAt(dir.file("tree/locked/b.htm"), "<a href='b'>");
    std::filesystem::create_directory(dir.file("locked-out"));
    for (const char* name : {"closed.htm", "list.txt"}) {
        ASSERT_EQ(chmod(dir.file(name).c_str(), 0600), 0);
    }
    ASSERT_EQ(chmod(dir.file("tree/locked").c_str(), 0700), 0);
    ASSERT_EQ(chmod(dir.file("locked-out").c_str(), 0755), 0);
    ASSERT_EQ(chmod(dir.path().c_str(), 0755), 0);
    if (test::PermissionsApply()) {
        // Owned by the user running the test: take the permission away.
        for (const char* name : {"closed.htm", "list.txt", "tree/locked", "locked-out"}) {
            ASSERT_EQ(chmod(dir.file(name).c_str(), 0), 0);
        }
    }
    TempDir scratch;
    std::string why;
    struct Case {
        const char* name;
        std::vector<std::string> arguments;
        int status;
        std::string out;
        std::string err;
    };
    const Case cases[] = {
        {"a document",
         {dir.file("closed.htm"), dir.file("open.htm")},
         1,
         "/open/\n",
         readingReport(dir.file("closed.htm"), "Permission denied", 122)},
        {"a folder in the tree",
         {dir.file("tree")},
         1,
         "/a/\n",
         "vellumark-cli: cannot read folder " + dir.file("tree/locked") + ": Permission denied\n"},
        {"a list file",
         {"-l", dir.file("list.txt")},
         2,
         "",
         "vellumark-cli: cannot read list " + dir.file("list.txt") + ": Permission denied\n"},
        {"a result file in a closed folder",
         {"-o", dir.file("locked-out/out.txt"), dir.file("open.htm")},
         2,
         "",
         "vellumark-cli: cannot write " + dir.file("locked-out/out.txt") + ": Permission denied\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::optional<test::ToolOutcome> outcome =
            test::RunToolUnprivileged(c.arguments, scratch.path(), why);
        if (!outcome) GTEST_SKIP() << why;
        EXPECT_EQ(outcome->status, c.status);
        EXPECT_EQ(outcome->out, c.out);
        EXPECT_EQ(outcome->err, c.err);
    }
    EXPECT_FALSE(std::filesystem::exists(dir.file("locked-out/out.txt")));
    if (test::PermissionsApply()) {
        for (const char* name : {"tree/locked", "locked-out"}) {
            chmod(dir.file(name).c_str(), 0700);
        }
    }
}

// A disk that is full: the old result file stays as it was, one message
// names the failure, and no temporary file is left beside it.
TEST(CliFileFaults, ResultFileOnAFullDisk) {
    TempDir dir;
    TempDir io;
    TempDir disk;
    writeFile(dir.file("doc.htm"), "<a href='one'><a href='two'>");
    std::string why;
    const std::optional<std::string> seen = test::InFullTmpfs(
        disk.path(), 64,
        [&] {
            writeFile(disk.file("out.txt"), "old text\r\n");
            writeFile(disk.file("out.csv"), "old,csv,\r\n");
        },
        [&] {
            std::string seen;
            for (const std::vector<std::string>& arguments : std::vector<std::vector<std::string>>{
                     {"-o", disk.file("out.txt"), dir.file("doc.htm")},
                     {"--csv", disk.file("out.csv"), dir.file("doc.htm")},
                     {"-o", disk.file("new.txt"), dir.file("doc.htm")},
                 }) {
                // The tool as a program of its own: the run starts threads.
                const test::ToolOutcome outcome = test::RunTool(arguments, io.path());
                seen += std::to_string(outcome.status) + " " + outcome.err;
            }
            seen += readFile(disk.file("out.txt")) + readFile(disk.file("out.csv"));
            for (const std::string& name : test::listFolder(disk.path())) seen += name + "\n";
            return seen;
        },
        why);
    if (!seen) GTEST_SKIP() << "no private tmpfs: " << why;
    EXPECT_EQ(*seen,
              "1 vellumark-cli: cannot write results: No space left on device\n"
              "1 vellumark-cli: cannot write results: No space left on device\n"
              "1 vellumark-cli: cannot write results: No space left on device\n"
              "old text\r\nold,csv,\r\n"
              ".filler\nout.csv\nout.txt\n");
}

TEST(CliFileFaults, ResultFileInAMissingFolder) {
    TempDir dir;
    TempDir io;
    writeFile(dir.file("doc.htm"), "<a href='one'>");
    const Outcome outcome = run({"-o", dir.file("missing/out.txt"), dir.file("doc.htm")}, io);
    EXPECT_EQ(outcome.status, 2);
    EXPECT_EQ(outcome.out, "");
    EXPECT_EQ(outcome.err, "vellumark-cli: cannot write " + dir.file("missing/out.txt") +
                               ": No such file or directory\n");
    EXPECT_EQ(test::listFolder(dir.path()), std::vector<std::string>{"doc.htm"});
}

// -o and --csv that lead to one regular file would lose one output or mix
// both: a usage error, before anything is read or written.
TEST(CliFileFaults, ResultFilesNamingOneFileAreAUsageError) {
    TempDir dir;
    TempDir io;
    writeFile(dir.file("doc.htm"), "<a href='one'>");
    writeFile(dir.file("out.txt"), "old");
    ASSERT_EQ(link(dir.file("out.txt").c_str(), dir.file("alias.txt").c_str()), 0);
    ASSERT_EQ(symlink("out.txt", dir.file("link.txt").c_str()), 0);
    ASSERT_EQ(symlink("new.txt", dir.file("dangling.txt").c_str()), 0);
    struct Case {
        const char* name;
        std::string text;
        std::string csv;
        bool refused;
    };
    const Case cases[] = {
        {"one name", dir.file("out.txt"), dir.file("out.txt"), true},
        {"two hard links", dir.file("out.txt"), dir.file("alias.txt"), true},
        {"a link to it", dir.file("link.txt"), dir.file("out.txt"), true},
        {"another spelling", dir.file("out.txt"), dir.path() + "/./sub/../out.txt", true},
        {"one new file", dir.file("new.txt"), dir.file("new.txt"), true},
        {"a new file and a dangling link to it", dir.file("dangling.txt"), dir.file("new.txt"),
         true},
        {"two files", dir.file("out.txt"), dir.file("other.csv"), false},
        {"a device twice", "/dev/null", "/dev/null", false},
    };
    std::filesystem::create_directory(dir.file("sub"));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Outcome outcome = run({"-o", c.text, "--csv", c.csv, dir.file("doc.htm")}, io);
        if (c.refused) {
            EXPECT_EQ(outcome.status, 2);
            EXPECT_EQ(outcome.err.substr(0, outcome.err.find('\n') + 1),
                      "vellumark-cli: -o and --csv name the same file\n");
            EXPECT_EQ(readFile(dir.file("out.txt")), "old");
            EXPECT_FALSE(std::filesystem::exists(dir.file("new.txt")));
        } else {
            EXPECT_EQ(outcome.status, 0) << outcome.err;
        }
        EXPECT_EQ(outcome.out, "");
    }
    EXPECT_EQ(readFile(dir.file("other.csv")), "/one/,\r\n");
}

// A document that is also the result file, with a second hard link: it is
// read as it was, and its rows then written into it, under both names.
TEST(CliFileFaults, AHardLinkedDocumentMayBeItsOwnResultFile) {
    TempDir dir;
    TempDir io;
    writeFile(dir.file("in.html"), "<a href='a.htm'><a href='b/'>");
    ASSERT_EQ(link(dir.file("in.html").c_str(), dir.file("in-link.html").c_str()), 0);
    const Outcome outcome = run({"-o", dir.file("in.html"), dir.file("in.html")}, io);
    EXPECT_EQ(outcome.status, 0);
    EXPECT_EQ(outcome.err, "");
    EXPECT_EQ(readFile(dir.file("in.html")), "/a.htm\r\n/b/\r\n");
    EXPECT_EQ(readFile(dir.file("in-link.html")), "/a.htm\r\n/b/\r\n");
    EXPECT_EQ(test::listFolder(dir.path()), (std::vector<std::string>{"in-link.html", "in.html"}));
}

// An unprivileged user writes a writable file in a folder they cannot
// write, so the rows wait in the temporary folder; a termination in the
// middle of the run leaves the old file whole and nothing in that folder.
TEST(CliFileFaults, ATerminationMidRunLeavesAFileWrittenInPlaceWhole) {
    test::LoopbackServer server;
    TempDir dir, temp, scratch;
    writeFile(dir.file("doc.htm"), "<a href='one'>");
    writeFile(dir.file("out.txt"), "old rows\r\n");
    ASSERT_EQ(chmod(dir.file("out.txt").c_str(), 0666), 0);
    ASSERT_EQ(chmod(dir.file("doc.htm").c_str(), 0644), 0);
    ASSERT_EQ(chmod(dir.path().c_str(), 0555), 0);
    ASSERT_EQ(chmod(temp.path().c_str(), 01777), 0);
    std::string why;
    const std::optional<test::RunningTool> tool = test::StartToolUnprivileged(
        {"-o", dir.file("out.txt"), dir.file("doc.htm"), server.url("/stall?x.htm")},
        scratch.path(), temp.path(), why);
    if (!tool) GTEST_SKIP() << why;
    // The spool and the stalled download's file.
    for (int i = 0; i < 1000 && test::listFolder(temp.path()).size() < 2; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    EXPECT_EQ(test::listFolder(temp.path()).size(), 2u);
    EXPECT_EQ(readFile(dir.file("out.txt")), "old rows\r\n") << "untouched while the run goes";
    kill(tool->pid, SIGTERM);
    const test::ToolOutcome outcome = test::FinishTool(*tool);
    EXPECT_EQ(outcome.signal, SIGTERM) << outcome.err;
    EXPECT_EQ(readFile(dir.file("out.txt")), "old rows\r\n");
    EXPECT_TRUE(test::listFolder(temp.path()).empty());
    chmod(dir.path().c_str(), 0755);
    EXPECT_EQ(test::listFolder(dir.path()), (std::vector<std::string>{"doc.htm", "out.txt"}));

    // Let run to its end, the same run writes the rows into the file.
    chmod(dir.path().c_str(), 0555);
    const std::optional<test::RunningTool> whole = test::StartToolUnprivileged(
        {"-o", dir.file("out.txt"), dir.file("doc.htm")}, scratch.path(), temp.path(), why);
    ASSERT_TRUE(whole) << why;
    const test::ToolOutcome done = test::FinishTool(*whole);
    EXPECT_EQ(done.status, 0) << done.err;
    EXPECT_EQ(readFile(dir.file("out.txt")), "/one/\r\n");
    EXPECT_TRUE(test::listFolder(temp.path()).empty());
    chmod(dir.path().c_str(), 0755);
}

}  // namespace
}  // namespace vlmk
