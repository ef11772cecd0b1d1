/*
 * Runs the command-line tool and test code in child processes under the conditions fault tests
 * need: a private tmpfs filled to the last byte, or an unprivileged user. start builds argv and an
 * explicit environment, reads standard input from /dev/null, sends output and errors to tool.out
 * and tool.err in the scratch folder, and spawns; FinishTool then waits, reads those two files and
 * removes them. inChild forks and receives one message over a pipe, 'S' and a reason to skip or
 * 'R' and the text to compare, sent by tell. As root, the helpers either drop to the user nobody
 * through setpriv or runuser, or run the current test again in a copy of this test program.
 */
#include "support/fault_support.h"

#include <fcntl.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <pwd.h>
#include <sched.h>
#include <signal.h>
#include <spawn.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <string_view>

#include "support/test_support.h"

namespace vlmk::test {
namespace {

// Loops because write may take fewer bytes than asked; an interrupted write is retried, while any
// other error or a zero-byte write stops the loop and leaves the rest unwritten.
void writeWhole(int fd, const std::string& text) {
    std::size_t done = 0;
    while (done < text.size()) {
        const ssize_t wrote = ::write(fd, text.data() + done, text.size() - done);
        if (wrote < 0 && errno == EINTR) continue;
        if (wrote <= 0) return;
        done += static_cast<std::size_t>(wrote);
    }
}

// For the pipe in inChild, end of file comes only once every write end is closed, that is, when
// the child has exited; an error other than EINTR ends the read with what was gathered.
std::string readWhole(int fd) {
    std::string text;
    char buffer[4096];
    for (;;) {
        const ssize_t got = ::read(fd, buffer, sizeof buffer);
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) return text;
        text.append(buffer, static_cast<std::size_t>(got));
    }
}

// The child's word to the parent: "S" and why it cannot, or "R" and the
// body's text.
[[noreturn]] void tell(int fd, char kind, const std::string& text) {
    // The verdict travels as the first byte of the message, not as the exit status, which is
    // always 0; _exit keeps the forked copy of the test process from running exit handlers or
    // flushing stdio buffers it inherited.
    writeWhole(fd, std::string(1, kind) + text);
    ::_exit(0);
}

// Must be called straight after the failing call, before anything else can change errno.
std::string systemText(const char* what) { return std::string(what) + ": " + std::strerror(errno); }

// Starts `words` (the program's path first) with its output and errors in
// files of `scratch` and `environment` as its environment; nullopt, with
// the reason in `why`, when it cannot start.
std::optional<RunningTool> start(std::vector<std::string> words, const std::string& scratch,
                                 std::vector<std::string> environment, std::string& why) {
    // argv and envp point into `words` and `environment`, which are taken by value, so the
    // pointers stay valid until posix_spawn returns.
    std::vector<char*> argv;
    for (std::string& word : words) argv.push_back(word.data());
    argv.push_back(nullptr);
    // The child gets only this fixed PATH and the entries of `environment`, not this process's
    // environment.
    environment.insert(environment.begin(), "PATH=/usr/sbin:/usr/bin:/sbin:/bin");
    std::vector<char*> envp;
    for (std::string& entry : environment) envp.push_back(entry.data());
    envp.push_back(nullptr);

    const std::string outFile = scratch + "/tool.out";
    const std::string errFile = scratch + "/tool.err";
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // Reading /dev/null means the tool never waits on the terminal; O_TRUNC makes each run's files
    // start empty, so FinishTool reads only this run's text.
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, outFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                     0644);
    posix_spawn_file_actions_addopen(&actions, 2, errFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                     0644);
    // Default actions and no signal blocked, whatever this process set up.
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    sigset_t none, defaults;
    sigemptyset(&none);
    sigemptyset(&defaults);
    // Only these four signals are reset to their default action; any other signal this process
    // ignores stays ignored in the child, since exec keeps ignored dispositions.
    for (int number : {SIGTERM, SIGINT, SIGHUP, SIGPIPE}) sigaddset(&defaults, number);
    posix_spawnattr_setsigmask(&attributes, &none);
    posix_spawnattr_setsigdefault(&attributes, &defaults);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
    pid_t pid = -1;
    // posix_spawn returns an error number instead of setting errno, which is why the message below
    // passes `spawned` to strerror.
    const int spawned =
        ::posix_spawn(&pid, argv[0], &actions, &attributes, argv.data(), envp.data());
    posix_spawnattr_destroy(&attributes);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0) {
        why = std::string("cannot start ") + argv[0] + ": " + std::strerror(spawned);
        return std::nullopt;
    }
    // The caller must pass this to FinishTool, which reaps the process and collects its output.
    return RunningTool{pid, scratch};
}

// A blocking run: the tool is started and then waited for at once by FinishTool.
std::optional<ToolOutcome> spawn(std::vector<std::string> words, const std::string& scratch,
                                 std::string& why, std::vector<std::string> environment = {}) {
    const std::optional<RunningTool> running =
        start(std::move(words), scratch, std::move(environment), why);
    if (!running) return std::nullopt;
    return FinishTool(*running);
}

// The words that run `program` as the user "nobody", or nothing, with the
// reason in `why`.
std::vector<std::string> asNobody(const std::string& program, std::string& why) {
    // setpriv is tried first, with nobody's numeric user and group ids and an emptied group list,
    // runuser second; an empty result tells the caller to read `why`.
    const passwd* nobody = ::getpwnam("nobody");
    if (nobody == nullptr) {
        why = "running as root, and there is no user nobody";
        return {};
    }
    if (::access("/usr/bin/setpriv", X_OK) == 0) {
        return {"/usr/bin/setpriv",
                "--reuid=" + std::to_string(nobody->pw_uid),
                "--regid=" + std::to_string(nobody->pw_gid),
                "--clear-groups",
                "--",
                program};
    }
    if (::access("/usr/sbin/runuser", X_OK) == 0) {
        return {"/usr/sbin/runuser", "-u", "nobody", "--", program};
    }
    why = "running as root without setpriv or runuser to drop privileges";
    return {};
}

// A copy of `program` in `folder`, which is opened to everyone, that every
// user may run (the build folder may be closed to others); empty when it
// cannot be made.
std::string copyForEveryone(const std::string& program, const std::string& folder) {
    // The copy keeps the program's file name and replaces any file of that name; both it and
    // `folder` get mode 0755 so other users may enter and run it, and any failure gives an empty
    // string instead of an exception.
    const std::string copy = folder + "/" + std::filesystem::path(program).filename().string();
    std::error_code error;
    std::filesystem::copy_file(program, copy, std::filesystem::copy_options::overwrite_existing,
                               error);
    if (error || ::chmod(copy.c_str(), 0755) != 0 || ::chmod(folder.c_str(), 0755) != 0) return {};
    return copy;
}

// Runs `child` in a forked process, which ends by `tell`: 'S' and a reason
// to skip, 'R' and the text the test compares. Returns that text, or nullopt
// with the reason in `why`.
std::optional<std::string> inChild(const std::function<void(int words)>& child, std::string& why) {
    // O_CLOEXEC keeps the pipe out of programs started later, so a spawned tool holding a write
    // end cannot delay the end of file readWhole waits for.
    int ends[2];
    if (::pipe2(ends, O_CLOEXEC) != 0) {
        why = systemText("pipe");
        return std::nullopt;
    }
    const pid_t pid = ::fork();
    // In the child, body code normally ends the process through tell; if `child` returns instead,
    // the fallback tell reports a skip.
    if (pid == 0) {
        ::close(ends[0]);
        child(ends[1]);
        tell(ends[1], 'S', "the child said nothing");
    }
    ::close(ends[1]);
    if (pid < 0) {
        ::close(ends[0]);
        why = systemText("fork");
        return std::nullopt;
    }
    // The message is read before waitpid, so a child writing a long message is not left blocked on
    // a full pipe while the parent waits for it.
    const std::string word = readWhole(ends[0]);
    ::close(ends[0]);
    int status = 0;
    ::waitpid(pid, &status, 0);
    if (word.empty()) return "the child ended without a word, status " + std::to_string(status);
    // The first byte is the verdict letter; the rest is the reason to skip or the compared text.
    if (word.front() == 'S') {
        why = word.substr(1);
        return std::nullopt;
    }
    return word.substr(1);
}

// VLMK_BINARY_DIR is a string literal, joined with the tool's name at compile time.
constexpr const char* kTool = VLMK_BINARY_DIR "/vellumark-cli";

// The tool's words, then the window's rules, whose rows the fault tests
// state, then `arguments`.
void addArguments(std::vector<std::string>& words, const std::vector<std::string>& arguments) {
    words.insert(words.end(), {"--rules", "window"});
    words.insert(words.end(), arguments.begin(), arguments.end());
}

}  // namespace

std::optional<std::string> InFullTmpfs(const std::string& folder, int kilobytes,
                                       const std::function<void()>& prepare,
                                       const std::function<std::string()>& body, std::string& why) {
    return inChild(
        [&](int words) {
            // A mount namespace of the child's own, then all mounts made private recursively, so
            // the tmpfs mounted below does not propagate back to the parent's view.
            if (::unshare(CLONE_NEWNS) != 0) tell(words, 'S', systemText("unshare"));
            if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) {
                tell(words, 'S', systemText("private mounts"));
            }
            // The size is given in kilobytes, e.g. 64 becomes the option "size=64k".
            const std::string options = "size=" + std::to_string(kilobytes) + "k";
            if (::mount("tmpfs", folder.c_str(), "tmpfs", MS_NOSUID | MS_NODEV, options.c_str()) !=
                0) {
                tell(words, 'S', systemText("tmpfs"));
            }
            // `prepare` runs on the empty tmpfs, so whatever it writes is in place before the
            // space runs out.
            prepare();
            const int filler = ::open((folder + "/.filler").c_str(),
                                      O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
            static const char block[4096] = {};
            // Whole 4096-byte blocks are written until one fails, then single bytes, which use up
            // the last partly free block, so no free space remains.
            while (::write(filler, block, sizeof block) > 0) {
            }
            while (::write(filler, block, 1) > 0) {
            }
            ::close(filler);
            tell(words, 'R', body());
        },
        why);
}

// Root is not held back by file permissions, so only a non-zero effective user id makes them
// apply.
bool PermissionsApply() { return ::geteuid() != 0; }

namespace {

// The words that run the tool as an unprivileged user (see
// RunToolUnprivileged), checked to read files in `scratch`.
std::optional<std::vector<std::string>> unprivilegedTool(const std::string& scratch,
                                                         std::string& why) {
    // A non-root user runs the tool straight from the build folder, with no copy or probe.
    const std::string tool = kTool;
    if (PermissionsApply()) return std::vector<std::string>{tool};
    // The build folder may be closed to others: a copy they can run.
    const std::string copy = copyForEveryone(tool, scratch);
    if (copy.empty()) {
        why = "cannot copy the tool for the user nobody";
        return std::nullopt;
    }
    std::vector<std::string> words = asNobody(copy, why);
    if (words.empty()) return std::nullopt;
    // The temporary folder's parents may be closed to that user: it must be
    // able to read an empty list there.
    writeFile(scratch + "/probe.txt", "");
    // The probe runs the tool with "-l" and the empty file; a non-zero status is taken to mean
    // that nobody cannot reach the scratch folder, and the tool's errors go into `why`.
    std::vector<std::string> probe = words;
    probe.insert(probe.end(), {"-l", scratch + "/probe.txt"});
    const std::optional<ToolOutcome> probed = spawn(std::move(probe), scratch, why);
    if (!probed) return std::nullopt;
    if (probed->status != 0) {
        why = "the user nobody cannot read files in " + scratch + ": " + probed->err;
        return std::nullopt;
    }
    return words;
}

}  // namespace

std::optional<std::string> AsUnprivilegedUser(const std::vector<std::string>& handedOver,
                                              const std::function<std::string()>& body,
                                              std::string& why) {
    // Looked up before the fork: the child only makes system calls before
    // the body runs.
    const bool root = !PermissionsApply();
    // The ids stay zero when not root and are read only under `root`.
    uid_t user = 0;
    gid_t group = 0;
    if (root) {
        const passwd* nobody = ::getpwnam("nobody");
        if (nobody == nullptr) {
            why = "running as root, and there is no user nobody";
            return std::nullopt;
        }
        user = nobody->pw_uid;
        group = nobody->pw_gid;
    }
    return inChild(
        [&](int words) {
            if (root) {
                // Ownership is given away before privileges are dropped, since only root may
                // change it; lchown changes a link itself, not what it points to.
                for (const std::string& path : handedOver) {
                    if (::lchown(path.c_str(), user, group) != 0)
                        tell(words, 'S', systemText("chown"));
                }
                // The order matters: the groups and the group id must be set while still root,
                // because after setresuid to nobody those calls would be refused.
                if (::setgroups(0, nullptr) != 0 || ::setresgid(group, group, group) != 0 ||
                    ::setresuid(user, user, user) != 0) {
                    tell(words, 'S', systemText("dropping privileges"));
                }
                // Confirms that the user change took effect, so the body never runs with root's
                // permission bypass.
                if (::geteuid() == 0) tell(words, 'S', "still root after dropping privileges");
            }
            // lstat needs search permission on each folder above the path, so a closed parent is
            // found here and reported as a skip before the body runs.
            for (const std::string& path : handedOver) {
                struct stat info {};
                if (::lstat(path.c_str(), &info) != 0) {
                    tell(words, 'S', "the user cannot reach " + path + ": " + std::strerror(errno));
                }
            }
            tell(words, 'R', body());
        },
        why);
}

std::optional<ToolOutcome> RunToolUnprivileged(const std::vector<std::string>& arguments,
                                               const std::string& scratch, std::string& why) {
    std::optional<std::vector<std::string>> words = unprivilegedTool(scratch, why);
    if (!words) return std::nullopt;
    addArguments(*words, arguments);
    return spawn(std::move(*words), scratch, why);
}

std::optional<RunningTool> StartToolUnprivileged(const std::vector<std::string>& arguments,
                                                 const std::string& scratch,
                                                 const std::string& temp, std::string& why) {
    std::optional<std::vector<std::string>> words = unprivilegedTool(scratch, why);
    if (!words) return std::nullopt;
    addArguments(*words, arguments);
    // TEMP is the only variable the tool gets besides the fixed PATH.
    return start(std::move(*words), scratch, {"TEMP=" + temp}, why);
}

ToolOutcome FinishTool(const RunningTool& tool) {
    int status = 0;
    ::waitpid(tool.pid, &status, 0);
    ToolOutcome outcome;
    // An exit gives its status and signal 0; a death by signal gives status -1 and the signal,
    // e.g. SIGKILL gives status -1, signal 9.
    outcome.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    outcome.signal = WIFSIGNALED(status) ? WTERMSIG(status) : 0;
    const std::string outFile = tool.scratch + "/tool.out";
    const std::string errFile = tool.scratch + "/tool.err";
    // readFile throws when either file is missing; removing them afterwards leaves the scratch
    // folder free for the next run.
    outcome.out = readFile(outFile);
    outcome.err = readFile(errFile);
    std::filesystem::remove(outFile);
    std::filesystem::remove(errFile);
    return outcome;
}

ToolOutcome RunTool(const std::vector<std::string>& arguments, const std::string& scratch) {
    std::vector<std::string> words{kTool};
    addArguments(words, arguments);
    std::string why;
    std::optional<ToolOutcome> outcome = spawn(std::move(words), scratch, why);
    // A failed start becomes an outcome with status -1, signal 0 and the reason as err, so callers
    // never handle nullopt.
    if (!outcome) {
        outcome.emplace();
        outcome->err = why;
    }
    return *outcome;
}

bool RunsUnprivilegedHere() {
    if (PermissionsApply()) return true;
    const ::testing::TestInfo* test = ::testing::UnitTest::GetInstance()->current_test_info();
    // The full test name lets the child run this one test alone through --gtest_filter.
    const std::string name = std::string(test->test_suite_name()) + "." + test->name();
    std::string why;
    // GTEST_SKIP expands to a return statement; wrapping it in an inner void lambda marks the test
    // skipped without returning from this bool function.
    auto skip = [&](const std::string& reason) { [&] { GTEST_SKIP() << reason; }(); };

    TempDir scratch;
    std::error_code error;
    // /proc/self/exe is this test program; it is copied into the scratch folder, where nobody can
    // run it.
    const std::string self = std::filesystem::read_symlink("/proc/self/exe", error).string();
    const std::string program = error ? std::string() : copyForEveryone(self, scratch.path());
    // Its own temporary folder, where that user may write.
    const std::string temp = scratch.file("tmp");
    const passwd* nobody = ::getpwnam("nobody");
    // The temporary folder is made with mode 0700 and given to nobody, so that user can write
    // there and other users cannot.
    if (program.empty() || nobody == nullptr || ::mkdir(temp.c_str(), 0700) != 0 ||
        ::chown(temp.c_str(), nobody->pw_uid, nobody->pw_gid) != 0) {
        skip("cannot prepare a run as the user nobody");
        return false;
    }
    std::vector<std::string> words = asNobody(program, why);
    if (words.empty()) {
        skip(why);
        return false;
    }
    words.push_back("--gtest_filter=" + name);
    std::vector<std::string> environment{"TMPDIR=" + temp};
    // The rest of this process's environment is passed on, except TMPDIR, already replaced, and
    // GTEST_ variables, which could change the filter or the output checked below.
    for (char** variable = environ; *variable != nullptr; ++variable) {
        std::string text = *variable;
        if (text.starts_with("TMPDIR=") || text.starts_with("GTEST_")) continue;
        // A sanitizer's suppressions file, copied where that user can read it.
        const std::size_t at = text.find("suppressions=");
        if (text.find("_OPTIONS=") != std::string::npos && at != std::string::npos) {
            const std::size_t from = at + std::string_view("suppressions=").size();
            const std::size_t end = std::min(text.find(':', from), text.size());
            const std::string copy =
                scratch.file("suppressions-" + std::to_string(environment.size()));
            std::filesystem::copy_file(text.substr(from, end - from), copy, error);
            if (!error && ::chmod(copy.c_str(), 0644) == 0) text.replace(from, end - from, copy);
        }
        environment.push_back(std::move(text));
    }
    const std::optional<ToolOutcome> run =
        spawn(std::move(words), scratch.path(), why, environment);
    if (!run) {
        skip(why);
        return false;
    }
    const std::string shown = run->out + run->err;
    if (run->status == 126 || run->status == 127) {
        // The program could not be started as that user (a folder on its
        // way closed to others).
        skip("the user nobody cannot run " + program + ": " + shown);
    } else if (run->status == 0 && shown.find("[  SKIPPED ] " + name) != std::string::npos) {
        skip("skipped as the user nobody: " + shown);
    } else if (run->status != 0 || shown.find("[  PASSED  ] 1 test.") == std::string::npos) {
        ADD_FAILURE() << "as the user nobody, status " << run->status << ":\n" << shown;
    }
    // False in every branch: as root the body does not run in this process, and the child's
    // outcome has already been reported.
    return false;
}

}  // namespace vlmk::test
