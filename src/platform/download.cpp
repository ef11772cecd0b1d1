#include "platform/download.h"

#include <curl/curl.h>
#include <dlfcn.h>
#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <thread>
#include <memory>
#include <mutex>

namespace vlmk {
namespace {

// How long one wait for network activity lasts at most, so that a cancel
// request is seen within this time even while the server sends nothing.
constexpr int kPollMilliseconds = 100;

// libcurl, loaded at the first download. Linking it would load three dozen
// libraries at every start, which costs a run over local files more time
// than reading a few megabytes.
struct Curl {
    decltype(&::curl_global_init) global_init;
    decltype(&::curl_easy_init) easy_init;
    decltype(&::curl_easy_setopt) easy_setopt;
    decltype(&::curl_easy_getinfo) easy_getinfo;
    decltype(&::curl_easy_cleanup) easy_cleanup;
    decltype(&::curl_easy_pause) easy_pause;
    decltype(&::curl_multi_init) multi_init;
    decltype(&::curl_multi_add_handle) multi_add_handle;
    decltype(&::curl_multi_remove_handle) multi_remove_handle;
    decltype(&::curl_multi_perform) multi_perform;
    decltype(&::curl_multi_poll) multi_poll;
    decltype(&::curl_multi_info_read) multi_info_read;
    decltype(&::curl_multi_cleanup) multi_cleanup;
};

template <class Function>
bool resolve(void* library, const char* name, Function& function) {
    function = reinterpret_cast<Function>(dlsym(library, name));
    return function != nullptr;
}

// The loaded and initialised library, or nullptr when it cannot be had.
const Curl* curl() {
    static std::once_flag once;
    static Curl api;
    static bool ready = false;
    // Never unloaded or cleaned up: other threads may still be downloading at exit.
    std::call_once(once, [] {
        void* library = dlopen("libcurl.so.4", RTLD_NOW | RTLD_LOCAL);
        if (library == nullptr) return;
        ready = resolve(library, "curl_global_init", api.global_init) &&
                resolve(library, "curl_easy_init", api.easy_init) &&
                resolve(library, "curl_easy_setopt", api.easy_setopt) &&
                resolve(library, "curl_easy_getinfo", api.easy_getinfo) &&
                resolve(library, "curl_easy_cleanup", api.easy_cleanup) &&
                resolve(library, "curl_easy_pause", api.easy_pause) &&
                resolve(library, "curl_multi_init", api.multi_init) &&
                resolve(library, "curl_multi_add_handle", api.multi_add_handle) &&
                resolve(library, "curl_multi_remove_handle", api.multi_remove_handle) &&
                resolve(library, "curl_multi_perform", api.multi_perform) &&
                resolve(library, "curl_multi_poll", api.multi_poll) &&
                resolve(library, "curl_multi_info_read", api.multi_info_read) &&
                resolve(library, "curl_multi_cleanup", api.multi_cleanup) &&
                api.global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK;
    });
    return ready ? &api : nullptr;
}

struct EasyDeleter {
    void operator()(CURL* easy) const { curl()->easy_cleanup(easy); }
};
struct MultiDeleter {
    void operator()(CURLM* multi) const { curl()->multi_cleanup(multi); }
};
using EasyHandle = std::unique_ptr<CURL, EasyDeleter>;
using MultiHandle = std::unique_ptr<CURLM, MultiDeleter>;

class OutputFile {
public:
    explicit OutputFile(const std::string& path) {
        // O_NONBLOCK keeps a FIFO planted at the path from blocking the open; it is refused
        // below, and has no effect on a regular file.
        fd_ = open(path.c_str(), O_WRONLY | O_TRUNC | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
        if (fd_ < 0) error_ = errno;
        struct stat info;
        if (fd_ >= 0 && (fstat(fd_, &info) != 0 || !S_ISREG(info.st_mode))) {
            ::close(fd_);
            fd_ = -1;
        }
    }
    ~OutputFile() {
        if (fd_ >= 0) ::close(fd_);
    }
    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;

    bool isOpen() const { return fd_ >= 0; }
    // The errno of the open or write that failed, 0 when none did.
    int error() const { return error_; }

    bool write(const char* data, size_t size) {
        while (size > 0) {
            ssize_t done = ::write(fd_, data, size);
            if (done < 0) {
                if (errno == EINTR) continue;
                error_ = errno;
                return false;
            }
            data += done;
            size -= static_cast<size_t>(done);
        }
        return true;
    }

    // Closes the file; false when the system reports an error (for example a
    // delayed write failure). The descriptor is gone afterwards either way.
    bool close() {
        int fd = fd_;
        fd_ = -1;
        if (::close(fd) == 0) return true;
        error_ = errno;
        return false;
    }

private:
    int fd_ = -1;
    int error_ = 0;
};

struct Transfer {
    OutputFile* file;
    std::int64_t maxBytes;
    const std::atomic<bool>* cancel;
    const std::function<bool(std::int64_t)>* reserve;
    std::int64_t received = 0;
    bool paused = false;
    int socketError = 0;  // why the last connection could not be opened

    bool cancelled() const { return cancel != nullptr && cancel->load(std::memory_order_relaxed); }
};

size_t writeBody(char* data, size_t size, size_t count, void* context) {
    auto* transfer = static_cast<Transfer*>(context);
    const size_t bytes = size * count;
    if (transfer->cancelled()) return 0;
    // The size may not be known in advance (chunked or compressed bodies), so
    // the cap is enforced on what actually arrives.
    if (static_cast<std::int64_t>(bytes) > transfer->maxBytes - transfer->received) return 0;
    if (*transfer->reserve && !(*transfer->reserve)(static_cast<std::int64_t>(bytes))) {
        // libcurl keeps these bytes and hands them over again once resumed.
        transfer->paused = true;
        return CURL_WRITEFUNC_PAUSE;
    }
    if (!transfer->file->write(data, bytes)) return 0;
    transfer->received += static_cast<std::int64_t>(bytes);
    return bytes;
}

int onProgress(void* context, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
    return static_cast<Transfer*>(context)->cancelled() ? 1 : 0;
}

// Connections are opened close-on-exec from the start, so a program started
// meanwhile (the browser, ping) holds none of them open. Why one could not be
// opened is kept: no descriptor left is this machine's shortage.
curl_socket_t openSocket(void* context, curlsocktype, curl_sockaddr* address) {
    const int fd = ::socket(address->family, address->socktype | SOCK_CLOEXEC, address->protocol);
    if (fd < 0) static_cast<Transfer*>(context)->socketError = errno;
    return fd;
}

bool configure(const Curl& api, CURL* easy, const std::string& address, const DownloadOptions& options,
               Transfer* transfer) {
    const auto maxFileSize = static_cast<curl_off_t>(transfer->maxBytes);
    long connectSeconds = options.connectSeconds;
    if (options.stallSeconds > 0 && options.stallSeconds < connectSeconds) {
        connectSeconds = options.stallSeconds;
    }
    return api.easy_setopt(easy, CURLOPT_URL, address.c_str()) == CURLE_OK &&
           api.easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "http,https") == CURLE_OK &&
           api.easy_setopt(easy, CURLOPT_REDIR_PROTOCOLS_STR, "http,https") == CURLE_OK &&
           api.easy_setopt(easy, CURLOPT_FOLLOWLOCATION, 1L) == CURLE_OK &&
           api.easy_setopt(easy, CURLOPT_MAXREDIRS, 10L) == CURLE_OK &&
           api.easy_setopt(easy, CURLOPT_FAILONERROR, 1L) == CURLE_OK &&
           api.easy_setopt(easy, CURLOPT_ACCEPT_ENCODING, "") == CURLE_OK &&
           api.easy_setopt(easy, CURLOPT_USERAGENT, "Vellumark/0.1") == CURLE_OK &&
           api.easy_setopt(easy, CURLOPT_NOSIGNAL, 1L) == CURLE_OK &&
           api.easy_setopt(easy, CURLOPT_CONNECTTIMEOUT, connectSeconds) == CURLE_OK &&
           api.easy_setopt(easy, CURLOPT_LOW_SPEED_LIMIT, 100L) == CURLE_OK &&
           api.easy_setopt(easy, CURLOPT_LOW_SPEED_TIME, options.stallSeconds) == CURLE_OK &&
           api.easy_setopt(easy, CURLOPT_MAXFILESIZE_LARGE, maxFileSize) == CURLE_OK &&
           api.easy_setopt(easy, CURLOPT_WRITEFUNCTION, writeBody) == CURLE_OK &&
           api.easy_setopt(easy, CURLOPT_WRITEDATA, transfer) == CURLE_OK &&
           api.easy_setopt(easy, CURLOPT_XFERINFOFUNCTION, onProgress) == CURLE_OK &&
           api.easy_setopt(easy, CURLOPT_XFERINFODATA, transfer) == CURLE_OK &&
           api.easy_setopt(easy, CURLOPT_OPENSOCKETFUNCTION, openSocket) == CURLE_OK &&
           api.easy_setopt(easy, CURLOPT_OPENSOCKETDATA, transfer) == CURLE_OK &&
           api.easy_setopt(easy, CURLOPT_NOPROGRESS, 0L) == CURLE_OK;
}

// Runs the transfer on its own multi handle rather than curl_easy_perform,
// which waits up to a second between progress calls while nothing arrives;
// this loop looks at the cancel flag after every short wait instead.
CURLcode perform(const Curl& api, CURL* easy, Transfer& transfer) {
    MultiHandle multi(api.multi_init());
    if (!multi || api.multi_add_handle(multi.get(), easy) != CURLM_OK) return CURLE_FAILED_INIT;
    CURLcode result = CURLE_ABORTED_BY_CALLBACK;
    int running = 1;
    while (!transfer.cancelled()) {
        if (api.multi_perform(multi.get(), &running) != CURLM_OK) {
            result = CURLE_FAILED_INIT;
            break;
        }
        if (running == 0) {
            int left = 0;
            result = CURLE_FAILED_INIT;
            while (CURLMsg* message = api.multi_info_read(multi.get(), &left)) {
                if (message->msg == CURLMSG_DONE) result = message->data.result;
            }
            break;
        }
        if (api.multi_poll(multi.get(), nullptr, 0, kPollMilliseconds, nullptr) != CURLM_OK) {
            result = CURLE_FAILED_INIT;
            break;
        }
        if (transfer.paused) {
            // Nothing is polled for a paused transfer, so the wait above may
            // end at once: wait here instead of spinning.
            std::this_thread::sleep_for(std::chrono::milliseconds(kPollMilliseconds / 2));
            // Resuming hands the held bytes to writeBody again at once; it
            // pauses again when there is still no room.
            transfer.paused = false;
            if (api.easy_pause(easy, CURLPAUSE_CONT) != CURLE_OK) {
                result = CURLE_WRITE_ERROR;
                break;
            }
        }
    }
    api.multi_remove_handle(multi.get(), easy);
    return result;
}

// EFBIG: the file reached the process's file-size limit (`ulimit -f`).
bool isLocalShortage(int error) {
    return error == EMFILE || error == ENFILE || error == ENOSPC || error == EDQUOT ||
           error == EFBIG || error == ENOMEM || error == ENOBUFS;
}

// libcurl answers a response header line longer than it keeps (100 KiB) with
// the same code as a failed allocation, so a server alone can cause it. The
// machine is short of memory only when ten times that cannot be had now.
bool memoryShort() {
    constexpr size_t kProbeBytes = 1 << 20;
    void* volatile block = std::malloc(kProbeBytes);
    if (block == nullptr) return true;
    std::free(block);
    return false;
}

}  // namespace

DownloadResult DownloadDocument(const std::string& address, const std::string& path,
                                const DownloadOptions& options) {
    auto shortOf = [&](int error) {
        if (options.shortage != nullptr) *options.shortage = error;
        return DownloadResult::LocalFailure;
    };
    const Curl* api = curl();
    if (api == nullptr) return DownloadResult::Failed;
    OutputFile file(path);
    if (!file.isOpen()) {
        return isLocalShortage(file.error()) ? shortOf(file.error()) : DownloadResult::Failed;
    }

    Transfer transfer{&file, options.maxBytes < 0 ? 0 : options.maxBytes, options.cancel,
                      &options.reserve};
    EasyHandle easy(api->easy_init());
    if (!easy) return shortOf(ENOMEM);
    if (!configure(*api, easy.get(), address, options, &transfer)) return DownloadResult::Failed;

    const CURLcode result = perform(*api, easy.get(), transfer);
    long status = 0;
    api->easy_getinfo(easy.get(), CURLINFO_RESPONSE_CODE, &status);
    long systemError = 0;
    api->easy_getinfo(easy.get(), CURLINFO_OS_ERRNO, &systemError);
    const bool closed = file.close();
    if (result == CURLE_OK && status > 0 && status < 400 && closed) {
        char* effective = nullptr;
        if (options.finalAddress != nullptr &&
            api->easy_getinfo(easy.get(), CURLINFO_EFFECTIVE_URL, &effective) == CURLE_OK &&
            effective != nullptr) {
            options.finalAddress->assign(effective);
        }
        return DownloadResult::Done;
    }
    // A refused socket() (no descriptor) ends in a failed connect with its
    // errno kept; a full disk in a failed write or close of the file.
    if (isLocalShortage(file.error())) return shortOf(file.error());
    if (isLocalShortage(transfer.socketError)) return shortOf(transfer.socketError);
    if (result == CURLE_COULDNT_CONNECT && isLocalShortage(static_cast<int>(systemError))) {
        return shortOf(static_cast<int>(systemError));
    }
    if (result == CURLE_OUT_OF_MEMORY && memoryShort()) return shortOf(ENOMEM);
    return DownloadResult::Failed;
}

bool DownloadToFile(const std::string& address, const std::string& path,
                    const DownloadOptions& options) {
    return DownloadDocument(address, path, options) == DownloadResult::Done;
}

}  // namespace vlmk
