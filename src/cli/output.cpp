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

void AppendForTerminal(std::string& out, std::string_view bytes) {
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        const auto byte = static_cast<unsigned char>(bytes[i]);
        if (byte == 0xC2 && i + 1 < bytes.size()) {
            const auto next = static_cast<unsigned char>(bytes[i + 1]);
            if (next >= 0x80 && next <= 0x9F) {  // U+0080 to U+009F
                out.push_back('?');
                ++i;
                continue;
            }
        }
        const bool control = (byte < 0x20 && byte != '\t' && byte != '\n' && byte != 0) ||
                             byte == 0x7F;
        out.push_back(control ? '?' : bytes[i]);
    }
}

Output::Output(int fd) : fd_(fd), terminal_(isatty(fd) == 1) { buffer_.reserve(kBlock + 4096); }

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
        throw OutputError{failure.errorNumber(), failure.keptIn()};
    }
}

}  // namespace vlmk
