/*
 * Buffers rows and writes them to a descriptor in blocks; ResultFile makes a temporary file beside
 * its target with mkostemp, tracks it for signal clean-up, and only finish renames it into place.
 * Destroying an unfinished ResultFile closes and removes the temporary file.
 */
#include "cli/result_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "platform/failure.h"
#include "platform/tempfile.h"

namespace vlmk {

void writeAll(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        ssize_t n = ::write(fd, bytes.data(), bytes.size());
        if (n < 0) {
            if (errno == EINTR) continue;
            throw OutputError{errno};
        }
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
}

Output::Output(int fd) : fd_(fd) { buffer_.reserve(kBlock + 4096); }

void Output::flush() {
    writeAll(fd_, buffer_);
    buffer_.clear();
}

ResultFile::ResultFile(const std::string& path) : Output(-1), path_(path) {
    std::size_t slash = path.rfind('/');
    // The folder with its final "/".
    temp_ = slash == std::string::npos ? std::string("./") : path.substr(0, slash + 1);
    temp_ += ".vellumark-XXXXXX";
    fd_ = mkostemp(temp_.data(), O_CLOEXEC);
    if (fd_ < 0) throw Failure(path + ": " + std::strerror(errno));
    TrackTempFile(temp_);
    // Permissions as a newly created file would get them.
    mode_t mask = umask(0);
    umask(mask);
    fchmod(fd_, 0666 & ~mask);
}

ResultFile::~ResultFile() {
    if (fd_ >= 0) {
        ::close(fd_);
        ::unlink(temp_.c_str());
        ForgetTempFile(temp_);
    }
}

void ResultFile::finish() {
    flush();
    int fd = fd_;
    // Cleared first, so the destructor neither closes nor unlinks the file again, whatever happens
    // next.
    fd_ = -1;
    if (::close(fd) != 0 || ::rename(temp_.c_str(), path_.c_str()) != 0) {
        int error = errno;
        ::unlink(temp_.c_str());
        ForgetTempFile(temp_);
        throw OutputError{error};
    }
    ForgetTempFile(temp_);
}

}  // namespace vlmk
