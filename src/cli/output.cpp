#include "cli/output.h"

#include <unistd.h>

#include <cerrno>

#include "platform/failure.h"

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

ResultFileOutput::ResultFileOutput(const std::string& path) {
    try {
        file_.emplace(path);
    } catch (const ResultFileFailure& failure) {
        throw Failure(path + ": " + failure.what());
    }
}

void ResultFileOutput::put(std::string_view bytes) {
    try {
        file_->put(bytes);
    } catch (const ResultFileFailure& failure) {
        throw OutputError{failure.errorNumber()};
    }
}

void ResultFileOutput::finish() {
    try {
        file_->complete();
    } catch (const ResultFileFailure& failure) {
        throw OutputError{failure.errorNumber()};
    }
}

}  // namespace vlmk
