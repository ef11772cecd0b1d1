#include "platform/command_output.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <string_view>

#include "platform/failure.h"

extern char** environ;

namespace vlmk {
namespace {

constexpr std::size_t kChunkBytes = 1024;

void closeQuietly(int& fd) {
    if (fd >= 0) close(fd);
    fd = -1;
}

// Moves `fd` above the standard descriptors, close-on-exec, so the child's
// redirections of 0, 1 and 2 can never land on a pipe end (this process may
// have been started with some of them closed). False when that fails.
bool moveAboveStandard(int& fd) {
    if (fd > STDERR_FILENO) return true;
    int moved = fcntl(fd, F_DUPFD_CLOEXEC, STDERR_FILENO + 1);
    close(fd);
    fd = moved;
    return moved >= 0;
}

// The read end of the pipe and the child: on every way out the read end is
// closed first (so a child still writing gets a broken pipe instead of
// blocking) and the child is then waited for.
struct Capture {
    int readEnd = -1;
    pid_t child = -1;

    ~Capture() {
        closeQuietly(readEnd);
        if (child > 0) {
            int status = 0;
            while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
            }
        }
    }
};

struct SpawnSetup {
    posix_spawn_file_actions_t actions;
    posix_spawnattr_t attributes;

    SpawnSetup() {
        posix_spawn_file_actions_init(&actions);
        posix_spawnattr_init(&attributes);
    }
    ~SpawnSetup() {
        posix_spawnattr_destroy(&attributes);
        posix_spawn_file_actions_destroy(&actions);
    }
    SpawnSetup(const SpawnSetup&) = delete;
    SpawnSetup& operator=(const SpawnSetup&) = delete;
};

unsigned char foldCase(unsigned char c) {
    return (c >= 'A' && c <= 'Z') ? static_cast<unsigned char>(c - 'A' + 'a') : c;
}

bool containsIgnoringCase(std::string_view text, std::string_view word) {
    auto same = [](char a, char b) {
        return foldCase(static_cast<unsigned char>(a)) == foldCase(static_cast<unsigned char>(b));
    };
    return std::search(text.begin(), text.end(), word.begin(), word.end(), same) != text.end();
}

}  // namespace

std::string GetCommandOutput(const std::string& program, const std::vector<std::string>& arguments,
                             bool standardOutput, bool standardError,
                             const std::function<void()>& yield) {
    if (!standardOutput && !standardError) throw Failure("Invalid procedure call or argument");

    // Both ends close-on-exec: the child gets the write end only through the
    // dup2 below, and no other child started meanwhile inherits either.
    int ends[2];
    if (pipe2(ends, O_CLOEXEC) != 0) return "";
    Capture capture;
    capture.readEnd = ends[0];
    int writeEnd = ends[1];
    if (!moveAboveStandard(capture.readEnd) || !moveAboveStandard(writeEnd)) {
        closeQuietly(writeEnd);
        return "";
    }

    std::vector<char*> argv;
    argv.reserve(arguments.size() + 2);
    argv.push_back(const_cast<char*>(program.c_str()));
    for (const std::string& argument : arguments)
        argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);

    SpawnSetup setup;
    posix_spawn_file_actions_addopen(&setup.actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    if (standardOutput) posix_spawn_file_actions_adddup2(&setup.actions, writeEnd, STDOUT_FILENO);
    if (standardError) posix_spawn_file_actions_adddup2(&setup.actions, writeEnd, STDERR_FILENO);
    // Nothing else of this process reaches the child: not the sockets of
    // downloads in flight, nor temporary files held open.
    posix_spawn_file_actions_addclosefrom_np(&setup.actions, STDERR_FILENO + 1);
    // The child starts with no blocked signals and a default SIGPIPE, whatever
    // this process has set for itself, so it ends normally when its reader goes.
    sigset_t noSignals;
    sigemptyset(&noSignals);
    sigset_t defaults;
    sigemptyset(&defaults);
    sigaddset(&defaults, SIGPIPE);
    posix_spawnattr_setsigmask(&setup.attributes, &noSignals);
    posix_spawnattr_setsigdefault(&setup.attributes, &defaults);
    posix_spawnattr_setflags(&setup.attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);

    // glibc reports a failed exec (program not found, not executable) as the
    // error of posix_spawnp itself; no child is left to wait for then.
    pid_t child = -1;
    int spawnError = posix_spawnp(&child, program.c_str(), &setup.actions, &setup.attributes,
                                  argv.data(), environ);
    closeQuietly(writeEnd);  // the pipe now breaks when the child's copies close
    if (spawnError != 0) return kCommandStartFailure;
    capture.child = child;

    std::string output;
    char buffer[kChunkBytes];
    for (;;) {
        if (yield) yield();
        ssize_t count;
        do {
            count = read(capture.readEnd, buffer, sizeof buffer);
        } while (count < 0 && errno == EINTR);
        if (count <= 0) break;
        output.append(buffer, static_cast<std::size_t>(count));
    }
    return output;
}

std::vector<std::string> PingArguments(const std::string& host) {
    return {"-c", "1", "-W", "3", "--", host};
}

bool IsValidPingHost(const std::string& host) {
    if (host.empty() || host.front() == '-') return false;
    return std::none_of(host.begin(), host.end(), [](char c) {
        unsigned char byte = static_cast<unsigned char>(c);
        return byte <= 0x20 || byte == 0x7F;
    });
}

bool OutputShowsReply(const std::string& output) {
    return containsIgnoringCase(output, "bytes from") || containsIgnoringCase(output, "bytes=");
}

}  // namespace vlmk
