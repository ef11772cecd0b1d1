#include "platform/document_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "platform/failure.h"

namespace vlmk {

char* DocumentBuffer::resize(std::size_t size) {
    if (size > capacity_) {
        data_.reset();
        data_ = std::make_unique_for_overwrite<char[]>(size);
        capacity_ = size;
    }
    size_ = size;
    return data_.get();
}

void DocumentBuffer::release() {
    data_.reset();
    size_ = capacity_ = 0;
}

DocumentFile::DocumentFile(const std::string& path) {
    struct stat info;
    // Looked at before the open: opening a FIFO or a device could block or
    // act on the device.
    if (stat(path.c_str(), &info) != 0) throw systemFailure(errno);
    if (S_ISDIR(info.st_mode)) throw systemFailure(EISDIR);
    if (!S_ISREG(info.st_mode)) throw Failure("Not a regular file");
    fd_ = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd_ < 0) throw systemFailure(errno);
    if (fstat(fd_, &info) != 0 || !S_ISREG(info.st_mode)) {
        close(fd_);
        fd_ = -1;
        throw Failure("Not a regular file");
    }
    length_ = info.st_size;
}

DocumentFile::~DocumentFile() {
    if (fd_ >= 0) close(fd_);
}

void DocumentFile::readAll(DocumentBuffer& buffer, const std::function<void()>& tick) {
    constexpr std::size_t kBlock = 8u << 20;
    const auto length = static_cast<std::size_t>(length_);
    char* data = buffer.resize(length);
    std::size_t done = 0;
    while (done < length) {
        ssize_t got = pread(fd_, data + done, std::min(kBlock, length - done),
                            static_cast<off_t>(done));
        if (got < 0) {
            if (errno == EINTR) continue;
            throw systemFailure(errno);
        }
        if (got == 0) break;
        done += static_cast<std::size_t>(got);
        if (tick) tick();
    }
    buffer.resize(done);
}

std::int64_t RegularFileSize(const std::string& path) {
    struct stat info;
    if (stat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) return -1;
    return info.st_size;
}

}  // namespace vlmk
