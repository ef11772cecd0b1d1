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
// - Every symbolic link on the way is followed (relative and chained, in the
//   folders of the path as in its last name) to the file it leads to, which
//   is the one written; the links stay. A dangling link creates the file it
//   names. In a shared folder (sticky and writable by all, such as /tmp) a
//   link met anywhere on the way, or a FIFO or file as the last name, that
//   belongs to neither the user nor the folder's owner is refused (EACCES),
//   as the kernel refuses it where it guards such folders: another user's
//   link cannot lead a save onto a file of ours. The folders are held open
//   once resolved, so a name swapped later changes nothing.
// - An existing target is first opened for writing without truncating it and
//   without waiting (a FIFO with no reader fails at once). When that fails
//   nothing is changed and the open step fails.
// - Streamed (Method::Stream) as the rows come: a target that is not a
//   regular file (FIFO, terminal, device), and one reached through one of
//   this or another process's descriptors (/dev/stdout, /dev/fd/N,
//   /proc/PID/fd/N: this process's own descriptor is used as the shell set
//   it up, appending included; another process's descriptor is opened again
//   for appending, so a file behind it is added to, never truncated).
// - Replaced (Method::Replace), the usual way: the content goes to a
//   temporary file beside the target, which is flushed to disk, given the
//   old file's owner and group, its permission bits (0777 part), its access
//   ACL (none where it had none, whatever the folder's default ACL) and its
//   user.* extended attributes (a new file: 0666 less the umask), and renamed
//   over the target by `complete`. Any other failure to create the
//   temporary file than a refusal (EACCES, EPERM) fails the open step.
// - Written in place (Method::InPlace): a regular file that cannot be
//   replaced without a loss: one with more than one hard link (the other
//   names keep seeing the same file), a writable file in a folder where no
//   temporary file may be made, and a file whose owner, group, ACL or
//   extended attributes the replacement could not keep. The old content
//   stays whole until `complete`: the content is spooled to a file beside
//   the target (in TempFolder() when the target's folder refuses it), and
//   `complete` copies it in: the final size is reserved first (where the
//   file system cannot reserve, the old content is written over and the
//   length set last), the terminating signals wait for the copy (an
//   EndingHold, and the signals blocked in the copying thread), and the
//   file is flushed to disk. A copy that fails, at the reservation (the
//   old content then whole) or part-way, keeps the spool file, which the
//   failure names (`ResultFileFailure::keptIn`), so the rows are never
//   lost. A target that is also one of the documents read
//   needs nothing more: it is read as it was, and replaced at the end.
// - Any other failure before the target is touched, and an object destroyed
//   before `complete`, removes the temporary or spool file and leaves the target
//   as it was (a streamed target keeps what was written). Those files are
//   recorded with the program's temporary files (platform/tempfile.h) while
//   they exist, so a process that ends early removes them too.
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
    ResultFileFailure(ResultFileStage stage, int errorNumber, std::string keptIn = {});
    ResultFileStage stage() const { return stage_; }
    int errorNumber() const { return errorNumber_; }
    // The file that holds the whole content when the copy into a target
    // written in place failed (part-way, the target is then damaged; at the
    // reservation, it is as it was); empty otherwise. It is the user's to take: nothing removes it.
    const std::string& keptIn() const { return keptIn_; }

private:
    ResultFileStage stage_;
    int errorNumber_;
    std::string keptIn_;
};

// True when `a` and `b` lead to one regular file, existing or to be made by
// a save: the same device and inode, or the same name in one folder, with
// the links followed as a ResultFile follows them. False when either cannot
// be resolved (its own open then says why), and for FIFOs and devices.
bool SameRegularResultFile(const std::string& a, const std::string& b);

// Replaceable system calls, for tests that make the temporary file, a write
// or the flush to disk fail. Each one left empty is the system call itself;
// each returns what the system call returns and sets errno the same way.
struct ResultFileHooks {
    // open(2) of the temporary or spool file beside the target (flags include
    // O_CREAT | O_EXCL); a spool file in TempFolder() is not made through it.
    std::function<int(const char* path, int flags, mode_t mode)> createTemporary;
    // write(2), of the content to the temporary, spool or streamed target,
    // and of the spool's copy into a target written in place.
    std::function<ssize_t(int fd, const char* data, std::size_t size)> write;
    // fsync(2), of every regular file written (spool, then target).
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
        InPlace,  // a spool file copied into the target by `complete`
        Stream,   // the target itself, as the content comes
    };

    // Opens `path` as described above. Throws ResultFileFailure{Open}.
    explicit ResultFile(const std::string& path, ResultFileHooks hooks = {});
    // Without `complete`: the temporary or spool file is removed and the
    // target stays as it was (a streamed target keeps what was written).
    ~ResultFile();
    ResultFile(const ResultFile&) = delete;
    ResultFile& operator=(const ResultFile&) = delete;

    // Appends bytes, writing out each full block. Throws
    // ResultFileFailure{Write}; after any failure every call throws it again.
    void put(std::string_view bytes);
    // The same for two pieces, one after the other (a row and its end).
    void put(std::string_view bytes, std::string_view more);
    // Writes out what is buffered. Throws ResultFileFailure{Write}.
    void flush();
    // Writes out the rest and puts the file in place: a temporary file is
    // flushed to disk, closed and renamed over the target; a spool file is
    // flushed to disk, copied into the target, which is flushed to disk, and
    // removed; a streamed regular file is flushed to disk. Throws
    // ResultFileFailure{Write} for the last writes and {Complete} for the
    // rest. Call once.
    void complete();

    Method method() const { return method_; }
    // The file written: the path with its links resolved (or the descriptor
    // path it was reached through).
    const std::string& target() const { return target_; }

private:
    void openTarget(const std::string& path);
    int createBeside(int flags, mode_t mode);
    bool carryOver(int old, const struct ::stat& oldStat);
    void spool();
    void writeOut(std::string_view bytes);
    void copyIntoTarget();
    [[noreturn]] void fail(ResultFileStage stage, int errorNumber);
    [[noreturn]] void failKeepingSpool(int errorNumber);
    void removeTemporary();
    void abandon();

    ResultFileHooks hooks_;
    std::string target_;
    int folder_ = -1;   // the target's folder (O_PATH)
    std::string name_;  // the target's name in folder_
    // The temporary file (Replace) or spool file (InPlace): its folder
    // (folder_ or one of its own), name there and path; empty name: none.
    int temporaryFolder_ = -1;
    std::string temporaryName_;
    std::string temporary_;
    Method method_ = Method::Replace;
    int fd_ = -1;           // where put and flush write
    int targetFd_ = -1;     // InPlace: the target, open from the open step on
    bool regular_ = false;  // fd_ is a regular file
    bool done_ = false;
    int failedStage_ = -1;  // the ResultFileStage of the first failure, -1 none
    int failedError_ = 0;
    std::string keptIn_;  // the spool file kept by a failed copy
    off_t written_ = 0;   // bytes written to the temporary or spool file
    std::string buffer_;
};

}  // namespace vlmk
