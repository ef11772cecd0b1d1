// The tool as a process: what only a real process shows (signals, a closed
// pipe, exit codes).
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "support/test_support.h"

extern char** environ;

namespace vlmk {
namespace {

using test::listFolder;
using test::LoopbackServer;
using test::readFile;
using test::TempDir;
using test::writeFile;

// Starts vellumark-cli with `arguments`, $TEMP set to `temp`, standard
// output to `out` (a descriptor) and standard error to /dev/null.
pid_t startTool(const std::vector<std::string>& arguments, const std::string& temp, int out) {
    std::vector<std::string> words{VLMK_BINARY_DIR "/vellumark-cli"};
    words.insert(words.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    for (std::string& word : words) argv.push_back(word.data());
    argv.push_back(nullptr);
    std::vector<std::string> environment{"TEMP=" + temp, "PATH=/usr/bin:/bin"};
    std::vector<char*> envp;
    for (std::string& entry : environment) envp.push_back(entry.data());
    envp.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out, 1);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    pid_t pid = -1;
    EXPECT_EQ(posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), envp.data()), 0);
    posix_spawn_file_actions_destroy(&actions);
    return pid;
}

int waitStatus(pid_t pid) {
    int status = 0;
    waitpid(pid, &status, 0);
    return status;
}

TEST(CliProcess, ASignalEndsTheRunWithoutLeavingTemporaryFiles) {
    LoopbackServer server;
    TempDir temp, dir;
    std::string list;
    for (int i = 0; i < 20; ++i) list += server.url("/stall?" + std::to_string(i) + ".htm") + "\n";
    writeFile(dir.file("list.txt"), list);
    int out = open("/dev/null", O_WRONLY);
    for (int signal : {SIGINT, SIGTERM, SIGHUP}) {
        pid_t pid = startTool({"-j", "8", "-l", dir.file("list.txt"), "-o", dir.file("out.txt")},
                              temp.path(), out);
        // Wait until the downloads are under way.
        for (int i = 0; i < 500 && listFolder(temp.path()).size() < 8; ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        ASSERT_EQ(listFolder(temp.path()).size(), 8u);
        kill(pid, signal);
        int status = waitStatus(pid);
        EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == signal) << status;
        EXPECT_TRUE(listFolder(temp.path()).empty());
        EXPECT_EQ(listFolder(dir.path()), std::vector<std::string>{"list.txt"})
            << "a half-written result file remained";
    }
    close(out);
}

TEST(CliProcess, AClosedOutputEndsTheToolWithSuccess) {
    TempDir temp, dir;
    std::string body;
    for (int i = 0; i < 200000; ++i) body += "<a href='link" + std::to_string(i) + "'>";
    writeFile(dir.file("big.html"), body);
    int pipeEnds[2];
    ASSERT_EQ(pipe2(pipeEnds, O_CLOEXEC), 0);
    pid_t pid = startTool({dir.file("big.html")}, temp.path(), pipeEnds[1]);
    close(pipeEnds[1]);
    char first[16];
    ASSERT_GT(read(pipeEnds[0], first, sizeof first), 0);
    close(pipeEnds[0]);
    int status = waitStatus(pid);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
}

TEST(CliProcess, AResultFileMayBeOneOfTheDocuments) {
    TempDir temp, dir;
    writeFile(dir.file("page.html"), "<a href='a.htm'><a href='b/'>");
    int out = open("/dev/null", O_WRONLY);
    int status = waitStatus(startTool({"-o", dir.file("page.html"), dir.file("page.html")},
                                      temp.path(), out));
    close(out);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    EXPECT_EQ(readFile(dir.file("page.html")), "/a.htm\r\n/b/\r\n");
}

TEST(CliProcess, AWebEntryThatFailsGivesStatusOne) {
    LoopbackServer server;
    TempDir temp, dir;
    int out = open(dir.file("out.txt").c_str(), O_WRONLY | O_CREAT, 0644);
    int status = waitStatus(startTool(
        {server.url("/status/404?.htm"), server.url("/page/ok.htm")}, temp.path(), out));
    close(out);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1);
    EXPECT_EQ(readFile(dir.file("out.txt")).substr(0, server.url("/page/ok.htm\n").size()),
              server.url("/page/ok.htm\n"));
}

}  // namespace
}  // namespace vlmk
