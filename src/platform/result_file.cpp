#include "platform/result_file.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <random>
#include <utility>
#include <vector>

#include "platform/tempfile.h"

namespace vlmk {
namespace {

constexpr int kMaxLinks = 40;  // as many as the kernel follows in one path
constexpr const char* kAccessAcl = "system.posix_acl_access";

// A descriptor that closes itself.
class Fd {
public:
    Fd() = default;
    explicit Fd(int fd) : fd_(fd) {}
    ~Fd() { reset(); }
    Fd(Fd&& other) noexcept : fd_(other.release()) {}
    Fd& operator=(Fd&& other) noexcept {
        if (this != &other) {
            reset();
            fd_ = other.release();
        }
        return *this;
    }
    int get() const { return fd_; }
    int release() { return std::exchange(fd_, -1); }
    void reset() {
        if (fd_ >= 0) ::close(fd_);
        fd_ = -1;
    }

private:
    int fd_ = -1;
};

// True for a link, FIFO or file in a shared folder (sticky and writable by
// all, such as /tmp) that belongs to neither this user nor the folder's
// owner. The kernel refuses to follow such a link and to open such a file
// for creating where it guards shared folders; the links here are followed
// by hand, so the same rule is applied by hand whatever the kernel's
// setting: another user's link cannot lead a save onto a file of ours, nor
// another user's FIFO take our rows.
bool plantedInSharedFolder(int folder, const struct stat& st) {
    if (st.st_uid == ::geteuid()) return false;
    if (!S_ISLNK(st.st_mode) && !S_ISFIFO(st.st_mode) && !S_ISREG(st.st_mode)) return false;
    struct stat holder {};
    if (::fstat(folder, &holder) != 0) return false;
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

// A name that stands for an open descriptor of a process: N in a folder
// that resolved to /proc/PID/fd or /proc/PID/task/TID/fd (so /dev/fd/N,
// /dev/stdout and /proc/self/fd/N count too).
struct DescriptorPath {
    bool ownProcess = false;
    int fd = -1;
};

std::optional<DescriptorPath> descriptorPath(std::string_view folder, std::string_view name) {
    if (!allDigits(name) || name.size() > 9) return std::nullopt;
    if (!folder.starts_with("/proc/")) return std::nullopt;
    folder.remove_prefix(6);
    std::string_view process = folder.substr(0, folder.find('/'));
    folder.remove_prefix(process.size());
    if (folder.starts_with("/task/")) {
        folder.remove_prefix(6);
        folder.remove_prefix(std::min(folder.size(), folder.find('/')));
    }
    if (folder != "/fd") return std::nullopt;
    DescriptorPath result;
    result.fd = std::atoi(std::string(name).c_str());
    result.ownProcess =
        process == "self" || process == "thread-self" || process == std::to_string(::getpid());
    return result;
}

// A path resolved by hand, component by component: its folder held open
// (so a name swapped later cannot move the save elsewhere) and the last
// name in it, which is no symbolic link.
struct Resolved {
    Fd folder;               // O_PATH
    std::string folderText;  // absolute and free of links where the current folder is known
    std::string name;
    bool exists = false;
    std::optional<DescriptorPath> descriptor;  // the name stands for a descriptor

    std::string path() const { return folderText + "/" + name; }
};

// Adds the components of `text` to `rest`, whose last element is walked
// first.
void pushComponents(std::string_view text, std::vector<std::string>& rest) {
    std::vector<std::string> parts;
    while (!text.empty()) {
        std::size_t slash = text.find('/');
        std::string_view part = text.substr(0, slash);
        if (!part.empty()) parts.emplace_back(part);
        if (slash == std::string_view::npos) break;
        text.remove_prefix(slash + 1);
    }
    rest.insert(rest.end(), parts.rbegin(), parts.rend());
}

// Follows `path` as the kernel would, every symbolic link on the way
// included, applying the shared-folder rule to each link met and to the
// last name. Returns 0, or the errno value of the failure.
int resolvePath(const std::string& path, Resolved& out) {
    if (path.empty()) return ENOENT;
    Fd folder;
    std::string text;  // folder's path; "" for the root
    auto startAtRoot = [&] {
        folder = Fd(::open("/", O_PATH | O_DIRECTORY | O_CLOEXEC));
        text.clear();
    };
    if (path.front() == '/') {
        startAtRoot();
    } else {
        folder = Fd(::open(".", O_PATH | O_DIRECTORY | O_CLOEXEC));
        if (char* current = ::getcwd(nullptr, 0)) {
            text = std::strcmp(current, "/") == 0 ? std::string() : std::string(current);
            std::free(current);
        } else {
            text.assign(1, '.');  // shown relative; descriptor names are then not recognised
        }
    }
    if (folder.get() < 0) return errno;
    std::vector<std::string> rest;
    pushComponents(path, rest);
    bool mustBeFolder = path.back() == '/';
    int links = 0;
    auto found = [&](std::string name, bool exists) {
        out.folder = std::move(folder);
        out.folderText = std::move(text);
        out.name = std::move(name);
        out.exists = exists;
        return 0;
    };
    while (!rest.empty()) {
        std::string name = std::move(rest.back());
        rest.pop_back();
        const bool last = rest.empty();
        if (name == "." || name == "..") {
            if (last) return EISDIR;
            if (name == "..") {
                folder = Fd(::openat(folder.get(), "..", O_PATH | O_DIRECTORY | O_CLOEXEC));
                if (folder.get() < 0) return errno;
                if (text == "." || text.ends_with("/..")) {
                    text += "/..";
                } else {
                    text.resize(std::min(text.size(), text.rfind('/')));
                }
            }
            continue;
        }
        if (last && !mustBeFolder) {
            if (std::optional<DescriptorPath> descriptor = descriptorPath(text, name)) {
                out.descriptor = descriptor;
                return found(std::move(name), true);
            }
        }
        struct stat st {};
        if (::fstatat(folder.get(), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
            if (errno != ENOENT || !last) return errno;
            if (mustBeFolder) return EISDIR;  // no file can be made under that name
            return found(std::move(name), false);
        }
        if (plantedInSharedFolder(folder.get(), st)) return EACCES;
        if (S_ISLNK(st.st_mode)) {
            if (++links > kMaxLinks) return ELOOP;
            std::string target(PATH_MAX, '\0');
            ssize_t n = ::readlinkat(folder.get(), name.c_str(), target.data(), target.size());
            if (n < 0) return errno;
            if (n == 0) return ENOENT;
            target.resize(static_cast<std::size_t>(n));
            if (target.front() == '/') {
                startAtRoot();
                if (folder.get() < 0) return errno;
            }
            if (last && target.back() == '/') mustBeFolder = true;
            pushComponents(target, rest);
            if (rest.empty()) return EISDIR;  // the link names "/"
            continue;
        }
        if (last) {
            if (mustBeFolder) return S_ISDIR(st.st_mode) ? EISDIR : ENOTDIR;
            return found(std::move(name), true);
        }
        if (!S_ISDIR(st.st_mode)) return ENOTDIR;
        // O_NOFOLLOW: a folder swapped for a link meanwhile is not followed.
        Fd next(
            ::openat(folder.get(), name.c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        if (next.get() < 0) return errno;
        folder = std::move(next);
        text += "/" + name;
    }
    return EISDIR;  // the path names a folder ("/", "a/..")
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

// Blocks `signals` for the calling thread while it lives. A `takenBack`
// signal raised in that time by the thread's own calls (SIGPIPE of a write
// to a pipe without reader, SIGXFSZ of a write past the file size limit) is
// taken back, so the call's error (EPIPE, EFBIG) is all that remains.
class SignalBlock {
public:
    SignalBlock(const sigset_t& signals, int takenBack) : takenBack_(takenBack) {
        ::pthread_sigmask(SIG_BLOCK, &signals, &previous_);
        sigset_t pending;
        sigpending(&pending);
        wasPending_ = sigismember(&pending, takenBack_) == 1;
    }
    ~SignalBlock() {
        if (!wasPending_) {
            sigset_t pending;
            sigpending(&pending);
            if (sigismember(&pending, takenBack_) == 1) {
                sigset_t one;
                sigemptyset(&one);
                sigaddset(&one, takenBack_);
                timespec now{};
                sigtimedwait(&one, nullptr, &now);
            }
        }
        ::pthread_sigmask(SIG_SETMASK, &previous_, nullptr);
    }
    SignalBlock(const SignalBlock&) = delete;
    SignalBlock& operator=(const SignalBlock&) = delete;

private:
    int takenBack_;
    sigset_t previous_;
    bool wasPending_ = false;
};

sigset_t onlyPipe() {
    sigset_t pipe;
    sigemptyset(&pipe);
    sigaddset(&pipe, SIGPIPE);
    return pipe;
}

// Every signal but those that a fault raises (and that the sanitizers and
// debuggers own): the signals that may end the process from outside wait
// while a target written in place is copied.
sigset_t endingSignals() {
    sigset_t all;
    sigfillset(&all);
    for (int fault : {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGTRAP, SIGSYS, SIGABRT}) {
        sigdelset(&all, fault);
    }
    return all;
}

// Holds the end of the process (platform/tempfile.h) and the signals that
// would end it from the copying thread, while a spool file is copied into
// its target.
class CopyGuard {
public:
    CopyGuard() : signals_(endingSignals(), SIGXFSZ) { hold_.emplace(); }

private:
    SignalBlock signals_;
    std::optional<EndingHold> hold_;  // taken with the signals already blocked
};

// The value of extended attribute `name` of `fd`; nullopt with errno set
// when it cannot be read (ENODATA: it has none).
std::optional<std::string> attribute(int fd, const char* name) {
    for (int attempt = 0; attempt < 4; ++attempt) {
        ssize_t size = ::fgetxattr(fd, name, nullptr, 0);
        if (size < 0) return std::nullopt;
        std::string value(static_cast<std::size_t>(size), '\0');
        size = ::fgetxattr(fd, name, value.data(), value.size());
        if (size >= 0) {
            value.resize(static_cast<std::size_t>(size));
            return value;
        }
        if (errno != ERANGE) return std::nullopt;  // ERANGE: it grew meanwhile
    }
    return std::nullopt;
}

bool unsupported(int error) { return error == ENOTSUP || error == ENOSYS; }

}  // namespace

ResultFileFailure::ResultFileFailure(ResultFileStage stage, int errorNumber, std::string keptIn)
    : Failure(std::strerror(errorNumber)),
      stage_(stage),
      errorNumber_(errorNumber),
      keptIn_(std::move(keptIn)) {}

bool SameRegularResultFile(const std::string& a, const std::string& b) {
    // The file's device and inode, or for a file still to be made its
    // folder's and its name.
    struct Identity {
        dev_t device;
        ino_t inode;
        std::string name;
        bool operator==(const Identity& other) const {
            return device == other.device && inode == other.inode && name == other.name;
        }
    };
    auto identify = [](const std::string& path) -> std::optional<Identity> {
        Resolved resolved;
        if (resolvePath(path, resolved) != 0) return std::nullopt;
        struct stat st {};
        if (::fstatat(resolved.folder.get(), resolved.name.c_str(), &st, 0) == 0) {
            if (!S_ISREG(st.st_mode)) return std::nullopt;
            return Identity{st.st_dev, st.st_ino, {}};
        }
        if (errno != ENOENT || resolved.exists) return std::nullopt;
        if (::fstat(resolved.folder.get(), &st) != 0) return std::nullopt;
        return Identity{st.st_dev, st.st_ino, resolved.name};
    };
    std::optional<Identity> first = identify(a);
    return first && first == identify(b);
}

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
    Resolved resolved;
    if (int error = resolvePath(path, resolved)) fail(ResultFileStage::Open, error);
    folder_ = resolved.folder.release();
    name_ = resolved.name;
    target_ = resolved.path();

    if (const std::optional<DescriptorPath>& descriptor = resolved.descriptor) {
        method_ = Method::Stream;
        if (descriptor->ownProcess) {
            // The descriptor itself, so its offset and append mode are kept.
            int flags = ::fcntl(descriptor->fd, F_GETFL);
            if (flags < 0) fail(ResultFileStage::Open, errno);
            if ((flags & O_ACCMODE) == O_RDONLY) fail(ResultFileStage::Open, EBADF);
            fd_ = ::fcntl(descriptor->fd, F_DUPFD_CLOEXEC, 0);
        } else {
            // Another process's descriptor: appended to, as a shell sets
            // up an output for a process, never truncated.
            fd_ = ::openat(folder_, name_.c_str(),
                           O_WRONLY | O_APPEND | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
        }
        if (fd_ < 0) fail(ResultFileStage::Open, errno);
        struct stat st {};
        if (::fstat(fd_, &st) != 0) fail(ResultFileStage::Open, errno);
        regular_ = S_ISREG(st.st_mode);
        return;
    }

    int existing = -1;
    if (resolved.exists) {
        existing = ::openat(folder_, name_.c_str(),
                            O_WRONLY | O_NONBLOCK | O_NOCTTY | O_NOFOLLOW | O_CLOEXEC);
        if (existing < 0 && errno != ENOENT) fail(ResultFileStage::Open, errno);
    }
    if (existing < 0) {
        // A new file: what any new file gets (0666 less the umask, the
        // folder's default ACL).
        method_ = Method::Replace;
        regular_ = true;
        fd_ = createBeside(O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
        if (fd_ < 0) fail(ResultFileStage::Open, errno);
        return;
    }
    targetFd_ = existing;  // closed by a failure from here on
    struct stat old {};
    if (::fstat(existing, &old) != 0) fail(ResultFileStage::Open, errno);
    // Checked again on what was opened: a name swapped since is refused too.
    if (plantedInSharedFolder(folder_, old)) fail(ResultFileStage::Open, EACCES);
    if (!S_ISREG(old.st_mode)) {
        method_ = Method::Stream;
        fd_ = std::exchange(targetFd_, -1);
        regular_ = false;
        return;
    }
    regular_ = true;
    if (old.st_nlink <= 1) {
        fd_ = createBeside(O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd_ < 0 && errno != EACCES && errno != EPERM) fail(ResultFileStage::Open, errno);
        if (fd_ >= 0) {
            method_ = Method::Replace;
            if (carryOver(existing, old)) {
                ::close(std::exchange(targetFd_, -1));
                return;
            }
            removeTemporary();  // it would lose the owner, group, ACL or attributes
        }
    }
    method_ = Method::InPlace;
    spool();
}

int ResultFile::createBeside(int flags, mode_t mode) {
    const std::string folderText = target_.substr(0, target_.size() - name_.size());
    for (int attempt = 0;; ++attempt) {
        std::string name = ".vellumark-" + randomSuffix();
        std::string path = folderText + name;
        int fd = hooks_.createTemporary ? hooks_.createTemporary(path.c_str(), flags, mode)
                                        : ::openat(folder_, name.c_str(), flags, mode);
        if (fd < 0) {
            if (errno == EEXIST && attempt < 100) continue;
            return -1;
        }
        temporaryFolder_ = folder_;
        temporaryName_ = name;
        temporary_ = path;
        TrackTempFile(temporary_);
        return fd;
    }
}

bool ResultFile::carryOver(int old, const struct ::stat& oldStat) {
    // The user.* extended attributes; those of the system (the ACL below
    // aside) are the system's to set.
    ssize_t size = ::flistxattr(old, nullptr, 0);
    if (size < 0 && !unsupported(errno)) return false;
    if (size > 0) {
        std::string names(static_cast<std::size_t>(size), '\0');
        size = ::flistxattr(old, names.data(), names.size());
        if (size < 0) return false;
        names.resize(static_cast<std::size_t>(size));
        for (std::size_t at = 0; at < names.size();) {
            const std::string name = names.c_str() + at;
            at += name.size() + 1;
            if (!name.starts_with("user.")) continue;
            std::optional<std::string> value = attribute(old, name.c_str());
            if (!value || ::fsetxattr(fd_, name.c_str(), value->data(), value->size(), 0) != 0) {
                return false;
            }
        }
    }
    // Owner and group first (the file is still the owner's alone), then the
    // access ACL, then the permission bits, which a change of owner may have
    // cleared. The bits come last: set before the ACL, the old mask would
    // stand as the group's bits for a moment and open the file to the whole
    // owning group, which the ACL may deny.
    if (::fchown(fd_, oldStat.st_uid, oldStat.st_gid) != 0) return false;
    // The access ACL as it was, so its mask stays the group bits' limit and
    // its named entries keep what they had; none where there was none, so a
    // default ACL of the folder adds nobody.
    if (std::optional<std::string> acl = attribute(old, kAccessAcl)) {
        if (::fsetxattr(fd_, kAccessAcl, acl->data(), acl->size(), 0) != 0) return false;
    } else {
        if (errno != ENODATA && !unsupported(errno)) return false;
        if (::fremovexattr(fd_, kAccessAcl) != 0 && errno != ENODATA && !unsupported(errno)) {
            return false;
        }
    }
    return ::fchmod(fd_, oldStat.st_mode & 0777) == 0;
}

void ResultFile::spool() {
    fd_ = createBeside(O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd_ >= 0) return;
    if (errno != EACCES && errno != EPERM) fail(ResultFileStage::Open, errno);
    // The target's folder takes no file: the temporary folder holds the rows.
    std::string folder = TempFolder();
    Fd temporaryFolder(::open(folder.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
    if (temporaryFolder.get() < 0) fail(ResultFileStage::Open, errno);
    if (folder.back() != '/') folder.push_back('/');
    for (int attempt = 0;; ++attempt) {
        std::string name = "vellumark-" + randomSuffix();
        fd_ = ::openat(temporaryFolder.get(), name.c_str(),
                       O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd_ < 0) {
            if (errno == EEXIST && attempt < 100) continue;
            fail(ResultFileStage::Open, errno);
        }
        temporaryFolder_ = temporaryFolder.release();
        temporaryName_ = name;
        temporary_ = folder + name;
        TrackTempFile(temporary_);
        return;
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

void ResultFile::put(std::string_view bytes, std::string_view more) {
    if (failedStage_ >= 0) fail(static_cast<ResultFileStage>(failedStage_), failedError_);
    if (buffer_.size() + bytes.size() + more.size() >= hooks_.blockSize) {
        put(bytes);
        put(more);
        return;
    }
    buffer_.append(bytes).append(more);
}

void ResultFile::flush() {
    if (failedStage_ >= 0) fail(static_cast<ResultFileStage>(failedStage_), failedError_);
    if (buffer_.empty()) return;
    writeOut(buffer_);
    buffer_.clear();
}

void ResultFile::writeOut(std::string_view bytes) {
    std::optional<SignalBlock> quietPipe;
    if (!regular_) quietPipe.emplace(onlyPipe(), SIGPIPE);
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
        if (method_ != Method::Stream) {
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
    if (method_ == Method::InPlace) {
        copyIntoTarget();
        done_ = true;
        return;
    }
    int fd = std::exchange(fd_, -1);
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
        if (::renameat(folder_, temporaryName_.c_str(), folder_, name_.c_str()) != 0) {
            fail(ResultFileStage::Complete, errno);
        }
        ForgetTempFile(temporary_);
        temporaryName_.clear();
        temporary_.clear();
        // The rename itself reaches the disk with its folder.
        int dir = ::openat(folder_, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (dir >= 0) {
            ::fsync(dir);
            ::close(dir);
        }
    }
    done_ = true;
}

void ResultFile::copyIntoTarget() {
    auto sync = [&](int fd) {
        int result = hooks_.sync ? hooks_.sync(fd) : ::fsync(fd);
        // A file system that cannot flush at all (EINVAL) has nothing to lose.
        return result == 0 || errno == EINVAL;
    };
    // The spool reaches the disk before the target is touched, so the rows
    // outlive a machine that stops during the copy.
    if (!sync(fd_)) fail(ResultFileStage::Complete, errno);
    const off_t size = written_;
    struct stat old {};
    if (::fstat(targetFd_, &old) != 0) fail(ResultFileStage::Complete, errno);

    CopyGuard guard;
    // The room first: a disk without it fails here, with the old content
    // whole (a reservation that failed part-way may have lengthened it).
    if (size > 0) {
        int reserved;
        while ((reserved = ::fallocate(targetFd_, 0, 0, size)) != 0 && errno == EINTR) {
        }
        if (reserved != 0 && errno != EOPNOTSUPP && errno != ENOSYS) {
            // The old content is whole; the rows stay in the spool, which
            // the failure names, so neither is lost.
            int error = errno;
            ::ftruncate(targetFd_, old.st_size);
            failKeepingSpool(error);
        }
    }
    try {
        if (::lseek(targetFd_, 0, SEEK_SET) != 0) failKeepingSpool(errno);
        buffer_.resize(hooks_.blockSize);
        for (off_t at = 0; at < size;) {
            const std::size_t want = static_cast<std::size_t>(
                std::min<off_t>(size - at, static_cast<off_t>(buffer_.size())));
            ssize_t got = ::pread(fd_, buffer_.data(), want, at);
            if (got < 0 && errno == EINTR) continue;
            if (got < 0) failKeepingSpool(errno);
            if (got == 0) failKeepingSpool(EIO);  // the spool is shorter than written
            std::string_view block(buffer_.data(), static_cast<std::size_t>(got));
            while (!block.empty()) {
                ssize_t n = hooks_.write ? hooks_.write(targetFd_, block.data(), block.size())
                                         : ::write(targetFd_, block.data(), block.size());
                if (n < 0 && errno == EINTR) continue;
                if (n < 0) failKeepingSpool(errno);
                if (n == 0) failKeepingSpool(EIO);
                block.remove_prefix(static_cast<std::size_t>(n));
            }
            at += got;
        }
        buffer_.clear();
        // Old content past the new end goes last.
        if (::ftruncate(targetFd_, size) != 0) failKeepingSpool(errno);
        if (!sync(targetFd_)) failKeepingSpool(errno);
        if (::close(std::exchange(targetFd_, -1)) != 0 && errno != EINTR) {
            failKeepingSpool(errno);
        }
    } catch (const ResultFileFailure&) {
        throw;
    } catch (...) {
        // Not the file's own failure (a hook that threw): the target may be
        // damaged, so the rows stay too.
        ForgetTempFile(temporary_);
        keptIn_ = temporary_;
        temporaryName_.clear();
        temporary_.clear();
        abandon();
        throw;
    }
    removeTemporary();
}

void ResultFile::fail(ResultFileStage stage, int errorNumber) {
    abandon();
    failedStage_ = static_cast<int>(stage);
    failedError_ = errorNumber;
    throw ResultFileFailure(stage, errorNumber, keptIn_);
}

void ResultFile::failKeepingSpool(int errorNumber) {
    // The target is damaged: the spool file, whole, is the user's now.
    ForgetTempFile(temporary_);
    keptIn_ = temporary_;
    temporaryName_.clear();
    temporary_.clear();
    fail(ResultFileStage::Complete, errorNumber);
}

void ResultFile::removeTemporary() {
    if (fd_ >= 0) ::close(std::exchange(fd_, -1));
    if (!temporaryName_.empty()) {
        ::unlinkat(temporaryFolder_, temporaryName_.c_str(), 0);
        ForgetTempFile(temporary_);
        temporaryName_.clear();
        temporary_.clear();
    }
    if (temporaryFolder_ >= 0 && temporaryFolder_ != folder_) ::close(temporaryFolder_);
    temporaryFolder_ = -1;
}

void ResultFile::abandon() {
    removeTemporary();
    if (targetFd_ >= 0) ::close(std::exchange(targetFd_, -1));
    if (folder_ >= 0) ::close(std::exchange(folder_, -1));
    buffer_.clear();
    buffer_.shrink_to_fit();
}

}  // namespace vlmk
