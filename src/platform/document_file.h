// Reading a document's bytes whole, without ever blocking on a path that is
// not a regular file.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

namespace vlmk {

// A document's bytes. Not zero-filled before a read: every byte is written.
class DocumentBuffer {
public:
    std::string_view view() const { return {data_.get(), size_}; }
    // Makes room for `size` bytes; keeps the old block when it is big enough.
    char* resize(std::size_t size);
    // Frees the block.
    void release();

private:
    std::unique_ptr<char[]> data_;
    std::size_t size_ = 0;
    std::size_t capacity_ = 0;
};

// One document file, open for reading from construction to destruction.
class DocumentFile {
public:
    // Opens `path`. Throws vlmk::Failure with the system's text when it cannot
    // be opened, and for a folder, FIFO, socket or device, which are never
    // opened for reading (so they never block). Never creates the file.
    explicit DocumentFile(const std::string& path);
    ~DocumentFile();
    DocumentFile(const DocumentFile&) = delete;
    DocumentFile& operator=(const DocumentFile&) = delete;

    // The file's length in bytes as opened.
    std::int64_t length() const { return length_; }

    // Reads the whole file into `buffer` (its length as opened; a file that
    // shrank meanwhile gives a shorter document). `tick` runs between blocks
    // of a few megabytes. Throws vlmk::Failure when a read fails.
    void readAll(DocumentBuffer& buffer, const std::function<void()>& tick = {});

private:
    int fd_ = -1;
    std::int64_t length_ = 0;
};

// The size of a regular file, or -1 when `path` is not one.
std::int64_t RegularFileSize(const std::string& path);

}  // namespace vlmk
