#include "platform/result_file.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <random>

#include "platform/tempfile.h"

namespace vlmk {
namespace {

constexpr int kMaxLinks = 40;  // as many as the kernel follows in one path

// The folder part of `path` with its final "/", or "" for a bare name.
std::string folderOf(const std::string& path) {
    std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

// True for a link, FIFO or file in a shared folder (sticky and writable by
// all, such as /tmp) that belongs to neither this user nor the folder's
// owner. The kernel refuses to follow such a link and to open such a file
// for creating; the links here are followed by hand, so the same rule is
// applied by hand: another user's link cannot lead a save onto a file of
// ours, nor another user's FIFO take our rows.
bool plantedInSharedFolder(const std::string& path, const struct stat& st) {
    if (st.st_uid == ::geteuid()) return false;
    if (!S_ISLNK(st.st_mode) && !S_ISFIFO(st.st_mode) && !S_ISREG(st.st_mode)) return false;
    const std::string folder = folderOf(path);
    struct stat holder {};
    if (::stat(folder.empty() ? "." : folder.c_str(), &holder) != 0) return false;
    const bool shared = (holder.st_mode & S_ISVTX) != 0 && (holder.st_mode & S_IWOTH) != 0;
    return shared && st.st_uid != holder.st_uid;
}

bool allDigits(std::string_view text) {
    if (text.empty()) return false;
    for (char c : text) {
        if (c < '0' || c > '9') return false;
    }
    return true;
}

// A path that names an open descriptor of a process: /proc/PID/fd/N or
// /proc/PID/task/TID/fd/N once its folder is resolved (so /dev/fd/N and
// /proc/self/fd/N count too).
struct DescriptorPath {
    bool ownProcess = false;
    int fd = -1;
};

std::optional<DescriptorPath> descriptorPath(const std::string& path) {
    std::string folder = folderOf(path);
    std::string_view name = std::string_view(path).substr(folder.size());
    if (!allDigits(name) || name.size() > 9) return std::nullopt;
    std::string resolved = folder.empty() ? std::string(".") : folder;
    if (char* real = ::realpath(resolved.c_str(), nullptr)) {
        resolved = real;
        std::free(real);
    }
    while (resolved.size() > 1 && resolved.back() == '/') resolved.pop_back();
    std::string_view rest(resolved);
    if (!rest.starts_with("/proc/")) return std::nullopt;
    rest.remove_prefix(6);
    std::string_view process = rest.substr(0, rest.find('/'));
    rest.remove_prefix(process.size());
    if (rest.starts_with("/task/")) {
        rest.remove_prefix(6);
        rest.remove_prefix(std::min(rest.size(), rest.find('/')));
    }
    if (rest != "/fd") return std::nullopt;
    DescriptorPath result;
    result.fd = std::atoi(std::string(name).c_str());
    result.ownProcess =
        process == "self" || process == "thread-self" || process == std::to_string(::getpid());
    return result;
}

// The next name of a symbolic link chain: the link's text, taken relative to
// the link's folder. Sets errno and returns nothing when it cannot be read.
std::optional<std::string> readLink(const std::string& path) {
    std::string text(PATH_MAX, '\0');
    ssize_t n = ::readlink(path.c_str(), text.data(), text.size());
    if (n < 0) return std::nullopt;
    text.resize(static_cast<std::size_t>(n));
    if (!text.empty() && text.front() == '/') return text;
    return folderOf(path) + text;
}

// A name for the temporary file that no other process is likely to pick.
std::string randomSuffix() {
    static std::atomic<std::uint64_t> counter{std::random_device{}() ^
                                              static_cast<std::uint64_t>(::getpid()) << 32};
    std::uint64_t x =
        counter.fetch_add(0x9E3779B97F4A7C15ull) ^
        static_cast<std::uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count());
    x ^= x >> 33;
    x *= 0xFF51AFD7ED558CCDull;
    x ^= x >> 33;
    static constexpr char kLetters[] =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    std::string suffix;
    for (int i = 0; i < 6; ++i) {
        suffix.push_back(kLetters[x % 62]);
        x /= 62;
    }
    return suffix;
}

// How long a write to a full pipe or device waits between two calls of the
// `whileBlocked` hook.
constexpr int kBlockedPollMs = 10;

// Blocks SIGPIPE for the calling thread while it lives; a SIGPIPE raised by a
// write in that time is taken back, so the write's EPIPE is all that remains.
class PipeSignalBlock {
public:
    PipeSignalBlock() {
        sigemptyset(&pipe_);
        sigaddset(&pipe_, SIGPIPE);
        ::pthread_sigmask(SIG_BLOCK, &pipe_, &previous_);
        sigset_t pending;
        sigpending(&pending);
        wasPending_ = sigismember(&pending, SIGPIPE) == 1;
    }
    ~PipeSignalBlock() {
        if (!wasPending_) {
            sigset_t pending;
            sigpending(&pending);
            if (sigismember(&pending, SIGPIPE) == 1) {
                timespec now{};
                sigtimedwait(&pipe_, nullptr, &now);
            }
        }
        ::pthread_sigmask(SIG_SETMASK, &previous_, nullptr);
    }
    PipeSignalBlock(const PipeSignalBlock&) = delete;
    PipeSignalBlock& operator=(const PipeSignalBlock&) = delete;

private:
    sigset_t pipe_;
    sigset_t previous_;
    bool wasPending_ = false;
};

}  // namespace

ResultFileFailure::ResultFileFailure(ResultFileStage stage, int errorNumber)
    : Failure(std::strerror(errorNumber)), stage_(stage), errorNumber_(errorNumber) {}

ResultFile::ResultFile(const std::string& path, ResultFileHooks hooks) : hooks_(std::move(hooks)) {
    if (hooks_.blockSize == 0) hooks_.blockSize = 1;
    try {
        openTarget(path);
    } catch (...) {
        abandon();
        throw;
    }
    buffer_.reserve(hooks_.blockSize);
}

ResultFile::~ResultFile() { abandon(); }

void ResultFile::openTarget(const std::string& path) {
    if (path.empty()) fail(ResultFileStage::Open, ENOENT);
    // Follow the links of the last name to the file they lead to.
    std::string current = path;
    for (int hops = 0;; ++hops) {
        if (std::optional<DescriptorPath> descriptor = descriptorPath(current)) {
            target_ = current;
            method_ = Method::InPlace;
            if (descriptor->ownProcess) {
                // The descriptor itself, so its offset and append mode are kept.
                int flags = ::fcntl(descriptor->fd, F_GETFL);
                if (flags < 0) fail(ResultFileStage::Open, errno);
                if ((flags & O_ACCMODE) == O_RDONLY) fail(ResultFileStage::Open, EBADF);
                fd_ = ::fcntl(descriptor->fd, F_DUPFD_CLOEXEC, 0);
            } else {
                // Another process's descriptor: appended to, as a shell sets
                // up an output for a process, never truncated.
                fd_ = ::open(current.c_str(),
                             O_WRONLY | O_APPEND | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
            }
            if (fd_ < 0) fail(ResultFileStage::Open, errno);
            struct stat st {};
            if (::fstat(fd_, &st) != 0) fail(ResultFileStage::Open, errno);
            regular_ = S_ISREG(st.st_mode);
            return;
        }
        struct stat link {};
        if (::lstat(current.c_str(), &link) != 0) {
            if (errno != ENOENT) fail(ResultFileStage::Open, errno);
            break;  // a new file (perhaps named by a dangling link)
        }
        if (plantedInSharedFolder(current, link)) fail(ResultFileStage::Open, EACCES);
        if (!S_ISLNK(link.st_mode)) break;
        if (hops == kMaxLinks) fail(ResultFileStage::Open, ELOOP);
        std::optional<std::string> next = readLink(current);
        if (!next) fail(ResultFileStage::Open, errno);
        current = *next;
    }
    target_ = current;

    int existing = ::open(target_.c_str(), O_WRONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (existing < 0) {
        if (errno != ENOENT) fail(ResultFileStage::Open, errno);
        createTemporary(nullptr);
        return;
    }
    fd_ = existing;
    struct stat old {};
    if (::fstat(fd_, &old) != 0) fail(ResultFileStage::Open, errno);
    regular_ = S_ISREG(old.st_mode);
    if (regular_ && old.st_nlink <= 1) {
        fd_ = -1;
        try {
            createTemporary(&old);
            ::close(existing);
            return;
        } catch (const ResultFileFailure& failure) {
            int error = failure.errorNumber();
            if (error != EACCES && error != EPERM) {
                ::close(existing);
                throw;
            }
            failedStage_ = -1;
            fd_ = existing;
        }
    }
    method_ = Method::InPlace;
    if (regular_ && ::ftruncate(fd_, 0) != 0) fail(ResultFileStage::Open, errno);
}

void ResultFile::createTemporary(const struct ::stat* old) {
    method_ = Method::Replace;
    std::string folder = folderOf(target_);
    for (int attempt = 0;; ++attempt) {
        std::string name = folder + ".vellumark-" + randomSuffix();
        // A new file gets what any new file gets (0666 less the umask,
        // default ACLs); an existing one's bits are copied below.
        mode_t mode = old == nullptr ? 0666 : 0600;
        int flags = O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC;
        int fd = hooks_.createTemporary ? hooks_.createTemporary(name.c_str(), flags, mode)
                                        : ::open(name.c_str(), flags, mode);
        if (fd < 0) {
            if (errno == EEXIST && attempt < 100) continue;
            fail(ResultFileStage::Open, errno);
        }
        fd_ = fd;
        temporary_ = name;
        TrackTempFile(temporary_);
        break;
    }
    regular_ = true;
    if (old != nullptr) {
        // Owner and group where the user may, else the group alone where the
        // user belongs to it; then the permission bits, which a change of
        // owner may have cleared.
        if (::fchown(fd_, old->st_uid, old->st_gid) != 0)
            ::fchown(fd_, static_cast<uid_t>(-1), old->st_gid);
        ::fchmod(fd_, old->st_mode & 0777);
    }
}

void ResultFile::put(std::string_view bytes) {
    if (failedStage_ >= 0) fail(static_cast<ResultFileStage>(failedStage_), failedError_);
    if (buffer_.empty() && bytes.size() >= hooks_.blockSize) {
        writeOut(bytes);
        return;
    }
    buffer_.append(bytes);
    if (buffer_.size() >= hooks_.blockSize) flush();
}

void ResultFile::flush() {
    if (failedStage_ >= 0) fail(static_cast<ResultFileStage>(failedStage_), failedError_);
    if (buffer_.empty()) return;
    writeOut(buffer_);
    buffer_.clear();
}

void ResultFile::writeOut(std::string_view bytes) {
    std::optional<PipeSignalBlock> quietPipe;
    if (!regular_) quietPipe.emplace();
    while (!bytes.empty()) {
        ssize_t n = hooks_.write ? hooks_.write(fd_, bytes.data(), bytes.size())
                                 : ::write(fd_, bytes.data(), bytes.size());
        if (n < 0) {
            if (errno == EINTR) continue;
            if (errno == EAGAIN || errno == EWOULDBLOCK) {
                // A full pipe or device: wait until it takes more, giving
                // the hook its turns meanwhile.
                pollfd wait{fd_, POLLOUT, 0};
                if (!hooks_.whileBlocked) {
                    ::poll(&wait, 1, -1);
                } else if (::poll(&wait, 1, kBlockedPollMs) == 0) {
                    hooks_.whileBlocked();
                }
                continue;
            }
            fail(ResultFileStage::Write, errno);
        }
        if (n == 0) fail(ResultFileStage::Write, EIO);
        bytes.remove_prefix(static_cast<std::size_t>(n));
        if (method_ == Method::Replace) {
            // The disk starts on each block at once, so the flush at the end
            // waits only for the last ones. A failure here is found again
            // by that flush.
            ::sync_file_range(fd_, written_, n, SYNC_FILE_RANGE_WRITE);
            written_ += n;
        }
    }
}

void ResultFile::complete() {
    if (done_) return;
    flush();
    int fd = fd_;
    fd_ = -1;
    int syncResult = 0;
    if (regular_) syncResult = hooks_.sync ? hooks_.sync(fd) : ::fsync(fd);
    // A file system that cannot flush at all (EINVAL) has nothing to lose.
    if (syncResult != 0 && errno != EINVAL) {
        int error = errno;
        ::close(fd);
        fail(ResultFileStage::Complete, error);
    }
    if (::close(fd) != 0 && errno != EINTR) fail(ResultFileStage::Complete, errno);
    if (method_ == Method::Replace) {
        if (::rename(temporary_.c_str(), target_.c_str()) != 0) {
            fail(ResultFileStage::Complete, errno);
        }
        ForgetTempFile(temporary_);
        temporary_.clear();
        // The rename itself reaches the disk with its folder.
        std::string folder = folderOf(target_);
        int dir = ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (dir >= 0) {
            ::fsync(dir);
            ::close(dir);
        }
    }
    done_ = true;
}

void ResultFile::fail(ResultFileStage stage, int errorNumber) {
    abandon();
    failedStage_ = static_cast<int>(stage);
    failedError_ = errorNumber;
    throw ResultFileFailure(stage, errorNumber);
}

void ResultFile::abandon() {
    if (fd_ >= 0) {
        ::close(fd_);
        fd_ = -1;
    }
    if (!temporary_.empty()) {
        ::unlink(temporary_.c_str());
        ForgetTempFile(temporary_);
        temporary_.clear();
    }
    buffer_.clear();
    buffer_.shrink_to_fit();
}

}  // namespace vlmk
