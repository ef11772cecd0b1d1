#include "platform/download.h"

#include <curl/curl.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <memory>
#include <mutex>

namespace vlmk {
namespace {

// How long one wait for network activity lasts at most, so that a cancel
// request is seen within this time even while the server sends nothing.
constexpr int kPollMilliseconds = 100;

bool initialiseCurl() {
    static std::once_flag once;
    static bool ready = false;
    // Never cleaned up: other threads may still be downloading at exit.
    std::call_once(once, [] { ready = curl_global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK; });
    return ready;
}

struct EasyDeleter {
    void operator()(CURL* easy) const { curl_easy_cleanup(easy); }
};
struct MultiDeleter {
    void operator()(CURLM* multi) const { curl_multi_cleanup(multi); }
};
using EasyHandle = std::unique_ptr<CURL, EasyDeleter>;
using MultiHandle = std::unique_ptr<CURLM, MultiDeleter>;

class OutputFile {
public:
    explicit OutputFile(const std::string& path) {
        // O_NONBLOCK keeps a FIFO planted at the path from blocking the open; it is refused
        // below, and has no effect on a regular file.
        fd_ = open(path.c_str(), O_WRONLY | O_TRUNC | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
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

    bool write(const char* data, size_t size) {
        while (size > 0) {
            ssize_t done = ::write(fd_, data, size);
            if (done < 0) {
                if (errno == EINTR) continue;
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
        return ::close(fd) == 0;
    }

private:
    int fd_ = -1;
};

struct Transfer {
    OutputFile* file;
    std::int64_t maxBytes;
    const std::atomic<bool>* cancel;
    std::int64_t received = 0;

    bool cancelled() const { return cancel != nullptr && cancel->load(std::memory_order_relaxed); }
};

size_t writeBody(char* data, size_t size, size_t count, void* context) {
    auto* transfer = static_cast<Transfer*>(context);
    const size_t bytes = size * count;
    if (transfer->cancelled()) return 0;
    // The size may not be known in advance (chunked or compressed bodies), so
    // the cap is enforced on what actually arrives.
    if (static_cast<std::int64_t>(bytes) > transfer->maxBytes - transfer->received) return 0;
    if (!transfer->file->write(data, bytes)) return 0;
    transfer->received += static_cast<std::int64_t>(bytes);
    return bytes;
}

int onProgress(void* context, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
    return static_cast<Transfer*>(context)->cancelled() ? 1 : 0;
}

bool configure(CURL* easy, const std::string& address, const DownloadOptions& options,
               Transfer* transfer) {
    const auto maxFileSize = static_cast<curl_off_t>(transfer->maxBytes);
    return curl_easy_setopt(easy, CURLOPT_URL, address.c_str()) == CURLE_OK &&
           curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "http,https") == CURLE_OK &&
           curl_easy_setopt(easy, CURLOPT_REDIR_PROTOCOLS_STR, "http,https") == CURLE_OK &&
           curl_easy_setopt(easy, CURLOPT_FOLLOWLOCATION, 1L) == CURLE_OK &&
           curl_easy_setopt(easy, CURLOPT_MAXREDIRS, 10L) == CURLE_OK &&
           curl_easy_setopt(easy, CURLOPT_FAILONERROR, 1L) == CURLE_OK &&
           curl_easy_setopt(easy, CURLOPT_ACCEPT_ENCODING, "") == CURLE_OK &&
           curl_easy_setopt(easy, CURLOPT_USERAGENT, "Vellumark/0.1") == CURLE_OK &&
           curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L) == CURLE_OK &&
           curl_easy_setopt(easy, CURLOPT_CONNECTTIMEOUT, options.connectSeconds) == CURLE_OK &&
           curl_easy_setopt(easy, CURLOPT_LOW_SPEED_LIMIT, 100L) == CURLE_OK &&
           curl_easy_setopt(easy, CURLOPT_LOW_SPEED_TIME, options.stallSeconds) == CURLE_OK &&
           curl_easy_setopt(easy, CURLOPT_MAXFILESIZE_LARGE, maxFileSize) == CURLE_OK &&
           curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, writeBody) == CURLE_OK &&
           curl_easy_setopt(easy, CURLOPT_WRITEDATA, transfer) == CURLE_OK &&
           curl_easy_setopt(easy, CURLOPT_XFERINFOFUNCTION, onProgress) == CURLE_OK &&
           curl_easy_setopt(easy, CURLOPT_XFERINFODATA, transfer) == CURLE_OK &&
           curl_easy_setopt(easy, CURLOPT_NOPROGRESS, 0L) == CURLE_OK;
}

// Runs the transfer on its own multi handle rather than curl_easy_perform,
// which waits up to a second between progress calls while nothing arrives;
// this loop looks at the cancel flag after every short wait instead.
CURLcode perform(CURL* easy, const Transfer& transfer) {
    MultiHandle multi(curl_multi_init());
    if (!multi || curl_multi_add_handle(multi.get(), easy) != CURLM_OK) return CURLE_FAILED_INIT;
    CURLcode result = CURLE_ABORTED_BY_CALLBACK;
    int running = 1;
    while (!transfer.cancelled()) {
        if (curl_multi_perform(multi.get(), &running) != CURLM_OK) {
            result = CURLE_FAILED_INIT;
            break;
        }
        if (running == 0) {
            int left = 0;
            result = CURLE_FAILED_INIT;
            while (CURLMsg* message = curl_multi_info_read(multi.get(), &left)) {
                if (message->msg == CURLMSG_DONE) result = message->data.result;
            }
            break;
        }
        if (curl_multi_poll(multi.get(), nullptr, 0, kPollMilliseconds, nullptr) != CURLM_OK) {
            result = CURLE_FAILED_INIT;
            break;
        }
    }
    curl_multi_remove_handle(multi.get(), easy);
    return result;
}

}  // namespace

bool DownloadToFile(const std::string& address, const std::string& path,
                    const DownloadOptions& options) {
    if (!initialiseCurl()) return false;
    OutputFile file(path);
    if (!file.isOpen()) return false;

    Transfer transfer{&file, options.maxBytes < 0 ? 0 : options.maxBytes, options.cancel};
    EasyHandle easy(curl_easy_init());
    if (!easy || !configure(easy.get(), address, options, &transfer)) return false;

    const CURLcode result = perform(easy.get(), transfer);
    long status = 0;
    curl_easy_getinfo(easy.get(), CURLINFO_RESPONSE_CODE, &status);
    const bool closed = file.close();
    return result == CURLE_OK && status > 0 && status < 400 && closed;
}

}  // namespace vlmk
