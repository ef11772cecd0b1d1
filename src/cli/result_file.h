// Where the rows go: standard output or the result files of -o and --csv.
//
// Every write either completes or throws OutputError; nothing here reports
// on its own.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace vlmk {

// Results could not be written: the run is abandoned. Deliberately not a
// std::exception, so no step of the run takes it for a document's failure.
// EPIPE means the reader went away, which ends the tool quietly.
struct OutputError {
    int errorNumber;
};

// Writes all of `bytes` to `fd`, retrying short writes and interruptions;
// throws OutputError.
void writeAll(int fd, std::string_view bytes);

// Buffered output to one descriptor, written in large blocks. The descriptor
// stays the caller's.
class Output {
public:
    explicit Output(int fd);
    virtual ~Output() = default;
    void put(std::string_view bytes) {
        buffer_.append(bytes);
        if (buffer_.size() >= kBlock) flush();
    }
    void flush();
    // Flushes; a result file is completed under its own name.
    virtual void finish() { flush(); }

protected:
    int fd_;

private:
    static constexpr std::size_t kBlock = 1u << 20;
    std::string buffer_;
};

// A result file, written under a temporary name beside it and put in place
// only when complete, so an existing file (perhaps one of the documents
// being read) is never lost to a run that fails or is interrupted. The
// temporary file is removed when the object goes unfinished, and by the
// signal clean-up (it is tracked as a temporary file).
class ResultFile : public Output {
public:
    // Throws vlmk::Failure ("PATH: reason") when the temporary file cannot be
    // made.
    explicit ResultFile(const std::string& path);
    ~ResultFile() override;
    // Throws OutputError when the file cannot be completed.
    void finish() override;

private:
    std::string path_;
    std::string temp_;
};

}  // namespace vlmk
