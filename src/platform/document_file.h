// Opening and reading a document file without ever blocking on a path that
// is not a regular file.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace vlmk {

// One document file, open for reading from construction to destruction.
//
// A document is read from its start to its end: the size the system reports
// is never trusted to say how much there is (files under /proc report 0).
// Opening does not examine the file, so a small document costs an open, a
// read or two and a close; `examine` tells what kind of file it is when the
// reader needs to know. On a file system that holds its files whole (ext4,
// xfs, btrfs, tmpfs, ...), a read that returns less than it asked for is the
// last one: the next returns 0 without asking the system again. The folder
// held open for a run of documents tells the file system.
class DocumentFile {
public:
    // Opens `path`. Throws vlmk::Failure with the system's text when it cannot
    // be opened. Never creates the file, and never waits (a FIFO without a
    // writer or a device opens at once).
    explicit DocumentFile(const std::string& path);
    ~DocumentFile();
    DocumentFile(const DocumentFile&) = delete;
    DocumentFile& operator=(const DocumentFile&) = delete;

    // Throws vlmk::Failure unless the open file is a regular file: "Is a
    // directory" for a folder, "Not a regular file" for a FIFO, device or
    // socket, the system's text when it cannot be examined. Returns the size
    // the system reports for it.
    std::int64_t examine();

    // Reads up to `size` bytes from where the last read ended; returns how
    // many were read, 0 at the end of the file. Throws vlmk::Failure when the
    // read fails.
    std::size_t read(char* destination, std::size_t size);
    // Reads up to `size` bytes from `offset` on, whatever read() has read:
    // threads may read different parts of one file at once. Returns how
    // many were read, 0 past the end. Throws vlmk::Failure when the read
    // fails.
    std::size_t readAt(char* destination, std::size_t size, std::int64_t offset);

private:
    int fd_ = -1;
    bool endsShort_ = false;  // a short read is the file's end
    bool atEnd_ = false;
};

// Documents are opened relative to their folder when many in a row come from
// one: the calling thread holds that folder open meanwhile. Closes it; call
// when the thread's reads of a run are over (a thread's end closes it too).
void ForgetDocumentFolder();

}  // namespace vlmk
