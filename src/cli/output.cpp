#include "cli/output.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "platform/failure.h"
#include "unicode/utf8.h"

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

namespace {

// AppendForTerminal and TerminalLine: at most `limit` characters.
void appendShown(std::string& out, std::string_view bytes, bool oneLine, std::size_t limit) {
    std::size_t characters = 0;
    for (std::size_t i = 0; i < bytes.size() && characters < limit; ++characters) {
        const auto byte = static_cast<unsigned char>(bytes[i]);
        if (byte < 0x80) {
            const bool kept = !oneLine && (byte == '\t' || byte == '\n' || byte == 0);
            out.push_back((byte < 0x20 && !kept) || byte == 0x7F ? '?' : bytes[i]);
            ++i;
            continue;
        }
        const int length = Utf8SequenceLength(
            reinterpret_cast<const unsigned char*>(bytes.data()) + i, bytes.size() - i);
        if (length <= 0) {
            out.push_back(byte <= 0x9F ? '?' : bytes[i]);  // a stray byte
            ++i;
        } else if (byte == 0xC2 && static_cast<unsigned char>(bytes[i + 1]) <= 0x9F) {
            out.push_back('?');  // U+0080 to U+009F
            i += static_cast<std::size_t>(length);
        } else {
            out.append(bytes.substr(i, static_cast<std::size_t>(length)));
            i += static_cast<std::size_t>(length);
        }
    }
}

}  // namespace

void AppendForTerminal(std::string& out, std::string_view bytes) {
    appendShown(out, bytes, false, std::string_view::npos);
}

std::string TerminalLine(std::string_view text, std::size_t limit) {
    std::string line;
    appendShown(line, text, true, limit);
    return line;
}

void WriteMessage(int fd, std::string_view text) {
    try {
        if (isatty(fd) == 1) {
            std::string shown;
            AppendForTerminal(shown, text);
            writeAll(fd, shown);
        } else {
            writeAll(fd, text);
        }
    } catch (const OutputError&) {
        // Messages that cannot be shown are not worth ending the tool for.
    }
}

Output::Output(int fd) : fd_(fd), terminal_(isatty(fd) == 1) {
    buffer_.reserve(kBlock + 4096);
    // A pipe that holds a few blocks takes each in one write while its
    // reader is busy with the one before, rather than both waking for every
    // 64 KiB. A pipe the system will not grow stays as it is.
    const int held = ::fcntl(fd, F_GETPIPE_SZ);
    if (held >= 0 && static_cast<std::size_t>(held) < kPipeBytes) {
        ::fcntl(fd, F_SETPIPE_SZ, static_cast<int>(kPipeBytes));
    }
}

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

void ResultFileOutput::put(std::string_view bytes, std::string_view more) {
    try {
        file_->put(bytes, more);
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
