#include "platform/document_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "platform/failure.h"

namespace vlmk {

DocumentFile::DocumentFile(const std::string& path) {
    // O_NONBLOCK: opening a FIFO or a device must not wait for a writer or a
    // line; the reader refuses such files through examine().
    fd_ = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd_ < 0) throw systemFailure(errno);
}

DocumentFile::~DocumentFile() {
    if (fd_ >= 0) close(fd_);
}

std::int64_t DocumentFile::examine() {
    struct stat info;
    if (fstat(fd_, &info) != 0) throw systemFailure(errno);
    if (S_ISDIR(info.st_mode)) throw systemFailure(EISDIR);
    if (!S_ISREG(info.st_mode)) throw Failure("Not a regular file");
    return info.st_size;
}

std::size_t DocumentFile::read(char* destination, std::size_t size) {
    for (;;) {
        ssize_t got = ::read(fd_, destination, size);
        if (got >= 0) return static_cast<std::size_t>(got);
        if (errno != EINTR) throw systemFailure(errno);
    }
}

}  // namespace vlmk
