#include "cli/list_file.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "engine/address_list.h"
#include "platform/failure.h"

namespace vlmk {
namespace {

// Feeds everything `fd` holds to `reader`. A descriptor left non-blocking by
// whoever shares it is waited on rather than changed.
void readToEnd(int fd, AddressListReader& reader) {
    std::vector<char> block(65536);
    for (;;) {
        ssize_t n = ::read(fd, block.data(), block.size());
        if (n < 0) {
            if (errno == EINTR) continue;
            if (errno == EAGAIN || errno == EWOULDBLOCK) {
                pollfd ready{fd, POLLIN, 0};
                if (::poll(&ready, 1, -1) < 0 && errno != EINTR) throw systemFailure(errno);
                continue;
            }
            throw systemFailure(errno);
        }
        if (n == 0) break;
        reader.feed(std::string_view(block.data(), static_cast<std::size_t>(n)));
    }
    reader.finish();
}

class Descriptor {
public:
    explicit Descriptor(int fd) : fd_(fd) {}
    ~Descriptor() {
        if (fd_ >= 0) ::close(fd_);
    }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    int get() const { return fd_; }

private:
    int fd_;
};

}  // namespace

void AddListEntries(const std::string& file, int input, std::vector<std::string>& entries) {
    AddressListReader reader(
        [&](std::string&& entry) {
            if (!entry.empty()) entries.push_back(std::move(entry));
        },
        kMaxListEntryBytes);
    try {
        if (file == "-") {
            readToEnd(input, reader);
            return;
        }
        // A blocking open: a FIFO's writer may come later.
        Descriptor fd(::open(file.c_str(), O_RDONLY | O_CLOEXEC));
        if (fd.get() < 0) throw systemFailure(errno);
        struct stat info;
        if (fstat(fd.get(), &info) != 0) throw systemFailure(errno);
        if (S_ISDIR(info.st_mode)) throw systemFailure(EISDIR);
        readToEnd(fd.get(), reader);
    } catch (const ListEntryTooLong& error) {
        throw Failure(file + ", line " + std::to_string(error.line()) +
                      ": an entry longer than 1 MiB");
    } catch (const Failure& failure) {
        throw Failure(file + ": " + failure.what());
    }
}

}  // namespace vlmk
