// Capture of a console program's output (module CmdOutput), and the pieces of
// the start-up connectivity check that runs `ping` through it.
//
// Runs on the calling thread and blocks it for the life of the child, except
// for the `yield` hook, called before every read.
#pragma once

#include <functional>
#include <string>
#include <vector>

namespace vlmk {

// The result of `GetCommandOutput` when the program cannot be started.
inline constexpr const char* kCommandStartFailure =
    "Failed to create process, check the path of the command line.";

// Runs `program`, found along PATH (or taken as a path when it holds a "/"),
// with `arguments` passed as they are: no shell, no splitting, no quoting.
// Standard input is /dev/null; standard output and/or standard error, as the
// flags ask, go to one pipe (both to the same one, interleaved as written).
// The environment and current folder are this process's.
//
// Reads the pipe in chunks of at most 1024 bytes, calling `yield` (when set)
// once before each read, until every writer has closed it, then waits for
// the child, so none is left behind. The child is never killed: one that
// keeps the pipe open keeps the call reading. If `yield` throws, the pipe is
// closed and the child waited for before the exception goes on.
//
// Returns the bytes written, unchanged; `kCommandStartFailure` when the
// program cannot be started (not found, not executable); "" when the pipe
// cannot be created. Throws vlmk::Failure("Invalid procedure call or
// argument"), starting nothing, when both flags are false.
std::string GetCommandOutput(const std::string& program, const std::vector<std::string>& arguments,
                             bool standardOutput, bool standardError,
                             const std::function<void()>& yield = {});

// Arguments of `ping` for one echo request to `host`, waiting at most 3
// seconds for the reply: {"-c", "1", "-W", "3", "--", host}.
std::vector<std::string> PingArguments(const std::string& host);

// False for a host name `ping` must not be given: empty, beginning with "-",
// or holding a blank or a control character.
bool IsValidPingHost(const std::string& host);

// True when `ping`'s output holds a reply line: it contains "bytes from" or
// "bytes=", letter case ignored.
bool OutputShowsReply(const std::string& output);

}  // namespace vlmk
