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
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "platform/resources.h"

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
    decltype(&::curl_easy_strerror) easy_strerror;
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
                resolve(library, "curl_easy_strerror", api.easy_strerror) &&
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
    bool tooLarge = false;  // the body outgrew maxBytes
    int socketError = 0;    // why the last connection could not be opened

    bool cancelled() const { return cancel != nullptr && cancel->load(std::memory_order_relaxed); }
};

size_t writeBody(char* data, size_t size, size_t count, void* context) {
    auto* transfer = static_cast<Transfer*>(context);
    const size_t bytes = size * count;
    if (transfer->cancelled()) return 0;
    // The size may not be known in advance (chunked or compressed bodies), so
    // the cap is enforced on what actually arrives.
    if (static_cast<std::int64_t>(bytes) > transfer->maxBytes - transfer->received) {
        transfer->tooLarge = true;
        return 0;
    }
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

// The seconds a connection may take to be set up.
long connectBound(const DownloadOptions& options) {
    long connectSeconds = options.connectSeconds;
    if (options.stallSeconds > 0 && options.stallSeconds < connectSeconds) {
        connectSeconds = options.stallSeconds;
    }
    return connectSeconds;
}

bool configure(const Curl& api, CURL* easy, const std::string& address,
               const DownloadOptions& options, Transfer* transfer) {
    const auto maxFileSize = static_cast<curl_off_t>(transfer->maxBytes);
    const long connectSeconds = connectBound(options);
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

std::string lowerFirst(std::string text) {
    if (!text.empty() && text[0] >= 'A' && text[0] <= 'Z')
        text[0] = static_cast<char>(text[0] + 32);
    return text;
}

}  // namespace

DownloadFailure DescribeCurlFailure(int curlCode, long httpStatus, int systemError,
                                    long timeoutSeconds) {
    using R = DownloadReason;
    switch (static_cast<CURLcode>(curlCode)) {
        case CURLE_OK:
            if (httpStatus >= 400) {
                return {R::HttpStatus, httpStatus, "HTTP " + std::to_string(httpStatus)};
            }
            return {R::Protocol, 0, "no answer"};
        case CURLE_HTTP_RETURNED_ERROR:
            return {R::HttpStatus, httpStatus, "HTTP " + std::to_string(httpStatus)};
        case CURLE_COULDNT_RESOLVE_HOST:
        case CURLE_COULDNT_RESOLVE_PROXY:
            return {R::Dns, 0, "name not resolved"};
        case CURLE_COULDNT_CONNECT:
            if (systemError == 0 || systemError == ECONNREFUSED) {
                return {R::Refused, 0, "connection refused"};
            }
            return {R::Refused, 0, "cannot connect: " + lowerFirst(std::strerror(systemError))};
        case CURLE_OPERATION_TIMEDOUT:
            return {R::Timeout, 0, "timed out after " + std::to_string(timeoutSeconds) + " s"};
        case CURLE_PEER_FAILED_VERIFICATION:
        case CURLE_SSL_CACERT_BADFILE:
        case CURLE_SSL_ISSUER_ERROR:
        case CURLE_SSL_PINNEDPUBKEYNOTMATCH:
        case CURLE_SSL_INVALIDCERTSTATUS:
            return {R::Tls, 0, "certificate not trusted"};
        case CURLE_SSL_CONNECT_ERROR:
        case CURLE_SSL_CERTPROBLEM:
        case CURLE_SSL_CIPHER:
        case CURLE_SSL_ENGINE_NOTFOUND:
        case CURLE_SSL_ENGINE_SETFAILED:
        case CURLE_SSL_ENGINE_INITFAILED:
        case CURLE_SSL_CRL_BADFILE:
        case CURLE_SSL_SHUTDOWN_FAILED:
        case CURLE_USE_SSL_FAILED:
            return {R::Tls, 0, "TLS handshake failed"};
        case CURLE_FILESIZE_EXCEEDED:
            return {R::TooLarge, 0, "larger than the size limit"};
        case CURLE_TOO_MANY_REDIRECTS:
            return {R::Redirects, 0, "too many redirects"};
        case CURLE_UNSUPPORTED_PROTOCOL:
            return {R::Protocol, 0, "not an http or https address"};
        case CURLE_URL_MALFORMAT:
            return {R::Protocol, 0, "malformed address"};
        case CURLE_GOT_NOTHING:
            return {R::Protocol, 0, "empty reply from the server"};
        case CURLE_RECV_ERROR:
        case CURLE_SEND_ERROR:
            if (systemError == ECONNRESET) return {R::Protocol, 0, "connection reset"};
            return {R::Protocol, 0, "receiving the reply failed"};
        case CURLE_OUT_OF_MEMORY:
            // Told apart from the machine's shortage by the caller: a header
            // line too long for libcurl's buffer.
            return {R::Protocol, 0, "a reply header too long"};
        case CURLE_PARTIAL_FILE:
            return {R::Protocol, 0, "the transfer ended early"};
        case CURLE_BAD_CONTENT_ENCODING:
            return {R::Protocol, 0, "bad content encoding"};
        case CURLE_WEIRD_SERVER_REPLY:
            return {R::Protocol, 0, "malformed reply"};
        default:
            break;
    }
    const Curl* api = curl();
    std::string text = api != nullptr ? api->easy_strerror(static_cast<CURLcode>(curlCode))
                                      : "libcurl error " + std::to_string(curlCode);
    return {R::Protocol, 0, lowerFirst(text)};
}

DownloadResult DownloadDocument(const std::string& address, const std::string& path,
                                const DownloadOptions& options) {
    auto failed = [&](DownloadFailure why) {
        if (options.failure != nullptr) *options.failure = std::move(why);
        return DownloadResult::Failed;
    };
    auto shortOf = [&](int error) {
        if (options.shortage != nullptr) *options.shortage = error;
        if (options.failure != nullptr) {
            *options.failure = {DownloadReason::Local, 0, std::strerror(error)};
        }
        return DownloadResult::LocalFailure;
    };
    const Curl* api = curl();
    if (api == nullptr) return failed({DownloadReason::Local, 0, "libcurl cannot be loaded"});
    OutputFile file(path);
    if (!file.isOpen()) {
        if (IsLocalShortage(file.error())) return shortOf(file.error());
        return failed({DownloadReason::Local, 0,
                       file.error() != 0 ? std::strerror(file.error()) : "not a regular file"});
    }

    Transfer transfer{&file, options.maxBytes < 0 ? 0 : options.maxBytes, options.cancel,
                      &options.reserve};
    EasyHandle easy(api->easy_init());
    if (!easy) return shortOf(ENOMEM);
    if (!configure(*api, easy.get(), address, options, &transfer)) {
        return failed({DownloadReason::Local, 0, "libcurl cannot be set up"});
    }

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
        char* contentType = nullptr;
        if (options.contentType != nullptr &&
            api->easy_getinfo(easy.get(), CURLINFO_CONTENT_TYPE, &contentType) == CURLE_OK) {
            options.contentType->assign(contentType != nullptr ? contentType : "");
        }
        return DownloadResult::Done;
    }
    // A refused socket() (no descriptor) ends in a failed connect with its
    // errno kept; a full disk in a failed write or close of the file.
    if (IsLocalShortage(file.error())) return shortOf(file.error());
    if (IsLocalShortage(transfer.socketError)) return shortOf(transfer.socketError);
    if (result == CURLE_COULDNT_CONNECT && IsLocalShortage(static_cast<int>(systemError))) {
        return shortOf(static_cast<int>(systemError));
    }
    if (result == CURLE_OUT_OF_MEMORY && memoryShort()) return shortOf(ENOMEM);
    if (transfer.tooLarge) {
        return failed({DownloadReason::TooLarge, 0, "larger than the size limit"});
    }
    if (transfer.cancelled()) return failed({DownloadReason::Local, 0, "cancelled"});
    if (file.error() != 0) {
        return failed({DownloadReason::Local, 0, std::strerror(file.error())});
    }
    // A time-out while connecting (the TLS handshake included) ran out the
    // connection's bound; one after it, the bound of a stalled transfer.
    curl_off_t pretransfer = 0;
    api->easy_getinfo(easy.get(), CURLINFO_PRETRANSFER_TIME_T, &pretransfer);
    if (result == CURLE_UNSUPPORTED_PROTOCOL) {
        // The address, a redirect, or a reply that is no HTTP (HTTP/0.9).
        auto web = [](const char* text) {
            const std::string_view view = text != nullptr ? text : "";
            return view.starts_with("http://") || view.starts_with("https://") ||
                   view.starts_with("HTTP://") || view.starts_with("HTTPS://");
        };
        char* fetched = nullptr;
        api->easy_getinfo(easy.get(), CURLINFO_EFFECTIVE_URL, &fetched);
        if (web(address.c_str()) && !web(fetched)) {
            return failed(
                {DownloadReason::Protocol, 0, "redirected to an address not http or https"});
        }
        if (web(fetched)) return failed({DownloadReason::Protocol, 0, "malformed reply"});
    }
    return failed(
        DescribeCurlFailure(result, status, static_cast<int>(systemError),
                            pretransfer == 0 ? connectBound(options) : options.stallSeconds));
}

bool DownloadToFile(const std::string& address, const std::string& path,
                    const DownloadOptions& options) {
    return DownloadDocument(address, path, options) == DownloadResult::Done;
}

}  // namespace vlmk
