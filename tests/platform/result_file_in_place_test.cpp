// Targets written in place: files with other hard links, FIFOs, pipes and
// the program's own descriptors.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>

#include "platform/result_file.h"
#include "result_file_checks.h"
#include "support/test_support.h"

namespace vlmk {
namespace {

using test::failureOf;
using test::isLink;
using test::modeOf;
using test::readFile;
using test::save;
using test::TempDir;
using test::writeFile;
using Stage = ResultFileStage;

TEST(ResultFile, FilesWithMoreHardLinksAreWrittenInPlace) {
    TempDir dir;
    writeFile(dir.file("h1"), "old content");
    ASSERT_EQ(link(dir.file("h1").c_str(), dir.file("h2").c_str()), 0);
    ResultFile file(dir.file("h1"));
    EXPECT_EQ(file.method(), ResultFile::Method::InPlace);
    file.put("new");
    file.complete();
    EXPECT_EQ(readFile(dir.file("h2")), "new");

    // A write in place that fails keeps what was written before it.
    ResultFileHooks hooks;
    hooks.blockSize = 4;
    int writes = 0;
    hooks.write = [&](int fd, const char* data, std::size_t size) -> ssize_t {
        if (++writes == 2) {
            errno = ENOSPC;
            return -1;
        }
        return ::write(fd, data, size);
    };
    ResultFile again(dir.file("h2"), hooks);
    EXPECT_EQ(failureOf([&] {
                  again.put("abcd");
                  again.put("efgh");
              }).stage(),
              Stage::Write);
    EXPECT_EQ(readFile(dir.file("h1")), "abcd");
}

TEST(ResultFile, FifoWithAReaderThroughALink) {
    TempDir dir;
    ASSERT_EQ(mkfifo(dir.file("fifo").c_str(), 0644), 0);
    ASSERT_EQ(symlink("fifo", dir.file("link").c_str()), 0);
    int reader = open(dir.file("fifo").c_str(), O_RDONLY | O_NONBLOCK);
    ASSERT_GE(reader, 0);
    std::string content(3 << 20, 'r');
    ResultFile file(dir.file("link"));
    EXPECT_EQ(file.method(), ResultFile::Method::InPlace);
    ASSERT_EQ(fcntl(reader, F_SETFL, 0), 0);
    std::string received;
    std::thread drain([&] {
        char block[65536];
        for (ssize_t n; (n = read(reader, block, sizeof block)) > 0;) received.append(block, n);
    });
    file.put(content);
    file.complete();
    drain.join();
    close(reader);
    EXPECT_EQ(received, content);
    EXPECT_TRUE(isLink(dir.file("link")));
    EXPECT_TRUE(S_ISFIFO(modeOf(dir.file("fifo"))));
}

// A reader that is alive but stops reading: the write waits for the pipe
// without holding the caller, whose hook runs in the meantime (here the hook
// is where the reader empties the pipe again).
TEST(ResultFile, AFullPipeCallsTheWaitHookUntilItTakesMore) {
    TempDir dir;
    ASSERT_EQ(mkfifo(dir.file("fifo").c_str(), 0644), 0);
    int reader = open(dir.file("fifo").c_str(), O_RDONLY | O_NONBLOCK);
    ASSERT_GE(reader, 0);
    const std::string content(1 << 20, 'p');  // several times a pipe's capacity
    std::string received;
    auto drain = [&] {
        char block[65536];
        for (ssize_t n; (n = read(reader, block, sizeof block)) > 0;) received.append(block, n);
    };
    ResultFileHooks hooks;
    hooks.blockSize = 256 << 10;
    int waits = 0;
    hooks.whileBlocked = [&] {
        ++waits;
        drain();
    };
    save(dir.file("fifo"), content, hooks);
    drain();
    close(reader);
    EXPECT_GT(waits, 0);
    EXPECT_EQ(received.size(), content.size());
    EXPECT_EQ(received, content);

    // A hook that throws ends the write with its exception.
    reader = open(dir.file("fifo").c_str(), O_RDONLY | O_NONBLOCK);
    ASSERT_GE(reader, 0);
    hooks.whileBlocked = [] { throw std::runtime_error("window closed"); };
    ResultFile file(dir.file("fifo"), hooks);
    EXPECT_THROW(file.put(content), std::runtime_error);
    close(reader);
}

TEST(ResultFile, APipeWhoseReaderLeftFailsTheWriteWithoutASignal) {
    int ends[2];
    ASSERT_EQ(pipe(ends), 0);
    close(ends[0]);
    auto previous = std::signal(SIGPIPE, SIG_DFL);  // a SIGPIPE would end the test program
    ResultFileFailure failure =
        failureOf([&] { save("/dev/fd/" + std::to_string(ends[1]), "lost"); });
    std::signal(SIGPIPE, previous);
    close(ends[1]);
    EXPECT_EQ(failure.stage(), Stage::Write);
    EXPECT_EQ(failure.errorNumber(), EPIPE);
}

// The program's own descriptors are written as they were set up: an
// appending descriptor appends, nothing is truncated or replaced.
TEST(ResultFile, DescriptorPathsWriteThroughTheDescriptor) {
    TempDir dir;
    writeFile(dir.file("log"), "log\n");
    int fd = open(dir.file("log").c_str(), O_WRONLY | O_APPEND);
    ASSERT_GE(fd, 0);
    std::string n = std::to_string(fd);
    ASSERT_EQ(symlink(("/dev/fd/" + n).c_str(), dir.file("out").c_str()), 0);
    for (const std::string& path : {"/dev/fd/" + n, "/proc/self/fd/" + n, dir.file("out"),
                                    "/proc/" + std::to_string(getpid()) + "/fd/" + n}) {
        ResultFile file(path);
        EXPECT_EQ(file.method(), ResultFile::Method::InPlace) << path;
        file.put("+");
        file.complete();
    }
    EXPECT_EQ(write(fd, "!", 1), 1) << "the descriptor stays open";
    close(fd);
    EXPECT_EQ(readFile(dir.file("log")), "log\n++++!");
    EXPECT_TRUE(isLink(dir.file("out")));

    // /dev/stdout itself, pointed at the log for a moment.
    fd = open(dir.file("log").c_str(), O_WRONLY | O_APPEND);
    std::fflush(stdout);
    int saved = dup(1);
    ASSERT_EQ(dup2(fd, 1), 1);
    std::optional<ResultFileFailure> failure;
    try {
        save("/dev/stdout", "out\n");
    } catch (const ResultFileFailure& f) {
        failure = f;
    }
    dup2(saved, 1);
    close(saved);
    close(fd);
    EXPECT_FALSE(failure) << failure->what();
    EXPECT_EQ(readFile(dir.file("log")), "log\n++++!out\n");

    // A descriptor open only for reading cannot be written.
    fd = open(dir.file("log").c_str(), O_RDONLY);
    EXPECT_EQ(failureOf([&] { ResultFile file("/dev/fd/" + std::to_string(fd)); }).stage(),
              Stage::Open);
    close(fd);
}


// Another process's descriptor of a regular file (and a link to it): the new
// content is added after the old, none of which is overwritten.
TEST(ResultFile, AnotherProcessesDescriptorIsAppendedTo) {
    TempDir dir;
    writeFile(dir.file("log"), "a longer old line\n");
    int fd = open(dir.file("log").c_str(), O_WRONLY);
    ASSERT_GE(fd, 0);
    int hold[2];
    ASSERT_EQ(pipe(hold), 0);
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // Keeps the descriptor open until the test closes its end of the pipe.
        close(hold[1]);
        char c;
        while (read(hold[0], &c, 1) > 0) {
        }
        _exit(0);
    }
    close(hold[0]);
    close(fd);  // only the child holds it now
    const std::string path = "/proc/" + std::to_string(child) + "/fd/" + std::to_string(fd);
    ASSERT_EQ(symlink(path.c_str(), dir.file("out").c_str()), 0);
    for (const std::string& target : {path, dir.file("out")}) {
        ResultFile file(target);
        EXPECT_EQ(file.method(), ResultFile::Method::InPlace) << target;
        file.put("new\n");
        file.complete();
    }
    close(hold[1]);
    int status = 0;
    waitpid(child, &status, 0);
    EXPECT_EQ(readFile(dir.file("log")), "a longer old line\nnew\nnew\n");
    EXPECT_TRUE(isLink(dir.file("out")));
}

}  // namespace
}  // namespace vlmk
