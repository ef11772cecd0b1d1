/*
 * Starts the Python HTTP script as a child whose standard output is a pipe, takes the first line
 * it writes as the port it listens on, and stops it with SIGTERM, then SIGKILL, when the
 * LoopbackServer goes. The constructor is the only way in: it spawns, waits at most ten seconds
 * for one line, and keeps the port only if that line is a whole number from 1 to 65535; any other
 * outcome stops the child and throws. The same spawning is reused to run wget quietly for a
 * one-level crawl that writes a WARC file.
 */
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <charconv>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <stdexcept>
#include <thread>
#include <vector>

#include "support/test_support.h"

// Passed to every child, so children see the test's current environment, including what
// ScopedVariable has set.
extern char** environ;

namespace vlmk::test {
namespace {

// One deadline for the whole first line, not per read.
constexpr auto kStartTimeout = std::chrono::seconds(10);

// Splits on spaces and tabs only, with no quoting: "--a  b\t" gives {"--a", "b"}; an empty or
// all-blank text gives no words.
std::vector<std::string> splitAtBlanks(std::string_view text) {
    std::vector<std::string> words;
    size_t start = 0;
    while (start < text.size()) {
        start = text.find_first_not_of(" \t", start);
        if (start == std::string_view::npos) break;
        size_t end = text.find_first_of(" \t", start);
        if (end == std::string_view::npos) end = text.size();
        words.emplace_back(text.substr(start, end - start));
        start = end;
    }
    return words;
}

// Retries only when a signal interrupts waitpid; any other error ends the wait.
void waitForExit(pid_t pid) {
    while (waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
    }
}

// SIGTERM, then SIGKILL if the child is still there a second later.
void stopChild(pid_t pid) {
    kill(pid, SIGTERM);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(1);
    while (std::chrono::steady_clock::now() < deadline) {
        pid_t done = waitpid(pid, nullptr, WNOHANG);
        // Done once the child is reaped, or when waitpid fails for a reason other than a signal
        // (no such child left to wait for).
        if (done == pid || (done < 0 && errno != EINTR)) return;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    // Still running after the second: force it, then block until reaped so no zombie remains.
    kill(pid, SIGKILL);
    waitForExit(pid);
}

// The argument vector of a program to start: `arguments`, then a null.
std::vector<char*> argvOf(const std::vector<std::string>& arguments) {
    // The pointers point into the strings of `arguments`, so argv is valid only while `arguments`
    // lives unchanged.
    std::vector<char*> argv;
    for (const std::string& argument : arguments)
        argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    return argv;
}

pid_t spawnServer(const std::vector<std::string>& arguments, int stdoutFd) {
    std::vector<char*> argv = argvOf(arguments);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The server never reads the test's input.
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    // The pipe's write end becomes the server's standard output; its standard error stays the
    // test's.
    posix_spawn_file_actions_adddup2(&actions, stdoutFd, STDOUT_FILENO);
    // Whatever else the test process holds open stays out of the server.
    posix_spawn_file_actions_addclosefrom_np(&actions, STDERR_FILENO + 1);

    // A signal mask or ignored signal inherited from the test runner must not
    // keep SIGTERM from stopping the server.
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    sigset_t none;
    sigemptyset(&none);
    posix_spawnattr_setsigmask(&attributes, &none);
    sigset_t defaults;
    sigemptyset(&defaults);
    for (int number : {SIGTERM, SIGINT, SIGHUP, SIGPIPE}) sigaddset(&defaults, number);
    // These four go back to their default action in the child, even if ignored in the test
    // process.
    posix_spawnattr_setsigdefault(&attributes, &defaults);
    // Without these flags the mask and defaults above are not applied.
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);

    pid_t pid = -1;
    // posix_spawn, not posix_spawnp: argv[0] is used as a path, not looked up on PATH, and failure
    // comes back as the return value.
    int error = posix_spawn(&pid, argv[0], &actions, &attributes, argv.data(), environ);
    // Both objects are destroyed before any throw, so a failed start leaks neither.
    posix_spawnattr_destroy(&attributes);
    posix_spawn_file_actions_destroy(&actions);
    if (error != 0) {
        throw std::runtime_error("cannot start the loopback server: " +
                                 std::string(std::strerror(error)));
    }
    return pid;
}

// Reads the first line the server writes; empty when it ends or times out.
std::string readFirstLine(int fd) {
    const auto deadline = std::chrono::steady_clock::now() + kStartTimeout;
    std::string line;
    while (line.find('\n') == std::string::npos) {
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        // What is left of the deadline is recomputed on each pass, so a server that writes a byte
        // at a time still gets no more than kStartTimeout in total.
        if (left.count() <= 0) return {};
        pollfd entry{fd, POLLIN, 0};
        int ready = poll(&entry, 1, static_cast<int>(left.count()));
        if (ready < 0 && errno == EINTR) continue;
        // Zero means the poll timed out; a negative value is an error other than a signal.
        if (ready <= 0) return {};
        char buffer[64];
        ssize_t got = read(fd, buffer, sizeof buffer);
        if (got < 0 && errno == EINTR) continue;
        // Zero bytes is end of file: the server closed its output or exited before ending a line.
        if (got <= 0) return {};
        line.append(buffer, static_cast<size_t>(got));
    }
    // Only the text before the first newline counts: "8000\nready" gives "8000".
    return line.substr(0, line.find('\n'));
}

}  // namespace

LoopbackServer::LoopbackServer(std::string_view extraArguments) {
    std::vector<std::string> arguments = {VLMK_PYTHON, VLMK_HTTP_SERVER};
    for (std::string& word : splitAtBlanks(extraArguments)) arguments.push_back(std::move(word));

    int pipeFds[2];
    // O_CLOEXEC keeps both ends out of any other child; dup2 onto standard output in the spawned
    // child clears the flag for that descriptor.
    if (pipe2(pipeFds, O_CLOEXEC) != 0) throw std::runtime_error("pipe2 failed");
    try {
        pid_ = spawnServer(arguments, pipeFds[1]);
    } catch (...) {
        close(pipeFds[0]);
        close(pipeFds[1]);
        throw;
    }
    // The parent drops its write end so that, if the server exits, the read sees end of file
    // instead of waiting out the deadline.
    close(pipeFds[1]);
    const std::string line = readFirstLine(pipeFds[0]);
    close(pipeFds[0]);

    int port = 0;
    // The whole line must be digits: "8000" passes, while "", "8000 " or "0" fail the checks
    // below.
    auto [end, error] = std::from_chars(line.data(), line.data() + line.size(), port);
    if (error != std::errc() || end != line.data() + line.size() || port <= 0 || port > 65535) {
        // A throwing constructor runs no destructor, so the child is stopped here.
        stopChild(pid_);
        throw std::runtime_error("the loopback server reported no port (got \"" + line + "\")");
    }
    port_ = port;
}

// pid_ is always a started child here, since the constructor throws in every other case.
LoopbackServer::~LoopbackServer() { stopChild(pid_); }

std::string LoopbackServer::url(std::string_view path) const {
    return "http://127.0.0.1:" + std::to_string(port_) + std::string(path);
}

std::string percentEncoded(std::string_view text) {
    std::string out;
    for (const char c : text) {
        char escaped[4];
        // The escape is formatted for every byte but used only for non-alphanumerics: "a b"
        // becomes "a%20b". Four bytes hold "%XX" and its NUL.
        std::snprintf(escaped, sizeof escaped, "%%%02X", static_cast<unsigned char>(c));
        out += std::isalnum(static_cast<unsigned char>(c)) ? std::string(1, c) : escaped;
    }
    return out;
}

int runQuietly(const std::vector<std::string>& arguments) {
    std::vector<char*> argv = argvOf(arguments);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    pid_t pid = -1;
    // posix_spawnp, unlike spawnServer, looks the program up on PATH.
    const int error = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (error != 0) return -1;
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    // A child ended by a signal gives -1 as well.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

int crawlWithWget(const std::string& start, const std::string& folder, const std::string& warcFile,
                  bool compressed) {
    // wget reads no wgetrc, uses no proxy and makes one attempt per page; "-e robots=off" skips
    // robots.txt, and --no-host-directories saves pages straight under `folder` rather than in a
    // folder named after the host.
    std::vector<std::string> wget = {"wget",
                                     "--no-config",
                                     "--no-proxy",
                                     "--quiet",
                                     "--tries=1",
                                     "--timeout=20",
                                     "--recursive",
                                     "--level=1",
                                     "-e",
                                     "robots=off",
                                     "--no-host-directories",
                                     "--directory-prefix=" + folder,
                                     "--warc-file=" + warcFile};
    // The start address goes last, after all options.
    if (!compressed) wget.push_back("--no-warc-compression");
    wget.push_back(start);
    return runQuietly(wget);
}

}  // namespace vlmk::test
