/*
 * Tests RunCommandLine in this process, checking the rows it writes for file entries and lists,
 * how lists are read (line ends, a byte-order mark, late writers, lines it refuses), the result
 * files of -o and --csv, and its messages and exit statuses. Each test writes pages and lists into
 * one temporary folder and runs the tool with its streams in the files of a second folder. Status
 * 1 marks an entry that failed while the other entries still got their rows. Status 2 marks a
 * usage error, a list that cannot be read, or a result file that cannot be written.
 */
#include "cli/cli.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <thread>

#include "cli_run.h"
#include "support/fault_support.h"
#include "support/test_support.h"

namespace vlmk {
namespace {

using test::readFile;
using test::TempDir;
using test::writeFile;

using test::Outcome;

// Fixture whose run always goes through the window rules; tests that must control every argument
// call test::runTool themselves.
class CliTest : public ::testing::Test {
protected:
    // runWindowRules puts "--rules window" before the given arguments, so a test that adds its own
    // --rules here would pass it twice.
    Outcome run(const std::vector<std::string>& arguments, const std::string& input = "") {
        return test::runWindowRules(arguments, io, input);
    }
    // Writes the page into dir and returns its full path, ready to use as an entry.
    std::string page(const std::string& name, const std::string& body) {
        writeFile(dir.file(name), body);
        return dir.file(name);
    }

    // Holds the pages, lists and result files. It is kept apart from io so that the captured in,
    // out and err files never show up among them.
    TempDir dir;
    // Its in, out and err files are rewritten by every run, so an Outcome holds only the latest
    // run.
    TempDir io;
};

TEST_F(CliTest, RowsOfEveryEntryInArgumentOrder) {
    std::string a = page("a.html", "<a href='x.htm'><img src='i.gif'>");
    std::string b = page("b.html", "<a HREF=\"y/\">");
    EXPECT_EQ(run({a, b}).out, "/x.htm\n/y/\n");
    // Entries keep argument order (b before a), and within a page the src row follows the href
    // row.
    EXPECT_EQ(run({"--src", b, a}).out, "/y/\n/x.htm\n/i.gif/\n");
    EXPECT_EQ(run({"--no-href", "--src", a}).out, "/i.gif/\n");
    // The length is needed because the literal holds NUL bytes: "/x.htm" (6) + NUL + "/y/" (3) +
    // NUL = 11.
    EXPECT_EQ(run({"-0", a, b}).out, std::string("/x.htm\0/y/\0", 11));
    EXPECT_EQ(run({"", a}).out, "/x.htm\n");  // an empty entry names no document
}

TEST_F(CliTest, RelativeNamesInArgumentsAndListsStayLocalFiles) {
    page("rel.html", "href='r'");
    mkdir(dir.file("sub").c_str(), 0755);
    page("sub/in.html", "href='s'");
    // CR LF, LF and a last line with no line end; the last line still counts as an entry.
    writeFile(dir.file("list.txt"), "rel.html\r\nsub/in.html\n./rel.html");
    // From here on, relative names resolve against dir.
    test::ScopedCurrentFolder inDir(dir.path());
    Outcome outcome = run({"rel.html", "-l", "list.txt", "./sub/in.html"});
    // Five rows in order: rel.html, the list's three lines, then ./sub/in.html.
    EXPECT_EQ(outcome.out, "/r/\n/r/\n/s/\n/r/\n/s/\n");
    EXPECT_EQ(outcome.status, 0);
    EXPECT_EQ(outcome.err, "");
}

// A list line names a file by its bytes, UTF-8 or not, whether absolute or
// relative to the current folder.
TEST_F(CliTest, ListLinesNameFilesByTheirBytes) {
    // The name's bytes do not form valid UTF-8, so any conversion of the name would fail to find
    // the file.
    const std::string named = page("caf\xE9-\x80.html", "href='latin'");
    // The same file twice: once by its absolute path, once relative to the current folder, ending
    // with CR LF.
    writeFile(dir.file("list.txt"), named + "\ncaf\xE9-\x80.html\r\n");
    test::ScopedCurrentFolder inDir(dir.path());
    Outcome rows = run({"-l", "list.txt"});
    // With --files the relative line is written back as the absolute path, byte for byte.
    Outcome names = run({"--files", "-l", "list.txt"});
    EXPECT_EQ(rows.out, "/latin/\n/latin/\n");
    EXPECT_EQ(rows.err, "");
    EXPECT_EQ(rows.status, 0);
    EXPECT_EQ(names.out, named + "\n" + named + "\n");
}

// A name whose look-up fails for another reason than a missing file is a
// document that cannot be read, never a web address.
TEST_F(CliTest, ANameThatCannotBeLookedUpIsReportedAsADocument) {
    // A link to itself makes the look-up fail with too many levels of links rather than with a
    // missing file.
    ASSERT_EQ(symlink("loop", dir.file("loop").c_str()), 0);
    writeFile(dir.file("list.txt"), "loop/in.html\n");
    test::ScopedCurrentFolder inDir(dir.path());
    Outcome outcome = run({"-l", "list.txt"});
    EXPECT_EQ(outcome.status, 1);
    EXPECT_EQ(outcome.out, "");
    // rfind with position 0 checks only the start, since the message goes on after these lines.
    EXPECT_EQ(outcome.err.rfind("vellumark-cli: error while reading " + dir.file("loop/in.html") +
                                    ":\nToo many levels of symbolic links\n",
                                0),
              0u)
        << outcome.err;
}

TEST_F(CliTest, ListsStandWhereTheOptionStands) {
    std::string a = page("a.html", "href='a'");
    std::string b = page("b.html", "href='b'");
    std::string c = page("c.html", "href='c'");
    // CR LF, CR and LF line ends, a blank line and a final LF: empty entries
    // name no document and are skipped.
    writeFile(dir.file("list.txt"), b + "\r\n\r\n" + c + "\r" + b + "\n");
    // The list's entries land between the two a entries, so a's row comes first and last.
    EXPECT_EQ(run({a, "-l", dir.file("list.txt"), a}).out, "/a/\n/b/\n/c/\n/b/\n/a/\n");
    // "-" reads the list from standard input, which holds c's path.
    EXPECT_EQ(run({"-l", "-"}, c + "\n").out, "/c/\n");
    // A byte-order mark at the start is not part of the first entry.
    writeFile(dir.file("marked.txt"), "\xEF\xBB\xBF" + a + "\r\n" + b);
    Outcome marked = run({"-l", dir.file("marked.txt")});
    EXPECT_EQ(marked.out, "/a/\n/b/\n");
    EXPECT_EQ(marked.status, 0);
}

// A list whose writer comes late is waited for: a FIFO opened before its
// writer, and standard input left non-blocking by whoever shares it.
TEST_F(CliTest, ListsAreReadToTheirEndWhenTheWriterIsLate) {
    std::string a = page("a.html", "href='a'");
    std::string b = page("b.html", "href='b'");
    // Each write waits this long, first before the FIFO is opened and then between an entry and
    // its line end.
    const auto late = std::chrono::milliseconds(500);

    ASSERT_EQ(mkfifo(dir.file("fifo").c_str(), 0600), 0);
    // The FIFO is opened for writing only after the run has started to open it for reading, so the
    // tool must wait both for the open and for the rest of a partial line.
    std::thread fifoWriter([&] {
        std::this_thread::sleep_for(late);
        int fd = open(dir.file("fifo").c_str(), O_WRONLY | O_CLOEXEC);
        ASSERT_EQ(write(fd, a.data(), a.size()), static_cast<ssize_t>(a.size()));
        std::this_thread::sleep_for(late);
        ASSERT_EQ(write(fd, "\n", 1), 1);
        close(fd);
    });
    // Blocks on the main thread while the writer thread delivers the list; b's row follows the
    // list's rows.
    Outcome fromFifo = run({"-l", dir.file("fifo"), b});
    fifoWriter.join();
    EXPECT_EQ(fromFifo.out, "/a/\n/b/\n");
    EXPECT_EQ(fromFifo.status, 0);

    int ends[2];
    // The read end is non-blocking, so reads made before data arrives fail at once; the tool must
    // wait instead of taking that as the list's end.
    ASSERT_EQ(pipe2(ends, O_CLOEXEC | O_NONBLOCK), 0);
    std::thread pipeWriter([&] {
        std::this_thread::sleep_for(late);
        ASSERT_EQ(write(ends[1], a.data(), a.size()), static_cast<ssize_t>(a.size()));
        std::this_thread::sleep_for(late);
        ASSERT_EQ(write(ends[1], "\n", 1), 1);
        close(ends[1]);
    });
    int out = open(io.file("out").c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    int err = open(io.file("err").c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    // Called directly because runTool would swap standard input for the file "in".
    int status = RunCommandLine({"--rules", "window", "-l", "-"}, CliStreams{ends[0], out, err});
    pipeWriter.join();
    // The read end is closed only after the writer thread has finished with the write end.
    close(ends[0]);
    close(out);
    close(err);
    EXPECT_EQ(readFile(io.file("out")), "/a/\n");
    EXPECT_EQ(readFile(io.file("err")), "");
    EXPECT_EQ(status, 0);
}

// A list that cannot be opened ends the tool before anything is read; a
// line it refuses (over 1 MiB, or holding a NUL byte) stops the run at that
// line: the entries before it have their rows, and the status is 2.
TEST_F(CliTest, AListThatCannotBeReadEndsTheToolWithTwo) {
    std::string a = page("a.html", "href='a'");
    writeFile(dir.file("long.txt"), a + "\r\n\r\n" + std::string((1 << 20) + 1, 'x') + "\r\n" + a);
    writeFile(dir.file("nul.txt"), a + "\n" + a + std::string(1, '\0') + "\n" + a + "\n");
    // Exactly 1 << 20 = 1048576 bytes, the largest line accepted.
    writeFile(dir.file("at-cap.txt"), std::string(1 << 20, 'x') + "\n" + a);
    mkdir(dir.file("folder").c_str(), 0755);
    struct Case {
        const char* name;
        std::string list;
        std::string out;
        std::string error;
    };
    // A missing list or a folder fails on open, before any entry is read, so even the argument a
    // before it has no row. /dev/zero never ends a line, so its refusal must come without reading
    // to the end.
    const Case cases[] = {
        {"missing", dir.file("none"), "", dir.file("none") + ": No such file or directory"},
        {"a folder", dir.file("folder"), "", dir.file("folder") + ": Is a directory"},
        {"an entry over 1 MiB", dir.file("long.txt"), "/a/\n/a/\n",
         dir.file("long.txt") + ", line 3: an entry longer than 1 MiB"},
        {"a NUL byte", dir.file("nul.txt"), "/a/\n/a/\n",
         dir.file("nul.txt") + ", line 2: an entry holding a NUL byte"},
        {"NUL bytes and no line end ever", "/dev/zero", "/a/\n",
         "/dev/zero, line 1: an entry holding a NUL byte"},
    };
    for (const Case& c : cases) {
        Outcome outcome = run({a, "-l", c.list});
        EXPECT_EQ(outcome.status, 2) << c.name;
        EXPECT_EQ(outcome.out, c.out) << c.name;
        EXPECT_EQ(outcome.err, "vellumark-cli: cannot read list " + c.error + "\n") << c.name;

        // The same failure with --files gives the same status and message.
        Outcome names = run({"--files", a, "-l", c.list});
        EXPECT_EQ(names.status, 2) << c.name;
        EXPECT_EQ(names.err, outcome.err) << c.name;
    }
    // An entry of exactly 1 MiB is an entry (a web address, here left unread).
    Outcome atCap = run({"--files", "-l", dir.file("at-cap.txt")});
    EXPECT_EQ(atCap.status, 0);
    // The line at the cap is accepted and written back whole, followed by a's path.
    EXPECT_EQ(atCap.out, std::string(1 << 20, 'x') + "\n" + a + "\n");
}

// A FIFO list is opened when the run reaches it, as its writer may come
// later; one this user may not read is said before anything is read.
TEST_F(CliTest, AFifoListThatCannotBeReadIsSaidBeforeTheRun) {
    // Skipped where a privileged user could open the FIFO despite its mode.
    if (!test::RunsUnprivilegedHere()) return;
    std::string a = page("a.html", "href='a'");
    // Mode 0 leaves no one the right to read it.
    ASSERT_EQ(mkfifo(dir.file("closed.fifo").c_str(), 0), 0);
    Outcome outcome = run({a, "-l", dir.file("closed.fifo")});
    EXPECT_EQ(outcome.status, 2);
    // Empty because the FIFO's permission is checked before the run, so a's row is never written.
    EXPECT_EQ(outcome.out, "");
    EXPECT_EQ(outcome.err, "vellumark-cli: cannot read list " + dir.file("closed.fifo") +
                               ": Permission denied\n");
}

// A line the run meets that the list cannot give stops the run there: the
// result files stay as they were.
TEST_F(CliTest, AListThatFailsInTheRunLeavesTheResultFilesAsTheyWere) {
    std::string a = page("a.html", "href='a'");
    writeFile(dir.file("nul.txt"), a + "\n" + a + std::string(1, '\0') + "\n");
    writeFile(dir.file("out.txt"), "old rows\r\n");
    writeFile(dir.file("out.csv"), "old,rows,\r\n");
    Outcome outcome =
        run({"-o", dir.file("out.txt"), "--csv", dir.file("out.csv"), "-l", dir.file("nul.txt")});
    EXPECT_EQ(outcome.status, 2);
    EXPECT_EQ(outcome.out, "");
    EXPECT_EQ(outcome.err, "vellumark-cli: cannot read list " + dir.file("nul.txt") +
                               ", line 2: an entry holding a NUL byte\n");
    EXPECT_EQ(readFile(dir.file("out.txt")), "old rows\r\n");
    EXPECT_EQ(readFile(dir.file("out.csv")), "old,rows,\r\n");
    // Besides keeping the old contents, the run leaves no other file behind in the folder.
    EXPECT_EQ(test::listFolder(dir.path()),
              (std::vector<std::string>{"a.html", "nul.txt", "out.csv", "out.txt"}));
}

// Result files end rows with CR LF. The CSV is one line with a comma after every row, and a row
// holding a comma is written unquoted.
TEST_F(CliTest, ResultFilesUseTheSavedFormats) {
    std::string a = page("a.html", "href='a/' href='b,c/'");
    Outcome outcome = run({"-o", dir.file("out.txt"), "--csv", dir.file("out.csv"), a});
    EXPECT_EQ(outcome.status, 0);
    EXPECT_EQ(outcome.out, "");
    EXPECT_EQ(readFile(dir.file("out.txt")), "/a/\r\n/b,c/\r\n");
    EXPECT_EQ(readFile(dir.file("out.csv")), "/a/,/b,c/,\r\n");

    std::string empty = page("none.html", "no links");
    run({"-o", dir.file("empty.txt"), "--csv", dir.file("empty.csv"), empty});
    EXPECT_EQ(readFile(dir.file("empty.txt")), "");
    // Even with no rows, the CSV holds its line end.
    EXPECT_EQ(readFile(dir.file("empty.csv")), "\r\n");
}

// The result file is the file a name leads to, kept as it was made: its
// mode, the links to it, a FIFO and its reader.
TEST_F(CliTest, ResultFilesAreWrittenWhereTheirNamesLead) {
    std::string a = page("a.html", "href='a/'");
    writeFile(dir.file("p.txt"), "old");
    // A mode other than the default, so the check below shows the file was written in place rather
    // than made anew.
    ASSERT_EQ(chmod(dir.file("p.txt").c_str(), 0640), 0);
    ASSERT_EQ(symlink("p.txt", dir.file("plink").c_str()), 0);

    EXPECT_EQ(run({"-o", dir.file("p.txt"), a}).status, 0);
    struct stat st {};
    ASSERT_EQ(stat(dir.file("p.txt").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0640u) << "mode kept";

    // Written through the link: the target gets the rows and the link itself stays a link.
    EXPECT_EQ(run({"--csv", dir.file("plink"), a}).status, 0);
    EXPECT_EQ(readFile(dir.file("p.txt")), "/a/,\r\n") << "the link is followed";
    ASSERT_EQ(lstat(dir.file("plink").c_str(), &st), 0);
    EXPECT_TRUE(S_ISLNK(st.st_mode)) << "and stays";

    ASSERT_EQ(mkfifo(dir.file("fifo").c_str(), 0644), 0);
    ASSERT_EQ(symlink("fifo", dir.file("link").c_str()), 0);
    // With no reader on the FIFO, opening it for writing fails, and that is reported with status
    // 2.
    Outcome noReader = run({"-o", dir.file("link"), a});
    EXPECT_EQ(noReader.status, 2);
    EXPECT_EQ(noReader.err,
              "vellumark-cli: cannot write " + dir.file("link") + ": No such device or address\n");
    // Opened non-blocking so the test can hold the read end without waiting for a writer; the
    // run's rows then wait in the pipe.
    int reader = open(dir.file("fifo").c_str(), O_RDONLY | O_NONBLOCK);
    ASSERT_GE(reader, 0);
    EXPECT_EQ(run({"-o", dir.file("link"), a}).status, 0);
    // 64 bytes are enough for the five bytes of "/a/\r\n".
    char received[64];
    ssize_t n = read(reader, received, sizeof received);
    close(reader);
    EXPECT_EQ(std::string(received, n > 0 ? static_cast<std::size_t>(n) : 0), "/a/\r\n");
    ASSERT_EQ(lstat(dir.file("link").c_str(), &st), 0);
    EXPECT_TRUE(S_ISLNK(st.st_mode));
    ASSERT_EQ(stat(dir.file("fifo").c_str(), &st), 0);
    EXPECT_TRUE(S_ISFIFO(st.st_mode));
}

TEST_F(CliTest, AFailedEntryIsNamedAndSetsStatusOne) {
    std::string a = page("a.html", "href='a'");
    std::string missing = dir.file("missing.html");
    Outcome outcome = run({missing, a});
    EXPECT_EQ(outcome.status, 1);
    // The missing entry does not stop the run: a still gets its row.
    EXPECT_EQ(outcome.out, "/a/\n");
    // The message names the document, then the system's reason, a location line and a closing
    // request, each on its own line.
    EXPECT_EQ(outcome.err,
              "vellumark-cli: error while reading " + missing +
                  ":\nNo such file or directory\n"
                  "in Vellumark2021/08/31.ExtractLinks.GetUrls at line 122\n\n"
                  "Please email screenshot of this message to support@vellumark.example\n");
}

// A usage error is one line naming the problem and a pointer to --help.
TEST_F(CliTest, UsageErrorsAreOneLineAndExitWithTwo) {
    const std::string a = page("a.html", "href='a'");
    // Kept in io, so after each case access shows whether a result file was made.
    const std::string file = io.file("results.txt");
    // Control characters in arguments (ESC, a newline) come back as '?' in the message.
    const std::vector<std::pair<std::vector<std::string>, std::string>> cases{
        {{}, "no entries given"},
        {{"--bogus"}, "unknown option --bogus"},
        {{"-x", a}, "unknown option -x"},
        {{"-0x", a}, "unknown option -x"},
        {{"--Json", a}, "unknown option --Json"},
        {{"--bo\x1Bgus"}, "unknown option --bo?gus"},
        {{"-j"}, "-j needs N"},
        {{"--jobs"}, "--jobs needs N"},
        {{"-l"}, "-l needs FILE"},
        {{"--resolve"}, "--resolve needs a value"},
        {{"-j", "0", a}, "-j: '0' is not a whole number from 1 to 256"},
        {{"--jobs=4x", a}, "--jobs: '4x' is not a whole number from 1 to 256"},
        {{"--timeout", "1\n2", a}, "--timeout: '1?2' is not a whole number from 1 to 86400"},
        {{"--href=1", a}, "--href takes no value"},
        {{"--no-src=", a}, "--no-src takes no value"},
        {{"--resolve", "sideways", a}, "--resolve: 'browser' or 'plain', not 'sideways'"},
        {{"--rules", "both", a}, "--rules: 'browser' or 'window', not 'both'"},
        {{"--attr", "on click", a}, "--attr: 'on click' is not an attribute name"},
        {{"--rules", "window", "--attr=poster", a}, "--attr works with the browser rules only"},
        {{"-o", file, "--output", file + "2", a}, "--output given twice"},
        {{"--csv=" + file, "--csv", file + "2", a}, "--csv given twice"},
        {{"-0", "-o", file, a}, "-0 ends the rows of standard output only: not with -o or --csv"},
        {{"--csv", file, "--null", a},
         "--null ends the rows of standard output only: not with -o or --csv"},
        {{"-o", file, "--csv", file, a}, "-o and --csv name the same file"},
        {{"--output=" + file, "--csv", file, a}, "--output and --csv name the same file"},
    };
    for (const auto& [arguments, message] : cases) {
        SCOPED_TRACE(::testing::PrintToString(arguments));
        // runTool is used so that the arguments reach the tool exactly as listed; with no
        // arguments that gives "no entries given".
        Outcome outcome = test::runTool(arguments, io);
        EXPECT_EQ(outcome.status, 2);
        EXPECT_EQ(outcome.err, "vellumark-cli: " + message + "\nTry 'vellumark-cli --help'.\n");
        EXPECT_EQ(outcome.out, "");
        EXPECT_NE(access(file.c_str(), F_OK), 0) << "a result file was made";
    }
    // A result file in a folder that does not exist is also status 2; the page here is empty.
    EXPECT_EQ(run({"-o", dir.file("no/such/folder/out.txt"), page("a", "")}).status, 2);
}

TEST_F(CliTest, HelpAndVersionGoToStandardOutput) {
    const std::string a = page("a.html", "href='a'");
    // "-0h" puts h at the end of a cluster of short options after an entry, and help still wins.
    for (const std::vector<std::string>& arguments :
         {std::vector<std::string>{"--help"}, {"-h"}, {a, "-0h"}, {"--version"}, {"-V"}}) {
        SCOPED_TRACE(arguments.back());
        Outcome outcome = run(arguments);
        EXPECT_EQ(outcome.status, 0);
        EXPECT_EQ(outcome.err, "");
        // Only the version cases hold 'V' in their last argument.
        const bool version =
            arguments.back().find('V') != std::string::npos || arguments.back() == "--version";
        if (version) {
            // VLMK_VERSION is joined into the literal, so the first line must match it exactly.
            EXPECT_EQ(outcome.out.rfind("vellumark-cli " VLMK_VERSION "\n", 0), 0u);
            EXPECT_NE(outcome.out.find("MIT licence"), std::string::npos);
        } else {
            EXPECT_EQ(outcome.out.rfind("usage: vellumark-cli ", 0), 0u);
        }
    }
}

// A name that is no file and has no scheme is never fetched: it is named,
// counts as failed, and the other entries are read.
TEST_F(CliTest, AMistypedNameIsReportedAndNeverFetched) {
    const std::string a = page("a.html", "href='a'");
    const std::string refusal =
        ": No such file or directory (for a web address, write http://...)\n";
    test::ScopedCurrentFolder inDir(dir.path());
    writeFile(dir.file("list.txt"), "./gone.html\n");
    Outcome outcome = run({"nonexist.html", "a.html", "sitee/", "-l", "list.txt"});
    Outcome json = run({"--json", "nonexist.html"});
    Outcome files = run({"--files", "nonexist.html", "a.html"});

    EXPECT_EQ(outcome.status, 1);
    EXPECT_EQ(outcome.out, "/a/\n");
    // The refused names first, then the list's line, a file that is missing.
    EXPECT_EQ(outcome.err.rfind("vellumark-cli: nonexist.html" + refusal + "vellumark-cli: sitee/" +
                                    refusal + "vellumark-cli: error while reading " +
                                    dir.file("gone.html") + ":\nNo such file or directory\n",
                                0),
              0u)
        << outcome.err;
    EXPECT_EQ(json.status, 1);
    // In JSON the refused name is a record with status "unreadable".
    EXPECT_EQ(json.out.rfind("{\"document\":\"nonexist.html\",\"status\":\"unreadable\"", 0), 0u)
        << json.out;
    EXPECT_EQ(files.status, 1);
    // --files writes the absolute path of the one file that exists.
    EXPECT_EQ(files.out, dir.file("a.html") + "\n");
    EXPECT_EQ(files.err, "vellumark-cli: nonexist.html" + refusal);
}

TEST_F(CliTest, AListOfOnlyEmptyLinesAddsNothing) {
    writeFile(dir.file("blank.txt"), "\n\r\n");
    Outcome outcome = run({"-l", dir.file("blank.txt")});
    EXPECT_EQ(outcome.status, 0);
    // A list that adds no entries still gives status 0, with this notice on standard error.
    EXPECT_EQ(outcome.err, "vellumark-cli: No URLs added.\n");
}

}  // namespace
}  // namespace vlmk
