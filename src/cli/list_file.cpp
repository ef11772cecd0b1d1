#include "cli/list_file.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "platform/failure.h"

namespace vlmk {
namespace {

constexpr std::size_t kBlockBytes = 65536;
// The first read of a list is small, so that its first entries start the
// run at once; each next read is four times larger, up to kBlockBytes.
constexpr std::size_t kFirstReadBytes = 2048;

// Whether something (data, the end, an error) can be read from `fd` within
// `timeout` milliseconds (-1: however long it takes).
bool readable(int fd, int timeout) {
    pollfd ready{fd, POLLIN, 0};
    for (;;) {
        const int n = ::poll(&ready, 1, timeout);
        if (n >= 0) return n > 0;
        if (errno != EINTR) throw systemFailure(errno);
    }
}

}  // namespace

ListFile::ListFile(const std::string& name, int input) : name_(name), readBytes_(kFirstReadBytes) {
    reader_ = std::make_unique<AddressListReader>(
        [this](std::string&& entry) {
            if (!entry.empty()) (*sink_)(std::move(entry));
        },
        kMaxListEntryBytes, /*refuseNul=*/true);
    if (name == "-") {
        fd_ = input;
        return;
    }
    struct stat info;
    if (::stat(name.c_str(), &info) != 0) throw Failure(name + ": " + systemFailure(errno).what());
    if (!S_ISFIFO(info.st_mode)) {
        open();
    } else if (::faccessat(AT_FDCWD, name.c_str(), R_OK, AT_EACCESS) != 0) {
        // Opened at its turn, as its writer may come later; a FIFO this user
        // may not read is said now, before anything is read.
        throw Failure(name + ": " + systemFailure(errno).what());
    }
}

ListFile::~ListFile() {
    if (owned_) ::close(fd_);
}

void ListFile::open() {
    // A blocking open: a FIFO's writer may come later.
    const int fd = ::open(name_.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) throw Failure(name_ + ": " + systemFailure(errno).what());
    fd_ = fd;
    owned_ = true;
    struct stat info;
    if (::fstat(fd_, &info) != 0) throw Failure(name_ + ": " + systemFailure(errno).what());
    if (S_ISDIR(info.st_mode)) throw Failure(name_ + ": " + systemFailure(EISDIR).what());
}

ListFile::Read ListFile::read(bool wait, const EntrySink& sink) {
    if (!reader_) return Read::Ended;
    if (fd_ < 0) {
        if (!wait) return Read::Nothing;
        open();
    }
    sink_ = &sink;
    try {
        if (!wait && !readable(fd_, 0)) return Read::Nothing;
        if (block_.empty()) block_.resize(kBlockBytes);
        ssize_t n;
        for (;;) {
            n = ::read(fd_, block_.data(), std::min(readBytes_, block_.size()));
            if (n >= 0) break;
            if (errno == EINTR) continue;
            // A descriptor left non-blocking by whoever shares it is waited
            // on rather than changed.
            if (errno != EAGAIN && errno != EWOULDBLOCK) throw systemFailure(errno);
            if (!wait) return Read::Nothing;
            readable(fd_, -1);
        }
        if (n == 0) {
            reader_->finish();
            reader_.reset();
            std::vector<char>().swap(block_);
            if (owned_) ::close(fd_);
            owned_ = false;
            return Read::Ended;
        }
        readBytes_ = std::min(kBlockBytes, 4 * readBytes_);
        reader_->feed(std::string_view(block_.data(), static_cast<std::size_t>(n)));
    } catch (const ListEntryTooLong& error) {
        throw Failure(name_ + ", line " + std::to_string(error.line()) +
                      ": an entry longer than 1 MiB");
    } catch (const ListLineRefused& error) {
        throw Failure(name_ + ", line " + std::to_string(error.line()) + ": " + error.what());
    } catch (const Failure& failure) {
        throw Failure(name_ + ": " + failure.what());
    }
    return Read::Block;
}

}  // namespace vlmk
