#include "platform/process_start.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "platform/tempfile.h"
#include "support/test_support.h"

namespace vlmk {
namespace {

using test::listFolder;
using test::TempDir;

// Every signal whose default action ends a process, but SIGKILL, SIGXFSZ
// and those the sanitizers own; "RTMIN" and "RTMAX" stand for the ends of
// the real-time range.
struct Terminating {
    const char* name;
    int number;
};
std::vector<Terminating> terminatingSignals() {
    return {{"HUP", SIGHUP},           {"INT", SIGINT},       {"QUIT", SIGQUIT},
            {"TERM", SIGTERM},         {"USR1", SIGUSR1},     {"USR2", SIGUSR2},
            {"PIPE", SIGPIPE},         {"ALRM", SIGALRM},     {"VTALRM", SIGVTALRM},
            {"PROF", SIGPROF},         {"XCPU", SIGXCPU},     {"IO", SIGIO},
            {"PWR", SIGPWR},           {"STKFLT", SIGSTKFLT}, {"RTMIN", SIGRTMIN},
            {"RTMIN+3", SIGRTMIN + 3}, {"RTMAX", SIGRTMAX}};
}

// The child starts as a program does: every signal at its default action
// and none blocked, whatever the test runner set; and it dumps no core.
void startLikeAProgram() {
    for (int signal = 1; signal < NSIG; ++signal) {
        if (signal == SIGKILL || signal == SIGSTOP) continue;
        std::signal(signal, SIG_DFL);
    }
    sigset_t none;
    sigemptyset(&none);
    pthread_sigmask(SIG_SETMASK, &none, nullptr);
    prctl(PR_SET_DUMPABLE, 0);
}

// The child's wait status, or -1 (the child killed) when it has not ended
// within ten seconds.
int statusWithin(pid_t child) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    int status = 0;
    while (std::chrono::steady_clock::now() < deadline) {
        pid_t done = waitpid(child, &status, WNOHANG);
        if (done == child) return status;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    kill(child, SIGKILL);
    waitpid(child, &status, 0);
    return -1;
}

// A child set up as both programs set themselves up, running `body` once
// `RemoveFilesOnSignals` has run; a byte on `ready` tells the parent it got
// that far. Returns the child.
pid_t startChild(int ready, const std::function<void()>& body) {
    pid_t child = fork();
    if (child != 0) return child;
    startLikeAProgram();
    RemoveFilesOnSignals();
    body();
    if (write(ready, "r", 1) != 1) std::_Exit(3);
    for (;;) pause();
}

bool awaitByte(int fd) {
    char byte = 0;
    return read(fd, &byte, 1) == 1;
}

// The child holds a temporary file when the signal comes: the file goes, and
// the signal still ends the process as it would have.
TEST(ProcessStart, EveryTerminatingSignalRemovesTheTemporaryFiles) {
    for (const Terminating& signal : terminatingSignals()) {
        SCOPED_TRACE(signal.name);
        TempDir dir;
        test::ScopedVariable tempFolder("TEMP", dir.path());
        int ready[2];
        ASSERT_EQ(pipe2(ready, O_CLOEXEC), 0);
        pid_t child = startChild(ready[1], [] { CreateTempFile(1); });
        ASSERT_GE(child, 0);
        close(ready[1]);
        ASSERT_TRUE(awaitByte(ready[0]));
        close(ready[0]);
        EXPECT_EQ(listFolder(dir.path()).size(), 1u);
        kill(child, signal.number);
        int status = statusWithin(child);
        EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == signal.number) << status;
        EXPECT_TRUE(listFolder(dir.path()).empty());
    }
}

// A hold keeps the process until it ends; the files go only then.
TEST(ProcessStart, ATerminatingSignalWaitsForTheHolds) {
    TempDir dir;
    test::ScopedVariable tempFolder("TEMP", dir.path());
    int ready[2], release[2];
    ASSERT_EQ(pipe2(ready, O_CLOEXEC), 0);
    ASSERT_EQ(pipe2(release, O_CLOEXEC), 0);
    pid_t child = startChild(ready[1], [&] {
        CreateTempFile(1);
        EndingHold hold;
        if (write(ready[1], "h", 1) != 1) std::_Exit(3);
        if (!awaitByte(release[0])) std::_Exit(4);
    });
    ASSERT_GE(child, 0);
    close(ready[1]);
    close(release[0]);
    ASSERT_TRUE(awaitByte(ready[0]));
    kill(child, SIGTERM);
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_EQ(waitpid(child, nullptr, WNOHANG), 0) << "the signal did not wait for the hold";
    EXPECT_EQ(listFolder(dir.path()).size(), 1u);
    ASSERT_EQ(write(release[1], "g", 1), 1);
    int status = statusWithin(child);
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGTERM) << status;
    EXPECT_TRUE(listFolder(dir.path()).empty());
    close(ready[0]);
    close(release[1]);
}

// Past `ulimit -f`, the write fails with EFBIG and the process goes on.
TEST(ProcessStart, TheFileSizeLimitFailsTheWriteAndEndsNothing) {
    TempDir dir;
    const std::string path = dir.file("big");
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        startLikeAProgram();
        RemoveFilesOnSignals();
        rlimit limit{1000, 1000};
        if (setrlimit(RLIMIT_FSIZE, &limit) != 0) std::_Exit(3);
        int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        char block[4096] = {};
        if (write(fd, block, sizeof block) != 1000) std::_Exit(4);
        if (write(fd, block, sizeof block) != -1 || errno != EFBIG) std::_Exit(5);
        std::_Exit(0);
    }
    int status = statusWithin(child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
}

// The lines "SigBlk", "SigIgn" and "SigCgt" of a program started by
// popen, which passes on the mask and the ignored signals as they are.
std::string signalsOfAProgramStarted() {
    std::string lines;
    FILE* program = popen("grep '^Sig[BIC][lgi][kgt]:' /proc/self/status", "re");
    if (program == nullptr) return "popen failed";
    char buffer[256];
    while (fgets(buffer, sizeof buffer, program) != nullptr) lines += buffer;
    pclose(program);
    return lines;
}

// Nothing set up for this process reaches a program it starts (ping, the
// browser): no signal blocked, ignored or caught that was not before.
TEST(ProcessStart, ProgramsStartedLaterGetTheSignalsAsTheyWere) {
    int result[2];
    ASSERT_EQ(pipe2(result, O_CLOEXEC), 0);
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        startLikeAProgram();
        const std::string before = signalsOfAProgramStarted();
        RemoveFilesOnSignals();
        const std::string after = signalsOfAProgramStarted();
        const std::string both = before + "--\n" + after;
        if (write(result[1], both.data(), both.size()) != static_cast<ssize_t>(both.size())) {
            std::_Exit(3);
        }
        std::_Exit(0);
    }
    close(result[1]);
    std::string both;
    char buffer[256];
    for (ssize_t n; (n = read(result[0], buffer, sizeof buffer)) > 0;) both.append(buffer, n);
    close(result[0]);
    int status = statusWithin(child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    const std::size_t split = both.find("--\n");
    ASSERT_NE(split, std::string::npos) << both;
    EXPECT_NE(both.find("SigBlk:"), std::string::npos) << both;
    EXPECT_EQ(both.substr(0, split), both.substr(split + 3));
}

}  // namespace
}  // namespace vlmk
