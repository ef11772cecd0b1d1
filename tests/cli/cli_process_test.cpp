// The tool as a process: what only a real process shows (signals, closed
// descriptors, limits, a closed pipe, exit codes).
#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <optional>
#include <sstream>
#include <thread>

#include "support/test_support.h"

namespace vlmk {
namespace {

using test::listFolder;
using test::LoopbackServer;
using test::readFile;
using test::TempDir;
using test::writeFile;

// Describes one start of the tool. The tests use designated initializers and set only the fields
// that differ from these defaults.
struct Launch {
    std::vector<std::string> arguments = {};
    // The child's whole environment is TEMP and PATH, so the tool's temporary files land in this
    // folder, which the tests list afterwards.
    std::string temp = {};         // $TEMP
    int out = -1;                  // standard output; -1: /dev/null
    int err = -1;                  // standard error; -1: /dev/null
    // These descriptors are closed after the standard ones are set up, so the tool starts with
    // them closed even when out or err was given.
    std::vector<int> closed = {};  // standard descriptors the tool starts without
    // When set, /bin/sh -c runs these commands and then execs "$0" "$@", where $0 is the tool's
    // path and $@ its arguments. Limits and traps set by the shell therefore carry over to the
    // tool.
    std::string shell = {};        // shell commands run before the tool replaces the shell
};

// Starts vellumark-cli as `launch` says, with every signal at its default
// action and none blocked unless `launch.shell` changes them.
pid_t startTool(const Launch& launch) {
    std::vector<std::string> words;
    if (!launch.shell.empty()) {
        words = {"/bin/sh", "-c", launch.shell + "\nexec \"$0\" \"$@\""};
    }
    // The tool's path comes first in every command line; with a shell it becomes $0.
    words.push_back(VLMK_BINARY_DIR "/vellumark-cli");
    // The rows these tests state are the window's.
    words.insert(words.end(), {"--rules", "window"});
    words.insert(words.end(), launch.arguments.begin(), launch.arguments.end());
    std::vector<char*> argv;
    for (std::string& word : words) argv.push_back(word.data());
    argv.push_back(nullptr);
    // PATH lets the shell find ulimit's and trap's helpers if it needs any; nothing else from the
    // test's environment reaches the tool.
    std::vector<std::string> environment{"TEMP=" + launch.temp, "PATH=/usr/bin:/bin"};
    std::vector<char*> envp;
    for (std::string& entry : environment) envp.push_back(entry.data());
    envp.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // Standard input always reads /dev/null, so no test waits on a terminal, and "-l -" reads an
    // empty list unless descriptor 0 is closed.
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    if (launch.out >= 0) {
        // dup2 from a descriptor opened with O_CLOEXEC gives the child a copy on 1 that survives
        // exec, even though the original does not.
        posix_spawn_file_actions_adddup2(&actions, launch.out, 1);
    } else {
        posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    }
    if (launch.err >= 0) {
        posix_spawn_file_actions_adddup2(&actions, launch.err, 2);
    } else {
        posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    }
    // Runs after the dup2 actions, so the originals of out and err, and any socket or pipe the
    // test holds, are closed in the child while 0, 1 and 2 stay open.
    posix_spawn_file_actions_addclosefrom_np(&actions, 3);
    // The file actions run in order, so a close here undoes the open or dup2 above for that
    // descriptor.
    for (int fd : launch.closed) posix_spawn_file_actions_addclose(&actions, fd);

    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    sigset_t none, defaults;
    sigemptyset(&none);
    sigfillset(&defaults);
    // An empty mask and every signal at its default action, so no handler or ignored signal of the
    // test process reaches the tool. Only the shell commands can change them.
    posix_spawnattr_setsigmask(&attributes, &none);
    posix_spawnattr_setsigdefault(&attributes, &defaults);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);

    pid_t pid = -1;
    const int spawned = posix_spawn(&pid, argv[0], &actions, &attributes, argv.data(), envp.data());
    if (spawned != 0) {
        // The tests signal the pid they get; -1 would signal every process.
        std::fprintf(stderr, "cannot start %s: %s\n", argv[0], std::strerror(spawned));
        // _Exit ends the test process at once, without unwinding, because no pid exists to wait
        // for or signal.
        std::_Exit(1);
    }
    posix_spawnattr_destroy(&attributes);
    posix_spawn_file_actions_destroy(&actions);
    return pid;
}

// Blocks until the child ends and returns its raw status for WIFEXITED, WIFSIGNALED and the like.
int waitStatus(pid_t pid) {
    int status = 0;
    waitpid(pid, &status, 0);
    return status;
}

// True only for a normal exit with exactly this code. Death by a signal gives false.
bool exitedWith(int status, int code) { return WIFEXITED(status) && WEXITSTATUS(status) == code; }

// Waits until `count` downloads have their temporary files in `temp`.
void awaitDownloads(const std::string& temp, std::size_t count) {
    // Polls every 10 ms, at most 1000 times (about 10 s), then requires exactly `count` files.
    // ASSERT_EQ returns only from this helper.
    for (int i = 0; i < 1000 && listFolder(temp).size() < count; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ASSERT_EQ(listFolder(temp).size(), count);
}

// Writes `count` addresses on the server's /stall path to list.txt. The distinct query keeps each
// address separate, and the tests rely on these downloads still being under way when they send a
// signal.
std::string stalledList(const LoopbackServer& server, const TempDir& dir, int count) {
    std::string list;
    for (int i = 0; i < count; ++i)
        list += server.url("/stall?" + std::to_string(i) + ".htm") + "\n";
    writeFile(dir.file("list.txt"), list);
    return dir.file("list.txt");
}

// Every signal whose default action ends a process (but SIGKILL, SIGXFSZ,
// those the sanitizers own, and SIGPIPE, which the tool ignores) ends the
// tool by that signal, its files removed.
TEST(CliProcess, ASignalEndsTheRunWithoutLeavingTemporaryFiles) {
    // Twenty stalled entries with -j 8 keep eight downloads in flight, each with a temporary file,
    // when the signal arrives. Each signal gets a fresh tool.
    LoopbackServer server;
    TempDir temp, dir;
    std::string list = stalledList(server, dir, 20);
    const std::pair<const char*, int> signals[] = {
        {"INT", SIGINT},       {"TERM", SIGTERM},   {"HUP", SIGHUP},    {"QUIT", SIGQUIT},
        {"USR1", SIGUSR1},     {"USR2", SIGUSR2},   {"ALRM", SIGALRM},  {"VTALRM", SIGVTALRM},
        {"PROF", SIGPROF},     {"XCPU", SIGXCPU},   {"IO", SIGIO},      {"PWR", SIGPWR},
        {"STKFLT", SIGSTKFLT}, {"RTMIN", SIGRTMIN}, {"RTMAX", SIGRTMAX}};
    for (const auto& [name, signal] : signals) {
        SCOPED_TRACE(name);
        // "ulimit -c 0" keeps SIGQUIT and the other core-dumping signals from writing a core file
        // into the test's folder.
        pid_t pid = startTool({.arguments = {"-j", "8", "-l", list, "-o", dir.file("out.txt")},
                               .temp = temp.path(),
                               .shell = "ulimit -c 0"});
        awaitDownloads(temp.path(), 8);
        kill(pid, signal);
        int status = waitStatus(pid);
        // The tool must end by the same signal, not by an exit, so that whoever started it sees
        // how it was stopped.
        EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == signal) << status;
        EXPECT_TRUE(listFolder(temp.path()).empty());
        // dir must still hold only the list: neither out.txt nor any partial file of it.
        EXPECT_EQ(listFolder(dir.path()), std::vector<std::string>{"list.txt"})
            << "a half-written result file remained";
    }
}

// Past `ulimit -f` a write fails with EFBIG and is reported like any failed
// write; the tool goes on to its end, and leaves no file behind.
TEST(CliProcess, AFileSizeLimitFailsTheWriteAndLeavesNoFile) {
    LoopbackServer server;
    TempDir temp, dir, io;
    std::string body;
    // The body grows to at least 100000 bytes of links, well past the 20 KiB limit set below.
    for (int i = 0; body.size() < 100000; ++i) body += "<a href='link" + std::to_string(i) + "'>";
    writeFile(dir.file("big.html"), body);
    writeFile(dir.file("small.html"), "<a href='a.htm'>");
    const std::string cannotWrite = "vellumark-cli: cannot write results: File too large\n";
    struct Case {
        const char* name;
        std::vector<std::string> arguments;
        std::string err;      // a part of standard error
        std::string results;  // out.txt afterwards
    };
    // In the first two cases the rows exceed the limit, and out.txt keeps its "earlier" contents
    // whether it was the target or not named at all. In the third, the 200000-byte download
    // exceeds the limit, its report carries "File too large", and small.html's row still reaches
    // out.txt, which stays small.
    const Case cases[] = {
        {"a result file that would replace another",
         {"-o", dir.file("out.txt"), dir.file("big.html")},
         cannotWrite,
         "earlier\n"},
        {"rows to standard output", {dir.file("big.html")}, cannotWrite, "earlier\n"},
        {"a download",
         {"-o", dir.file("out.txt"), server.url("/big?bytes=200000&.htm"), dir.file("small.html")},
         "\nFile too large\nin ",
         "/a.htm\r\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Reset before each case, so an out.txt left unchanged must read "earlier".
        writeFile(dir.file("out.txt"), "earlier\n");
        int out = open(io.file("rows").c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        int err = open(io.file("err").c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        int status = waitStatus(startTool({.arguments = c.arguments,
                                           .temp = temp.path(),
                                           .out = out,
                                           .err = err,
                                           .shell = "ulimit -f 40"}));  // 20 KiB
        close(out);
        close(err);
        const std::string errors = readFile(io.file("err"));
        // Both a failed write of results and a failed download give exit status 1.
        EXPECT_TRUE(exitedWith(status, 1)) << status << errors;
        EXPECT_NE(errors.find(c.err), std::string::npos) << errors;
        EXPECT_EQ(errors.find("URL not found"), std::string::npos) << errors;
        EXPECT_EQ(readFile(dir.file("out.txt")), c.results);
        // Exactly the three files: no temporary copy of out.txt is left beside it.
        EXPECT_EQ(listFolder(dir.path()),
                  (std::vector<std::string>{"big.html", "out.txt", "small.html"}));
        EXPECT_TRUE(listFolder(temp.path()).empty());
    }
}

// Under nohup, or started in the background by a shell, the signals ignored
// at start stay ignored; the others still clean up.
TEST(CliProcess, ASignalIgnoredAtStartStaysIgnored) {
    LoopbackServer server;
    TempDir temp, dir;
    std::string list = stalledList(server, dir, 4);
    // The shell's trap '' sets HUP and INT to ignored, and exec keeps ignored signals ignored,
    // overriding the defaults startTool asked for.
    pid_t pid = startTool({.arguments = {"-j", "4", "-l", list, "-o", dir.file("out.txt")},
                           .temp = temp.path(),
                           .shell = "trap '' HUP INT"});
    awaitDownloads(temp.path(), 4);
    kill(pid, SIGHUP);
    kill(pid, SIGINT);
    // After 300 ms, waitpid with WNOHANG returns 0 only if the tool is still running, and all four
    // downloads must still have their files.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_EQ(waitpid(pid, nullptr, WNOHANG), 0) << "an ignored signal ended the tool";
    EXPECT_EQ(listFolder(temp.path()).size(), 4u);
    // TERM was left at its default, so it still ends the tool and has its temporary files removed.
    kill(pid, SIGTERM);
    int status = waitStatus(pid);
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGTERM) << status;
    EXPECT_TRUE(listFolder(temp.path()).empty());
}

// A standard descriptor closed at start is not taken by a file the tool
// opens: the error report would go into the result file, rows into a list
// opened for reading, a list read from standard input would fail.
TEST(CliProcess, ClosedStandardDescriptorsTakeNoFile) {
    TempDir temp, dir;
    writeFile(dir.file("page.html"), "<a href='a.htm'>");
    writeFile(dir.file("list.txt"), dir.file("page.html") + "\n");
    const std::string missing = dir.file("missing.html");
    struct Case {
        const char* name;
        int closed;
        std::vector<std::string> arguments = {};
        int status;
        std::optional<std::string> results;  // out.txt, when written
        std::string err;                     // what standard error gets, when it is open
    };
    // With 2 closed, the missing file's report has nowhere to go, yet out.txt holds just the row.
    // With 1 closed, rows meant for standard output give status 2 and say so before any list is
    // read, while -o and --csv still work. With 0 closed, "-l -" reads nothing.
    const Case cases[] = {
        {"standard error",
         2,
         {"-o", dir.file("out.txt"), missing, dir.file("page.html")},
         1,
         "/a.htm\r\n",
         ""},
        {"standard output",
         1,
         {"-l", dir.file("list.txt"), "-o", dir.file("out.txt")},
         0,
         "/a.htm\r\n",
         ""},
        {"standard output, rows",
         1,
         {"-l", dir.file("list.txt")},
         2,
         std::nullopt,
         "vellumark-cli: standard output is closed\n"},
        {"standard output, entries",
         1,
         {"--files", dir.file("page.html")},
         2,
         std::nullopt,
         "vellumark-cli: standard output is closed\n"},
        {"standard output, said before a list is read",
         1,
         {"-l", missing, dir.file("page.html")},
         2,
         std::nullopt,
         "vellumark-cli: standard output is closed\n"},
        {"standard output, comma-delimited file",
         1,
         {"--csv", dir.file("out.txt"), dir.file("page.html")},
         0,
         "/a.htm,\r\n",
         ""},
        {"standard input",
         0,
         {"-l", "-", "-o", dir.file("out.txt")},
         0,
         "",
         "vellumark-cli: No URLs added.\n"},
    };
    for (const Case& c : cases) {
        // Removed first, so a file from an earlier case cannot pass a case that expects out.txt.
        unlink(dir.file("out.txt").c_str());
        int err = open(dir.file("err.txt").c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        int status = waitStatus(startTool(
            {.arguments = c.arguments, .temp = temp.path(), .err = err, .closed = {c.closed}}));
        close(err);
        EXPECT_TRUE(exitedWith(status, c.status)) << c.name << ": " << status;
        if (c.results) {
            EXPECT_EQ(readFile(dir.file("out.txt")), *c.results) << c.name;
        }
        // When standard error is the closed one, err.txt got nothing, so its contents are not
        // checked.
        if (c.closed != 2) {
            EXPECT_EQ(readFile(dir.file("err.txt")), c.err) << c.name;
        }
        // The list, opened for reading, must not have rows written into it through a reused
        // descriptor.
        EXPECT_EQ(readFile(dir.file("list.txt")), dir.file("page.html") + "\n") << c.name;
        EXPECT_TRUE(listFolder(temp.path()).empty()) << c.name;
    }
}

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
// Defined for address- or thread-sanitizer builds; the next test skips under it.
#define VLMK_SANITIZED 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
#define VLMK_SANITIZED 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__)
// Defined only for address-sanitizer builds; the descriptor-shortage test skips under it.
#define VLMK_ADDRESS_SANITIZED 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define VLMK_ADDRESS_SANITIZED 1
#endif
#endif

// With no thread to be had (each would need a stack larger than the address
// space allows), the tool works on its own thread and reads everything.
TEST(CliProcess, NoThreadsStillReadsEveryEntry) {
#ifdef VLMK_SANITIZED
    // GTEST_SKIP returns from the test, so nothing below runs in a sanitizer build.
    GTEST_SKIP() << "the sanitizers need more address space than the limit leaves";
#endif
    LoopbackServer server;
    TempDir temp, dir;
    writeFile(dir.file("page.html"), "<a href='a.htm'>");
    // Runs the tool on a local page and a loopback page after the shell commands. It requires exit
    // 0 with nothing on standard error and returns the rows.
    auto run = [&](const std::string& shell) {
        int out = open(dir.file("out.txt").c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        int err = open(dir.file("err.txt").c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        int status =
            waitStatus(startTool({.arguments = {dir.file("page.html"), server.url("/page/p.htm")},
                                  .temp = temp.path(),
                                  .out = out,
                                  .err = err,
                                  .shell = shell}));
        close(out);
        close(err);
        EXPECT_TRUE(exitedWith(status, 0)) << shell << ": " << status;
        EXPECT_EQ(readFile(dir.file("err.txt")), "") << shell;
        return readFile(dir.file("out.txt"));
    };
    // ":" is the shell's no-op, so this run goes through the shell with no limit and gives the
    // rows to compare against.
    const std::string usual = run(":");
    // The first seven characters are the local page's "/a.htm" row; next comes the row whose text
    // is the loopback page's own address.
    EXPECT_EQ(usual.substr(0, 7 + server.url("/page/p.htm\n").size()),
              "/a.htm\n" + server.url("/page/p.htm\n"));
    // A 4000000 KiB stack for each thread against 2000000 KiB of address space leaves no thread
    // startable. The rows must still match the usual run exactly, order included.
    EXPECT_EQ(run("ulimit -s 4000000 && ulimit -v 2000000"), usual);
}

// "Max open files" of /proc/PID/limits: the soft and the hard limit.
std::pair<std::string, std::string> openFileLimits(pid_t pid) {
    // Returns an empty pair when no such line is read, for example when the process has already
    // ended.
    std::ifstream limits("/proc/" + std::to_string(pid) + "/limits");
    for (std::string line; std::getline(limits, line);) {
        if (!line.starts_with("Max open files")) continue;
        // The label itself has spaces, so it is skipped by its length; the next two words are the
        // soft and the hard limit, and the units after them are ignored.
        std::istringstream words(line.substr(std::string("Max open files").size()));
        std::string soft, hard;
        words >> soft >> hard;
        return {soft, hard};
    }
    return {};
}

TEST(CliProcess, TheOpenFileLimitIsRaisedToTheHardLimit) {
    LoopbackServer server;
    TempDir temp, dir;
    std::string list = stalledList(server, dir, 1);
    // "ulimit -S -n 64" lowers only the soft limit, leaving the hard limit above it.
    pid_t pid =
        startTool({.arguments = {"-l", list}, .temp = temp.path(), .shell = "ulimit -S -n 64"});
    // A download's temporary file shows that the tool is past its start-up, where the limit is
    // raised, and is still running on the stalled page.
    awaitDownloads(temp.path(), 1);
    auto [soft, hard] = openFileLimits(pid);
    // The limits have been read; TERM ends the stalled download.
    kill(pid, SIGTERM);
    waitStatus(pid);
    EXPECT_FALSE(hard.empty());
    EXPECT_EQ(soft, hard);
}

// With a handful of descriptors, a download at its entry's turn may find
// none left: that is this machine's shortage, reported as such (text and
// JSON), never "URL not found".
TEST(CliProcess, ADescriptorShortageAtAnEntrysTurnIsNamed) {
#ifdef VLMK_ADDRESS_SANITIZED
    GTEST_SKIP() << "the undefined-behaviour checks of this build look at memory through a "
                    "pipe, which the shortage refuses, and report every object as invalid";
#endif
    LoopbackServer server;
    TempDir temp, dir;
    const std::string page = server.url("/page/p.htm");
    int shortages = 0;
    // Tries 4 to 10 descriptors. Each count must leave "URL not found" and "not-found" out, and at
    // least one count must actually run short.
    for (int limit = 4; limit <= 10; ++limit) {
        SCOPED_TRACE("descriptors: " + std::to_string(limit));
        int out = open(dir.file("out").c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        int err = open(dir.file("err").c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        // The same page twice, with --json, so the shortage also has to show up in the JSON rows.
        int status = waitStatus(startTool({.arguments = {"--json", page, page},
                                           .temp = temp.path(),
                                           .out = out,
                                           .err = err,
                                           .shell = "ulimit -n " + std::to_string(limit)}));
        close(out);
        close(err);
        const std::string rows = readFile(dir.file("out"));
        const std::string errors = readFile(dir.file("err"));
        EXPECT_EQ(errors.find("URL not found"), std::string::npos) << errors;
        EXPECT_EQ(rows.find("not-found"), std::string::npos) << rows;
        // When the shortage happens, the status is 1 and the JSON row says "unreadable" for a
        // local reason, with the system's error text.
        if (errors.find("Too many open files\n") != std::string::npos) {
            ++shortages;
            EXPECT_TRUE(exitedWith(status, 1)) << status;
            EXPECT_NE(rows.find("\"status\":\"unreadable\",\"reason\":\"local\","
                                "\"error\":\"Too many open files\"}"),
                      std::string::npos)
                << rows;
        } else {
            EXPECT_TRUE(exitedWith(status, 0)) << status << errors;
        }
        EXPECT_TRUE(listFolder(temp.path()).empty());
    }
    EXPECT_GT(shortages, 0) << "no limit left the downloads short";
}

TEST(CliProcess, AClosedOutputEndsTheToolWithSuccess) {
    TempDir temp, dir;
    std::string body;
    // 200000 links, more than a pipe can hold, so the tool is still writing when the read end
    // closes.
    for (int i = 0; i < 200000; ++i) body += "<a href='link" + std::to_string(i) + "'>";
    writeFile(dir.file("big.html"), body);
    int pipeEnds[2];
    ASSERT_EQ(pipe2(pipeEnds, O_CLOEXEC), 0);
    pid_t pid =
        startTool({.arguments = {dir.file("big.html")}, .temp = temp.path(), .out = pipeEnds[1]});
    // Closes the parent's copy of the write end, so the tool holds the only one.
    close(pipeEnds[1]);
    char first[16];
    // Reading a first chunk shows the tool has begun writing. Closing the read end then makes its
    // next writes fail with EPIPE, which must still end in status 0.
    ASSERT_GT(read(pipeEnds[0], first, sizeof first), 0);
    close(pipeEnds[0]);
    int status = waitStatus(pid);
    EXPECT_TRUE(exitedWith(status, 0)) << status;
}

TEST(CliProcess, AResultFileMayBeOneOfTheDocuments) {
    TempDir temp, dir;
    writeFile(dir.file("page.html"), "<a href='a.htm'><a href='b/'>");
    // The result file is the document itself, so the page is read before its contents are
    // replaced.
    int status = waitStatus(startTool(
        {.arguments = {"-o", dir.file("page.html"), dir.file("page.html")}, .temp = temp.path()}));
    EXPECT_TRUE(exitedWith(status, 0));
    // Two rows with CRLF endings replace the page's HTML.
    EXPECT_EQ(readFile(dir.file("page.html")), "/a.htm\r\n/b/\r\n");
}

// "-o /dev/stdout >> log" appends to the log, as the shell set it up.
TEST(CliProcess, ResultsToStandardOutputKeepItsAppendMode) {
    TempDir temp, dir;
    writeFile(dir.file("page.html"), "<a href='a.htm'>");
    writeFile(dir.file("log"), "earlier\n");
    // Opened with O_APPEND and given to the tool as standard output, so "-o /dev/stdout" must
    // append rather than truncate.
    int log = open(dir.file("log").c_str(), O_WRONLY | O_APPEND | O_CLOEXEC);
    ASSERT_GE(log, 0);
    for (const char* option : {"-o", "--csv"}) {
        int status =
            waitStatus(startTool({.arguments = {option, "/dev/stdout", dir.file("page.html")},
                                  .temp = temp.path(),
                                  .out = log}));
        EXPECT_TRUE(exitedWith(status, 0)) << status;
    }
    close(log);
    // The text row, then the comma-delimited row with its trailing comma, both after "earlier".
    EXPECT_EQ(readFile(dir.file("log")), "earlier\n/a.htm\r\n/a.htm,\r\n");
    struct stat st {};
    // lstat shows /dev/stdout is still a symbolic link, so the tool wrote through it and did not
    // replace it.
    ASSERT_EQ(lstat("/dev/stdout", &st), 0);
    EXPECT_TRUE(S_ISLNK(st.st_mode)) << "the system's link stays";
}

TEST(CliProcess, AWebEntryThatFailsGivesStatusOne) {
    LoopbackServer server;
    TempDir temp, dir;
    // No O_TRUNC; the folder is new, so the file starts empty.
    int out = open(dir.file("out.txt").c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
    int status = waitStatus(
        startTool({.arguments = {server.url("/status/404?.htm"), server.url("/page/ok.htm")},
                   .temp = temp.path(),
                   .out = out}));
    close(out);
    // One failed web entry gives status 1, yet the next entry still writes its rows.
    EXPECT_TRUE(exitedWith(status, 1));
    EXPECT_EQ(readFile(dir.file("out.txt")).substr(0, server.url("/page/ok.htm\n").size()),
              server.url("/page/ok.htm\n"));
}

// A listener that never answers a TLS handshake: the tool's --timeout bounds
// it, as it bounds a stalled transfer (the fixed connect bound is 30 s).
TEST(CliProcess, TheTimeOutBoundsConnecting) {
    // Port 0 in the zeroed address lets the kernel pick a free port, which getsockname then reads.
    // Nothing ever calls accept, so the kernel completes the TCP connection from the backlog and
    // the TLS handshake gets no answer.
    int listener = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    ASSERT_EQ(listen(listener, 8), 0);
    socklen_t length = sizeof address;
    getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length);
    const std::string url =
        "https://127.0.0.1:" + std::to_string(ntohs(address.sin_port)) + "/a.htm";

    TempDir temp;
    auto start = std::chrono::steady_clock::now();
    // --timeout 1 must cut the stalled handshake short.
    int status = waitStatus(startTool({.arguments = {"--timeout", "1", url}, .temp = temp.path()}));
    auto took = std::chrono::steady_clock::now() - start;
    close(listener);
    EXPECT_TRUE(exitedWith(status, 1)) << status;
    // 15 s is half the fixed 30 s connect bound, so passing shows --timeout ended the wait.
    EXPECT_LT(took, std::chrono::seconds(15));
}

}  // namespace
}  // namespace vlmk
