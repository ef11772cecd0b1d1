// Where the rows go: standard output, or the result files of -o and --csv
// through the program's writer of result files (platform/result_file.h).
//
// Every write either completes or throws OutputError; nothing here reports
// on its own.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "platform/result_file.h"

namespace vlmk {

// Results could not be written: the run is abandoned. Deliberately not a
// std::exception, so no step of the run takes it for a document's failure.
// EPIPE means the reader went away, which ends the tool quietly.
struct OutputError {
    int errorNumber;
    // Where the rows are kept when a result file written in place could not
    // take them (see ResultFileFailure::keptIn); usually empty.
    std::string keptIn = {};
};

// Writes all of `bytes` to `fd`, retrying short writes and interruptions;
// throws OutputError.
void writeAll(int fd, std::string_view bytes);

// Appends `bytes` to `out` as a terminal may show them: control characters
// become "?", so text from a page or a file name cannot move the cursor,
// retitle the window or clear the screen. They are C0 but tab, line feed and
// NUL; DEL; C1 written in UTF-8 (U+0080 to U+009F); and a byte 0x80 to 0x9F
// that is no part of a valid UTF-8 character, which a terminal set for an
// 8-bit character set takes for C1 (0x9B opens a control sequence). Valid
// UTF-8 and other bytes go through as they are.
void AppendForTerminal(std::string& out, std::string_view bytes);

// `text` for one line of a terminal: as AppendForTerminal, and tab, line feed
// and NUL become "?" too; at most `limit` characters (a UTF-8 character or a
// stray byte each), no UTF-8 character cut.
std::string TerminalLine(std::string_view text, std::size_t limit);

// Writes a message to `fd`, through AppendForTerminal when `fd` is a
// terminal; a message that cannot be written is dropped.
void WriteMessage(int fd, std::string_view text);

// Buffered output to one descriptor, written in large blocks. The descriptor
// stays the caller's. When it is a terminal, bytes go through
// AppendForTerminal; anywhere else they go out exactly as put.
class Output {
public:
    explicit Output(int fd);
    void put(std::string_view bytes) {
        if (bytes.size() >= kBlock && !terminal_) {  // not held twice
            flush();
            writeAll(fd_, bytes);
            return;
        }
        if (terminal_) {
            AppendForTerminal(buffer_, bytes);
        } else {
            buffer_.append(bytes);
        }
        if (buffer_.size() >= kBlock) flush();
    }
    // The same for two pieces, one after the other (a row and its end).
    void put(std::string_view bytes, std::string_view more) {
        if (terminal_ || buffer_.size() + bytes.size() + more.size() >= kBlock) {
            put(bytes);
            put(more);
            return;
        }
        buffer_.append(bytes).append(more);
    }
    void flush();
    void finish() { flush(); }
    // Whether the bytes go to a terminal (and so through AppendForTerminal).
    bool terminal() const { return terminal_; }

private:
    // Blocks of 128 KiB: large enough that writing costs little, small enough
    // that a reader at the other end of a pipe takes one while the next
    // is being filled, rather than waiting for a large one.
    static constexpr std::size_t kBlock = 1u << 17;
    // A pipe is grown to hold this much, a few blocks.
    static constexpr std::size_t kPipeBytes = 1u << 20;
    int fd_;
    bool terminal_;
    std::string buffer_;
};

// A result file of -o or --csv. An existing regular file (perhaps one of the
// documents being read) keeps its content until the run completes, so it is
// never lost to a run that fails or is interrupted; links are followed, and
// FIFOs, devices and /dev/stdout are written as the rows come (see
// ResultFile).
class ResultFileOutput {
public:
    // Throws vlmk::Failure ("PATH: reason") when the file cannot be opened.
    explicit ResultFileOutput(const std::string& path);
    void put(std::string_view bytes);
    void put(std::string_view bytes, std::string_view more);
    // Puts the file in place. Throws OutputError.
    void finish();

private:
    std::optional<ResultFile> file_;
};

}  // namespace vlmk
