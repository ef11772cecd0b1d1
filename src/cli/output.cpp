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

namespace {

// The length of the valid UTF-8 character that begins at `bytes[i]` (2 to
// 4), or 0 when none does: no overlong form, no surrogate, nothing past
// U+10FFFF.
std::size_t utf8Length(std::string_view bytes, std::size_t i) {
    const auto lead = static_cast<unsigned char>(bytes[i]);
    std::size_t length = 0;
    unsigned char low = 0x80, high = 0xBF;  // bounds of the second byte
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        if (lead == 0xE0) low = 0xA0;
        if (lead == 0xED) high = 0x9F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        if (lead == 0xF0) low = 0x90;
        if (lead == 0xF4) high = 0x8F;
    } else {
        return 0;
    }
    if (bytes.size() - i < length) return 0;
    const auto second = static_cast<unsigned char>(bytes[i + 1]);
    if (second < low || second > high) return 0;
    for (std::size_t k = 2; k < length; ++k) {
        if ((static_cast<unsigned char>(bytes[i + k]) & 0xC0) != 0x80) return 0;
    }
    return length;
}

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
        const std::size_t length = utf8Length(bytes, i);
        if (length == 0) {
            out.push_back(byte <= 0x9F ? '?' : bytes[i]);  // a stray byte
            ++i;
        } else if (byte == 0xC2 && static_cast<unsigned char>(bytes[i + 1]) <= 0x9F) {
            out.push_back('?');  // U+0080 to U+009F
            i += length;
        } else {
            out.append(bytes.substr(i, length));
            i += length;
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
