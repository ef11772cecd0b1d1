// Targets written in place (regular files that cannot be replaced without a
// loss) and streamed (FIFOs, pipes and the program's own descriptors).
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "platform/process_start.h"
#include "platform/result_file.h"
#include "result_file_checks.h"
#include "support/fault_support.h"
#include "support/test_support.h"

namespace vlmk {
namespace {

using test::failureOf;
using test::isLink;
using test::listFolder;
using test::modeOf;
using test::readFile;
using test::save;
using test::ScopedVariable;
using test::TempDir;
using test::writeFile;
using Stage = ResultFileStage;

// The ways a regular file comes to be written in place, each keeping the
// old content whole until `complete` and losing it to nothing before.
TEST(ResultFile, AFileWrittenInPlaceKeepsItsContentUntilComplete) {
    struct Case {
        const char* name;
        bool hardLink;       // a second name for the file
        bool folderRefuses;  // no temporary file may be made beside it
        std::string content;
    };
    const std::string old = "old content, longer than the new\r\n";
    const Case cases[] = {
        {"a second hard link, shorter content", true, false, "new\r\n"},
        {"a second hard link, longer content", true, false, std::string(100'000, 'n')},
        {"a folder that takes no file", false, true, "new\r\n"},
        {"both", true, true, std::string(100'000, 'n')},
        {"no rows", true, false, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir, temp;
        ScopedVariable tempFolder("TEMP", temp.path());
        writeFile(dir.file("h1"), old);
        if (c.hardLink) {
            ASSERT_EQ(link(dir.file("h1").c_str(), dir.file("h2").c_str()), 0);
        }
        const std::vector<std::string> names = listFolder(dir.path());
        ResultFileHooks hooks;
        hooks.blockSize = 4096;
        if (c.folderRefuses) {
            hooks.createTemporary = [](const char*, int, mode_t) {
                errno = EACCES;
                return -1;
            };
        }
        for (bool completed : {false, true}) {
            ResultFile file(dir.file("h1"), hooks);
            EXPECT_EQ(file.method(), ResultFile::Method::InPlace);
            file.put(c.content);
            file.flush();
            EXPECT_EQ(readFile(dir.file("h1")), old) << "untouched before complete";
            // The rows wait beside the target, or in the temporary folder.
            EXPECT_EQ(listFolder(dir.path()).size(), names.size() + (c.folderRefuses ? 0 : 1));
            EXPECT_EQ(listFolder(temp.path()).size(), c.folderRefuses ? 1u : 0u);
            if (completed) file.complete();
        }
        EXPECT_TRUE(readFile(dir.file("h1")) == c.content);
        if (c.hardLink) {
            EXPECT_TRUE(readFile(dir.file("h2")) == c.content);
        }
        EXPECT_EQ(listFolder(dir.path()), names);
        EXPECT_TRUE(listFolder(temp.path()).empty());
    }
}

// Failures while the rows are spooled, or before the copy touches the
// target, leave the old content and no spool; a copy that fails once the
// target is touched keeps the spool, whole, and names it.
TEST(ResultFile, AFailedCopyIntoTheTargetKeepsTheRows) {
    enum class Fails { SpoolWrite, SpoolFlush, TargetWrite, TargetFlush };
    struct Case {
        const char* name;
        Fails fails;
        Stage stage;
        bool kept;
    };
    const Case cases[] = {
        {"spooling", Fails::SpoolWrite, Stage::Write, false},
        {"flushing the spool", Fails::SpoolFlush, Stage::Complete, false},
        {"copying into the target", Fails::TargetWrite, Stage::Complete, true},
        {"flushing the target", Fails::TargetFlush, Stage::Complete, true},
    };
    const std::string content = "row 1\r\nrow 2\r\nrow 3\r\n";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        writeFile(dir.file("h1"), "old content");
        ASSERT_EQ(link(dir.file("h1").c_str(), dir.file("h2").c_str()), 0);
        struct stat target {};
        ASSERT_EQ(stat(dir.file("h1").c_str(), &target), 0);
        auto isTarget = [&](int fd) {
            struct stat st {};
            return fstat(fd, &st) == 0 && st.st_ino == target.st_ino;
        };
        int targetWrites = 0;
        ResultFileHooks hooks;
        hooks.blockSize = 5;
        hooks.write = [&](int fd, const char* data, std::size_t size) -> ssize_t {
            const bool fails = isTarget(fd) ? c.fails == Fails::TargetWrite && ++targetWrites == 2
                                            : c.fails == Fails::SpoolWrite;
            if (fails) {
                errno = EIO;
                return -1;
            }
            return ::write(fd, data, std::min<std::size_t>(size, 3));
        };
        hooks.sync = [&](int fd) {
            if (c.fails == (isTarget(fd) ? Fails::TargetFlush : Fails::SpoolFlush)) {
                errno = EIO;
                return -1;
            }
            return ::fsync(fd);
        };
        std::string kept;
        {
            ResultFile file(dir.file("h1"), hooks);
            ResultFileFailure failure = failureOf([&] {
                file.put(content);
                file.complete();
            });
            EXPECT_EQ(failure.stage(), c.stage);
            EXPECT_EQ(failure.errorNumber(), EIO);
            kept = failure.keptIn();
            EXPECT_EQ(failureOf([&] { file.put("more"); }).keptIn(), kept) << "stays failed";
        }
        if (c.kept) {
            ASSERT_FALSE(kept.empty());
            EXPECT_EQ(kept.rfind(dir.path() + "/.vellumark-", 0), 0u) << kept;
            EXPECT_EQ(readFile(kept), content);
            EXPECT_EQ(modeOf(kept) & 0777, 0600u);
            EXPECT_EQ(listFolder(dir.path()).size(), 3u);
        } else {
            EXPECT_EQ(kept, "");
            EXPECT_EQ(readFile(dir.file("h1")), "old content");
            EXPECT_EQ(listFolder(dir.path()), (std::vector<std::string>{"h1", "h2"}));
        }
    }
}

// A full disk: a spool beside the target fails as it is written, and one
// elsewhere fails when the room for the new content is reserved, before
// anything of the old content is written over.
TEST(ResultFile, AFullDiskKeepsTheFileWrittenInPlace) {
    TempDir disk, temp;
    std::string why;
    const std::optional<std::string> seen = test::InFullTmpfs(
        disk.path(), 64,
        [&] {
            writeFile(disk.file("h1"), "old content");
            link(disk.file("h1").c_str(), disk.file("h2").c_str());
        },
        [&] {
            ScopedVariable tempFolder("TEMP", temp.path());
            std::string seen;
            for (bool spoolBeside : {true, false}) {
                ResultFileHooks hooks;
                if (!spoolBeside) {
                    hooks.createTemporary = [](const char*, int, mode_t) {
                        errno = EACCES;
                        return -1;
                    };
                }
                try {
                    ResultFile file(disk.file("h1"), hooks);
                    file.put(std::string(200'000, 'r'));
                    file.complete();
                    seen += "completed\n";
                } catch (const ResultFileFailure& failure) {
                    // A kept spool is named by where it is and what it holds.
                    std::string kept = failure.keptIn();
                    if (!kept.empty()) {
                        kept = (kept.starts_with(temp.path() + "/") ? "temp, " : kept + ", ") +
                               std::to_string(readFile(kept).size()) + " bytes";
                    }
                    seen += std::to_string(static_cast<int>(failure.stage())) + " " +
                            failure.what() + " [" + kept + "]\n";
                }
                seen += readFile(disk.file("h2")) + "\n";
            }
            for (const std::string& name : listFolder(disk.path())) seen += name + " ";
            seen += std::to_string(listFolder(temp.path()).size());
            return seen;
        },
        why);
    if (!seen) GTEST_SKIP() << "no private tmpfs: " << why;
    EXPECT_EQ(*seen,
              "1 No space left on device []\nold content\n"
              "2 No space left on device [temp, 200000 bytes]\nold content\n"
              ".filler h1 h2 1");
}

// A signal that would end the process while the spool is copied into the
// target waits for the copy: with the signals waited on by a thread of
// their own (which removes the temporary files before it ends the process)
// and with their default action alike.
TEST(ResultFile, ASignalDuringTheCopyWaitsForIt) {
    for (bool signalThread : {true, false}) {
        SCOPED_TRACE(signalThread ? "a thread waits for the signals" : "default action");
        TempDir dir;
        writeFile(dir.file("h1"), "old content");
        ASSERT_EQ(link(dir.file("h1").c_str(), dir.file("h2").c_str()), 0);
        const std::string content(64 * 1024, 'c');
        const int status = test::inChild([&] {
            if (signalThread) RemoveFilesOnSignals();
            struct stat target {};
            stat(dir.file("h1").c_str(), &target);
            ResultFileHooks hooks;
            hooks.blockSize = 4096;
            bool signalled = false;
            hooks.write = [&](int fd, const char* data, std::size_t size) -> ssize_t {
                struct stat st {};
                fstat(fd, &st);
                if (st.st_ino == target.st_ino && !signalled) {
                    signalled = true;
                    kill(getpid(), SIGTERM);
                    // Time enough for the signal's thread to end the process.
                    std::this_thread::sleep_for(std::chrono::milliseconds(200));
                }
                return ::write(fd, data, size);
            };
            ResultFile file(dir.file("h1"), hooks);
            file.put(content);
            file.complete();
            // The signal ends the process now, if it has not yet.
            for (int i = 0; i < 100; ++i)
                std::this_thread::sleep_for(std::chrono::milliseconds(100));
            return signalled ? 0 : 3;
        });
        EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGTERM) << status;
        EXPECT_TRUE(readFile(dir.file("h2")) == content) << "the copy was cut short";
        EXPECT_EQ(listFolder(dir.path()), (std::vector<std::string>{"h1", "h2"}));
    }
}

TEST(ResultFile, FifoWithAReaderThroughALink) {
    TempDir dir;
    ASSERT_EQ(mkfifo(dir.file("fifo").c_str(), 0644), 0);
    ASSERT_EQ(symlink("fifo", dir.file("link").c_str()), 0);
    int reader = open(dir.file("fifo").c_str(), O_RDONLY | O_NONBLOCK);
    ASSERT_GE(reader, 0);
    std::string content(3 << 20, 'r');
    ResultFile file(dir.file("link"));
    EXPECT_EQ(file.method(), ResultFile::Method::Stream);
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
        EXPECT_EQ(file.method(), ResultFile::Method::Stream) << path;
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
        EXPECT_EQ(file.method(), ResultFile::Method::Stream) << target;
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
