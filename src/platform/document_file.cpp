#include "platform/document_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "platform/failure.h"

namespace vlmk {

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

std::size_t DocumentFile::readAt(char* destination, std::size_t size, std::int64_t offset) {
    for (;;) {
        ssize_t got = pread(fd_, destination, size, static_cast<off_t>(offset));
        if (got >= 0) return static_cast<std::size_t>(got);
        if (errno != EINTR) throw systemFailure(errno);
    }
}

std::int64_t RegularFileSize(const std::string& path) {
    struct stat info;
    if (stat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) return -1;
    return info.st_size;
}

}  // namespace vlmk
