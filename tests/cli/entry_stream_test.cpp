// The tool's entries read as the run goes: only what a list holds already is
// looked at ahead, a bounded part of a list is held however long it is, rows
// come out before the list ends, and folder failures keep their places.
#include "cli/entry_stream.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <thread>

#include "cli/cli.h"
#include "platform/posix_file_system.h"
#include "support/host_fakes.h"
#include "support/test_support.h"

namespace vlmk {
namespace {

using test::readFile;
using test::TempDir;
using test::writeFile;

void writeAll(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t n = ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR) continue;
        ASSERT_GT(n, 0) << std::strerror(errno);
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
}

// What `fd` gives until `wanted` has come, the writer closes, or a minute
// has passed (a failure, not a measure).
std::string readUntil(int fd, std::string_view wanted) {
    std::string received;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(1);
    while (received.find(wanted) == std::string::npos &&
           std::chrono::steady_clock::now() < deadline) {
        pollfd ready{fd, POLLIN, 0};
        if (::poll(&ready, 1, 100) <= 0) continue;
        char block[4096];
        const ssize_t n = ::read(fd, block, sizeof block);
        if (n <= 0) break;
        received.append(block, static_cast<std::size_t>(n));
    }
    return received;
}

// A connected pair of sockets: a list's writer at one end ([1]), the tool's
// "-l -" at the other ([0]). Writes to a closed reader fail rather than
// raise SIGPIPE.
struct Channel {
    Channel() { EXPECT_EQ(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends), 0); }
    ~Channel() {
        for (int& end : ends) close(end);
    }
    void close(int& end) {
        if (end >= 0) ::close(end);
        end = -1;
    }
    int ends[2] = {-1, -1};
};

std::vector<EntryInput> standardInputList() { return {{EntryInput::Kind::List, "-"}}; }

// ahead() takes what the list holds and never waits for its writer: here
// the writer is this very thread, so a wait would never end.
TEST(EntryStream, AheadTakesOnlyWhatTheListHoldsAlready) {
    Channel list;
    const PosixFileSystem files;
    const std::vector<EntryInput> inputs = standardInputList();
    EntryStream entries(inputs, list.ends[0], files);
    int waits = 0;
    entries.setHooks({.say = {}, .refused = {}, .waiting = [&] { ++waits; }});

    writeAll(list.ends[1], "http://127.0.0.1:1/a\n\nhttp://127.0.0.1:1/b");
    ASSERT_TRUE(entries.reach(1));
    EXPECT_EQ(entries.textAt(1), "http://127.0.0.1:1/a");
    EXPECT_EQ(entries.ahead(2), std::nullopt) << "the second line is not complete";
    EXPECT_EQ(entries.total(), -1) << "the list is still open";
    EXPECT_EQ(waits, 0);

    writeAll(list.ends[1], "\nhttp://127.0.0.1:1/c\n");
    EXPECT_EQ(entries.ahead(3), "http://127.0.0.1:1/c");
    EXPECT_EQ(entries.ahead(2), "http://127.0.0.1:1/b");
    EXPECT_EQ(entries.ahead(4), std::nullopt);
    list.close(list.ends[1]);
    ASSERT_TRUE(entries.reach(2));
    ASSERT_TRUE(entries.reach(3));
    EXPECT_THROW(entries.textAt(1), Failure) << "a passed entry is not held";
    EXPECT_FALSE(entries.reach(4));
    EXPECT_EQ(entries.total(), 3);
}

// A run over a list with no end holds the entries it looks at ahead and the
// rest of one block of the list, never the list.
TEST(EntryStream, AnEndlessListIsHeldInBoundedMemory) {
    Channel list;
    std::thread writer([fd = list.ends[1]] {
        std::string block;
        for (long line = 0;; ++line) {
            block += "http://127.0.0.1:1/page-" + std::to_string(line) + "\n";
            if (block.size() < 8192) continue;
            // Fails once the reader has gone.
            if (::send(fd, block.data(), block.size(), MSG_NOSIGNAL) < 0 && errno != EINTR) return;
            block.clear();
        }
    });
    const PosixFileSystem files;
    const std::vector<EntryInput> inputs = standardInputList();
    std::size_t most = 0;
    int reached = 0;
    {
        EntryStream entries(inputs, list.ends[0], files);
        // As the run does it: each entry reached, a few hundred looked at ahead.
        constexpr int kAhead = 256;
        for (reached = 1; reached <= 200000 && entries.reach(reached); ++reached) {
            if (reached % 64 == 1) entries.ahead(reached + kAhead);
            most = std::max(most, entries.held());
        }
        // The lines are at least 25 bytes long: a block of 64 KiB holds fewer
        // than 2,700 of them.
        EXPECT_LE(most, std::size_t{kAhead + 64 + 2700});
    }
    list.close(list.ends[0]);
    writer.join();
    EXPECT_EQ(reached, 200001);
}

// A folder that cannot be read is named when the run reaches the place of
// its files, however far the list was read ahead.
TEST(EntryStream, FolderFailuresComeWhereTheirFilesWouldHaveBeen) {
    class Refusing : public test::FakeFileSystem {
    public:
        std::vector<Subfolder> subfolders(const std::string& folder) const override {
            if (folder.ends_with("/locked/")) throw FileSystemFailure(EACCES, "Permission denied");
            return FakeFileSystem::subfolders(folder);
        }
    } files;
    files.addFile("/t/a.htm");
    files.addFolder("/t/locked");
    files.addFolder("/u/locked");
    const std::vector<EntryInput> inputs = {{EntryInput::Kind::Entry, "http://127.0.0.1:1/x"},
                                            {EntryInput::Kind::Entry, "/t"},
                                            {EntryInput::Kind::Entry, "/u"}};
    EntryStream entries(inputs, -1, files);
    std::vector<std::string> said;
    entries.setHooks({.say = [&](const std::string& line) { said.push_back(line); },
                      .refused = {},
                      .waiting = {}});

    EXPECT_EQ(entries.ahead(2), "/t/a.htm");
    EXPECT_EQ(entries.ahead(3), std::nullopt);
    ASSERT_TRUE(entries.reach(1));
    EXPECT_TRUE(said.empty());
    ASSERT_TRUE(entries.reach(2));
    EXPECT_EQ(said, std::vector<std::string>{"vellumark-cli: cannot read folder /t/locked: "
                                             "Permission denied\n"});
    // "/u" has no file: its failure comes where the entries end.
    EXPECT_FALSE(entries.reach(3));
    EXPECT_EQ(said.size(), 2u);
    EXPECT_EQ(said.back(), "vellumark-cli: cannot read folder /u/locked: Permission denied\n");
    EXPECT_FALSE(entries.foldersRead());
}

// An entry of the command line that names nothing and has no scheme is
// never an entry of the run: it is told where it stood.
TEST(EntryStream, RefusedEntriesComeWhereTheyStood) {
    test::FakeFileSystem files;
    const std::vector<EntryInput> inputs = {{EntryInput::Kind::Entry, "http://127.0.0.1:1/x"},
                                            {EntryInput::Kind::Entry, "no-such-entry.html"},
                                            {EntryInput::Kind::Entry, "http://127.0.0.1:1/y"},
                                            {EntryInput::Kind::Entry, "no-such-folder/"}};
    EntryStream entries(inputs, -1, files);
    std::vector<std::string> refused;
    entries.setHooks({.say = {},
                      .refused = [&](const std::string& entry) { refused.push_back(entry); },
                      .waiting = {}});
    ASSERT_TRUE(entries.reach(1));
    EXPECT_TRUE(refused.empty());
    ASSERT_TRUE(entries.reach(2));
    EXPECT_EQ(entries.textAt(2), "http://127.0.0.1:1/y");
    EXPECT_EQ(refused, std::vector<std::string>{"no-such-entry.html"});
    EXPECT_FALSE(entries.reach(3));
    EXPECT_EQ(refused, (std::vector<std::string>{"no-such-entry.html", "no-such-folder/"}));
}

// The rows of the first entries come out while the list's writer still
// holds it open, and it closes it only once it has seen them.
TEST(EntryStreamRun, RowsComeOutBeforeTheListEnds) {
    TempDir dir;
    TempDir io;
    writeFile(dir.file("a.html"), "<a href='a'>");
    writeFile(dir.file("b.html"), "<a href='b'>");
    Channel list;
    int rows[2];
    ASSERT_EQ(pipe2(rows, O_CLOEXEC), 0);
    std::string seenWhileOpen;
    std::string seenAfter;
    std::thread writer([&] {
        writeAll(list.ends[1], dir.file("a.html") + "\n");
        seenWhileOpen = readUntil(rows[0], "/a/\n");
        writeAll(list.ends[1], dir.file("b.html") + "\n");
        list.close(list.ends[1]);
        seenAfter = readUntil(rows[0], "/b/\n");
    });
    const int err = open(io.file("err").c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    const int status =
        RunCommandLine({"--rules", "window", "-l", "-"}, CliStreams{list.ends[0], rows[1], err});
    close(rows[1]);
    writer.join();
    close(rows[0]);
    close(err);
    EXPECT_EQ(seenWhileOpen, "/a/\n");
    EXPECT_EQ(seenAfter, "/b/\n");
    EXPECT_EQ(readFile(io.file("err")), "");
    EXPECT_EQ(status, 0);
}

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define VLMK_SANITIZED 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
#define VLMK_SANITIZED 1
#endif
#endif

// The most memory the tool (a program of its own) took to print the entries
// of a list of `lines` lines written into its standard input; 0 when it
// could not be run.
long peakKilobytes(long lines, std::string& why) {
    int input[2];
    if (pipe2(input, O_CLOEXEC) != 0) return 0;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, input[0], 0);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    std::string tool = VLMK_BINARY_DIR "/vellumark-cli";
    std::vector<char*> argv{tool.data(), const_cast<char*>("--files"), const_cast<char*>("-l"),
                            const_cast<char*>("-"), nullptr};
    char* envp[] = {nullptr};
    pid_t pid = -1;
    const int spawned = posix_spawn(&pid, tool.c_str(), &actions, nullptr, argv.data(), envp);
    posix_spawn_file_actions_destroy(&actions);
    close(input[0]);
    if (spawned != 0) {
        close(input[1]);
        why = std::strerror(spawned);
        return 0;
    }
    std::string block;
    for (long line = 0; line < lines; ++line) {
        block += "http://127.0.0.1:1/page-" + std::to_string(line) + "\n";
        if (block.size() < 65536 && line + 1 < lines) continue;
        std::string_view rest = block;
        while (!rest.empty()) {
            const ssize_t n = write(input[1], rest.data(), rest.size());
            if (n <= 0 && errno == EINTR) continue;
            if (n <= 0) break;
            rest.remove_prefix(static_cast<std::size_t>(n));
        }
        block.clear();
    }
    close(input[1]);
    int status = 0;
    rusage usage{};
    if (wait4(pid, &status, 0, &usage) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        why = "the tool did not end well: status " + std::to_string(status);
        return 0;
    }
    return usage.ru_maxrss;
}

// Memory stays the same whatever the length of the list: a hundred times as
// many lines (about 70 MB of list, more than 100 MB as entries held at once)
// take no more than a few megabytes more.
TEST(EntryStreamTool, ALongListIsReadInBoundedMemory) {
#ifdef VLMK_SANITIZED
    GTEST_SKIP() << "a sanitizer holds freed memory back";
#endif
    std::string why;
    const long few = peakKilobytes(20000, why);
    ASSERT_GT(few, 0) << why;
    const long many = peakKilobytes(2000000, why);
    ASSERT_GT(many, 0) << why;
    EXPECT_LT(many - few, 16 * 1024)
        << "kilobytes: " << few << " for 20,000 lines, " << many << " for 2,000,000";
}

}  // namespace
}  // namespace vlmk
