#include "platform/document_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "platform/failure.h"

namespace vlmk {

DocumentFile::DocumentFile(const std::string& path) {
    // O_NONBLOCK: opening a FIFO or a device must not wait for a writer or a
    // line; such paths are refused right after.
    fd_ = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd_ < 0) throw systemFailure(errno);
    struct stat info;
    int error = fstat(fd_, &info) != 0 ? errno : 0;
    if (error == 0 && S_ISDIR(info.st_mode)) error = EISDIR;
    if (error != 0 || !S_ISREG(info.st_mode)) {
        close(fd_);
        fd_ = -1;
        if (error != 0) throw systemFailure(error);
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

}  // namespace vlmk
