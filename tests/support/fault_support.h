// Real file-system faults for tests: a full disk in a mount namespace of
// its own, and runs of the command-line tool and of test code without
// privileges.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace vlmk::test {

// Runs `body` in a child process that has a mount namespace of its own, with
// a tmpfs of `kilobytes` mounted on `folder` (an existing folder) and filled
// up to the last byte (a file named ".filler") after `prepare` ran in it,
// so every write that needs a new block fails with ENOSPC. The mount is seen
// by the child only, and goes with it. `body` returns what the test
// compares; it starts no thread (a fork of a process with threads cannot),
// but may start programs. Returns nullopt, with the reason in `why`, when the
// machine does not allow it (not root, no namespaces).
std::optional<std::string> InFullTmpfs(const std::string& folder, int kilobytes,
                                       const std::function<void()>& prepare,
                                       const std::function<std::string()>& body, std::string& why);

struct ToolOutcome {
    int status = -1;  // the exit status, -1 when it did not exit
    int signal = 0;   // the signal that ended it, 0 when it exited
    std::string out;
    std::string err;
};

// Runs vellumark-cli under the window's rules with `arguments`, its output
// and errors kept in files of `scratch` meanwhile. A program that cannot start gives status -1 and
// the reason as its errors.
ToolOutcome RunTool(const std::vector<std::string>& arguments, const std::string& scratch);

// Runs vellumark-cli with `arguments` as an unprivileged user: as root
// through setpriv or runuser as "nobody" (a copy of the program in
// `scratch`, which is opened to everyone, so the user can run it; skipped
// when that user cannot reach files there), and as
// the current user otherwise. nullopt, with the reason in `why`, when
// neither works.
std::optional<ToolOutcome> RunToolUnprivileged(const std::vector<std::string>& arguments,
                                               const std::string& scratch, std::string& why);

// vellumark-cli started as RunToolUnprivileged starts it, not yet waited for.
struct RunningTool {
    int pid = -1;
    std::string scratch;
};

// Starts vellumark-cli as RunToolUnprivileged runs it, with $TEMP set to
// `temp`, and returns at once; FinishTool waits for its end. nullopt, with
// the reason in `why`, when it cannot be run so.
std::optional<RunningTool> StartToolUnprivileged(const std::vector<std::string>& arguments,
                                                 const std::string& scratch,
                                                 const std::string& temp, std::string& why);
ToolOutcome FinishTool(const RunningTool& tool);

// True when the current user cannot read a file it has no permission for
// (false for root).
bool PermissionsApply();

// Runs `body` in a child process as an unprivileged user, so permissions
// hold for it: as root, as the user "nobody" (no supplementary groups),
// after each path of `handedOver` (files and folders the test made) was
// given to that user; as the current user otherwise. `body` returns what
// the test compares; it starts no thread. Returns nullopt, with the reason
// in `why`, when there is no such user, the privileges cannot be dropped,
// or the user cannot reach a handed-over path (a closed folder above it).
std::optional<std::string> AsUnprivilegedUser(const std::vector<std::string>& handedOver,
                                              const std::function<std::string()>& body,
                                              std::string& why);

// For a test of what permissions refuse, which root would never meet:
//
//     if (!test::RunsUnprivilegedHere()) return;
//
// True when the test's body is to run in this process: permissions apply to
// it (it is not root; this is also the case of the run below). As root it
// runs the test now under way again, alone, as the user "nobody" (through
// setpriv or runuser) in a copy of this test program, takes that run's
// outcome as this test's (a failure carries its output, a skip its reason;
// a machine where no such run can be made skips the test), and returns
// false.
bool RunsUnprivilegedHere();

}  // namespace vlmk::test
