// Streaming inflate (ISA-L's igzip, chosen by bench/warc/inflate_bench.cpp:
// more than twice zlib's speed; libdeflate inflates only whole buffers),
// behind a small interface so the reader's logic does not depend on it.
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>

struct inflate_state;

namespace vlmk::warc {

class Inflater {
public:
    enum class Format { Gzip, Zlib, Raw };
    enum class Status {
        Going,    // needs more input, or more room for output
        Ended,    // the stream (one gzip member) ended, its check matched
        Damaged,  // not a stream of this format, or a corrupt one
    };

    Inflater();
    ~Inflater();
    Inflater(const Inflater&) = delete;
    Inflater& operator=(const Inflater&) = delete;

    // Starts a new stream.
    void start(Format format);
    // Inflates from the front of `in` into `out` (room for `capacity`
    // bytes): `used` input bytes were taken, `written` output bytes given.
    // Once Ended, `used` stops at the stream's end; the bytes after it are
    // left. ISA-L reads ahead, so the end may lie before `in`, in bytes of
    // earlier calls: then `used` is 0 and givenBack() holds those bytes,
    // which come before `in`.
    Status inflate(std::string_view in, char* out, std::size_t capacity, std::size_t& used,
                   std::size_t& written);
    // The bytes of earlier calls that follow the stream's end (see inflate()).
    const std::string& givenBack() const { return givenBack_; }

private:
    std::unique_ptr<inflate_state> state_;
    Format format_ = Format::Gzip;
    // The last bytes taken, as far back as ISA-L may give back.
    std::string history_;
    std::string givenBack_;
};

}  // namespace vlmk::warc
