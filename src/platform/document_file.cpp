#include "platform/document_file.h"

#include <fcntl.h>
#include <linux/magic.h>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <unistd.h>

#include <cerrno>
#include <string_view>

#include "platform/failure.h"

namespace vlmk {
namespace {

// O_NONBLOCK: opening a FIFO or a device must not wait for a writer or a
// line; the reader refuses such files through examine().
constexpr int kOpenFlags = O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC;

// Documents in a row from one folder before the folder is held open.
constexpr int kHeldAfter = 2;

// The folder of the documents this thread opened last. Once a few in a row
// came from it, it is held open (O_PATH: no read permission needed, nothing
// read) and the next ones are opened relative to it: the system then looks
// up one name rather than every folder of the path.
struct RecentFolder {
    std::string path;   // with its final "/"
    int documents = 0;  // in a row from it
    int fd = -1;
    bool endsShort = false;  // its files read short only at their end

    ~RecentFolder() { forget(); }
    void forget() {
        if (fd >= 0) ::close(fd);
        fd = -1;
        path.clear();
        documents = 0;
        endsShort = false;
    }
};

thread_local RecentFolder recent;

// File systems whose files are held whole (on a disk or in memory): a read
// of a regular file returns less than asked only at its end. Those that make
// up their files as they are read (/proc, /sys, FUSE, network shares) may
// read short anywhere, and are read until a read returns nothing.
bool EndsShort(int folder) {
    struct statfs about;
    if (::fstatfs(folder, &about) != 0) return false;
    switch (static_cast<unsigned long>(about.f_type)) {
        case EXT4_SUPER_MAGIC:  // and ext2, ext3
        case XFS_SUPER_MAGIC:
        case BTRFS_SUPER_MAGIC:
        case TMPFS_MAGIC:
        case RAMFS_MAGIC:
        case F2FS_SUPER_MAGIC:
        case OVERLAYFS_SUPER_MAGIC:
            return true;
        default:
            return false;
    }
}

// Opens `path`; `endsShort` tells whether a short read of it is its end.
int openDocument(const std::string& path, bool& endsShort) {
    endsShort = false;
    const std::size_t slash = path.rfind('/');
    if (!path.starts_with('/') || slash + 1 >= path.size()) return ::open(path.c_str(), kOpenFlags);
    const std::string_view folder(path.data(), slash + 1);
    if (folder != recent.path) {
        recent.forget();
        recent.path.assign(folder);
    }
    // Tried once for a run of documents: a folder that cannot be held is not
    // asked for again.
    if (++recent.documents == kHeldAfter + 1) {
        recent.fd = ::open(recent.path.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
        if (recent.fd >= 0) recent.endsShort = EndsShort(recent.fd);
    }
    if (recent.fd < 0) return ::open(path.c_str(), kOpenFlags);
    const int fd = ::openat(recent.fd, path.c_str() + slash + 1, kOpenFlags);
    if (fd >= 0) endsShort = recent.endsShort;
    if (fd >= 0 || (errno != EMFILE && errno != ENFILE)) return fd;
    // The descriptor the folder holds is never the one a document lacks.
    ::close(recent.fd);
    recent.fd = -1;
    return ::open(path.c_str(), kOpenFlags);
}

}  // namespace

void ForgetDocumentFolder() { recent.forget(); }

DocumentFile::DocumentFile(const std::string& path) {
    fd_ = openDocument(path, endsShort_);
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
    if (atEnd_) return 0;
    for (;;) {
        ssize_t got = ::read(fd_, destination, size);
        if (got >= 0) {
            atEnd_ = endsShort_ && got > 0 && static_cast<std::size_t>(got) < size;
            return static_cast<std::size_t>(got);
        }
        if (errno != EINTR) throw systemFailure(errno);
    }
}

std::size_t DocumentFile::readAt(char* destination, std::size_t size, std::int64_t offset) {
    for (;;) {
        ssize_t got = ::pread(fd_, destination, size, static_cast<off_t>(offset));
        if (got >= 0) return static_cast<std::size_t>(got);
        if (errno != EINTR) throw systemFailure(errno);
    }
}

}  // namespace vlmk
