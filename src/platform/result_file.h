// The writer of result files (the results text file and the comma-delimited
// file), shared by the window's saves and the command-line tool.
//
// A result file is written so that the named file is either replaced whole
// or left exactly as it was:
//
//     ResultFile file(path);          // throws ResultFileFailure{Open}
//     for (...) file.put(row);        // throws ResultFileFailure{Write}
//     file.complete();                // throws {Write} or {Complete}
//
// What is written, and where:
// - Symbolic links are followed (relative and chained) to the file they
//   name, which is the one written; the links stay. A dangling link creates
//   the file it names. In a shared folder (sticky and writable by all, such
//   as /tmp) a link, FIFO or file that belongs to neither the user nor the
//   folder's owner is refused (EACCES), as the kernel refuses it.
// - An existing target is first opened for writing without truncating it and
//   without waiting (a FIFO with no reader fails at once). When that fails
//   nothing is changed and the open step fails.
// - The target is written in place when it is not a regular file (FIFO,
//   terminal, device), when it is reached through one of this or another
//   process's descriptors (/dev/stdout, /dev/fd/N, /proc/PID/fd/N: this
//   process's own descriptor is used as the shell set it up, appending
//   included; another process's descriptor is opened again for appending,
//   so a file behind it is added to, never truncated), or when it has more
//   than one hard link (the other names keep seeing the same file). A regular file written in place is truncated at
//   the open; a write that fails later leaves what was written.
// - Otherwise the content goes to a temporary file beside the target, which
//   is flushed to disk, given the old file's permission bits (0777 part) and,
//   where the user may, its owner and group (a new file: 0666 less the
//   umask), and renamed over the target by `complete`. When the temporary file
//   cannot be created for lack of permission (a writable file in a folder the
//   user cannot write), the existing file is written in place instead; any
//   other failure to create it fails the open step.
// - Any failure, and an object destroyed before `complete`, removes the
//   temporary file. The temporary file is recorded with the program's
//   temporary files (platform/tempfile.h) while it exists, so a process that
//   ends early removes it too.
//
// Writes go out in blocks of `ResultFileHooks::blockSize` bytes. A write to a
// pipe whose reader has gone fails with EPIPE without raising SIGPIPE. Targets
// other than this process's own descriptors stay non-blocking: a write to a
// pipe or device that takes no more waits for it, and while it waits calls
// `ResultFileHooks::whileBlocked` every few milliseconds (the window turns
// its event loop there, so a reader that stops reading freezes nothing);
// without that hook it waits without limit.
//
// Not thread-safe: one object is used by one thread.
#pragma once

#include <sys/stat.h>
#include <sys/types.h>

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

#include "platform/failure.h"

namespace vlmk {

// The part of writing a result file that failed.
enum class ResultFileStage {
    Open,      // the target could not be opened or the temporary file created
    Write,     // writing the content failed (disk full, device gone, reader gone)
    Complete,  // flushing to disk, closing or renaming failed
};

// `what()` is the system's text for the error (strerror).
class ResultFileFailure : public Failure {
public:
    ResultFileFailure(ResultFileStage stage, int errorNumber);
    ResultFileStage stage() const { return stage_; }
    int errorNumber() const { return errorNumber_; }

private:
    ResultFileStage stage_;
    int errorNumber_;
};

// Replaceable system calls, for tests that make the temporary file, a write
// or the flush to disk fail. Each one left empty is the system call itself;
// each returns what the system call returns and sets errno the same way.
struct ResultFileHooks {
    // open(2) of the temporary file (flags include O_CREAT | O_EXCL).
    std::function<int(const char* path, int flags, mode_t mode)> createTemporary;
    std::function<ssize_t(int fd, const char* data, std::size_t size)> write;
    std::function<int(int fd)> sync;
    // Called again and again while a write waits for a full pipe or device
    // to take more bytes; may throw, which leaves `put`, `flush` or
    // `complete` with that exception. Empty: the write waits without limit.
    std::function<void()> whileBlocked;
    std::size_t blockSize = std::size_t{1} << 20;
};

class ResultFile {
public:
    enum class Method {
        Replace,  // a temporary file renamed over the target by `complete`
        InPlace,  // the target itself
    };

    // Opens `path` as described above. Throws ResultFileFailure{Open}.
    explicit ResultFile(const std::string& path, ResultFileHooks hooks = {});
    // Without `complete`: the temporary file is removed and the target stays
    // as it was (a target written in place keeps what was written).
    ~ResultFile();
    ResultFile(const ResultFile&) = delete;
    ResultFile& operator=(const ResultFile&) = delete;

    // Appends bytes, writing out each full block. Throws
    // ResultFileFailure{Write}; after any failure every call throws it again.
    void put(std::string_view bytes);
    // Writes out what is buffered. Throws ResultFileFailure{Write}.
    void flush();
    // Writes out the rest and puts the file in place: a temporary file is
    // flushed to disk, closed and renamed over the target; a regular file
    // written in place is flushed to disk and closed. Throws
    // ResultFileFailure{Write} for the last writes and {Complete} for the
    // rest. Call once.
    void complete();

    Method method() const { return method_; }
    // The file written: the path with its links resolved (or the descriptor
    // path it was reached through).
    const std::string& target() const { return target_; }

private:
    void openTarget(const std::string& path);
    void createTemporary(const struct ::stat* old);
    void writeOut(std::string_view bytes);
    [[noreturn]] void fail(ResultFileStage stage, int errorNumber);
    void abandon();

    ResultFileHooks hooks_;
    std::string target_;
    std::string temporary_;  // empty unless Method::Replace
    Method method_ = Method::Replace;
    int fd_ = -1;
    bool regular_ = false;  // the descriptor is a regular file
    bool done_ = false;
    int failedStage_ = -1;  // the ResultFileStage of the first failure, -1 none
    int failedError_ = 0;
    off_t written_ = 0;  // bytes written to the temporary file
    std::string buffer_;
};

}  // namespace vlmk
