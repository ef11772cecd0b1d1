// Opening and reading a document file without ever blocking on a path that
// is not a regular file.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace vlmk {

// One document file, open for reading from construction to destruction.
class DocumentFile {
public:
    // Opens `path`. Throws vlmk::Failure with the system's text when it cannot
    // be opened, and for a folder, FIFO or device, which are refused as soon
    // as they are open (the open itself never waits). Never creates the file.
    explicit DocumentFile(const std::string& path);
    ~DocumentFile();
    DocumentFile(const DocumentFile&) = delete;
    DocumentFile& operator=(const DocumentFile&) = delete;

    // The file's length in bytes as opened.
    std::int64_t length() const { return length_; }

    // Reads up to `size` bytes at `offset`; returns how many were read, 0 at
    // the end of the file. Throws vlmk::Failure when the read fails.
    std::size_t readAt(char* destination, std::size_t size, std::int64_t offset);

private:
    int fd_ = -1;
    std::int64_t length_ = 0;
};

}  // namespace vlmk
