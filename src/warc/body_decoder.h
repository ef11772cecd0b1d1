// The payload of an HTTP message as the server meant it: a `chunked`
// transfer coding and a `gzip` or `deflate` content coding undone, bytes
// pushed in blocks of any size. A payload that does not start as its coding
// says (a writer that stored it decoded but kept the header) is handed on
// as it is. A coding that breaks off part-way ends the payload there, as a
// browser shows what it could decode.
#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "warc/inflater.h"

namespace vlmk::warc {

class BodyDecoder {
public:
    enum class Coding { None, Gzip, Deflate };
    // Receives the decoded bytes (never empty); returns false to stop.
    using Out = std::function<bool(std::string_view)>;

    // Starts a payload.
    void start(bool chunked, Coding coding);
    // Decodes the next bytes of the payload into `out`. Returns false once
    // `out` asked to stop; the bytes after are then not decoded.
    bool feed(std::string_view bytes, const Out& out);

private:
    enum class Chunk {
        Size,
        Extension,
        Data,
        DataEnd,
        Done,  // the last chunk, or a malformed one: the rest is ignored
        Plain  // not chunked after all
    };
    bool chunked(std::string_view bytes, const Out& out);
    bool sizeLine(char c);
    bool decode(std::string_view bytes, const Out& out);
    bool inflate(std::string_view bytes, const Out& out);

    Chunk chunk_ = Chunk::Plain;
    // The first size line, kept until it proves the payload chunked.
    bool firstLine_ = false;
    std::string firstLineBytes_;
    std::uint64_t size_ = 0;
    bool sizeDigits_ = false;
    bool lastChunk_ = false;

    enum class Decode { Pass, Sniff, Inflate, Done };
    Coding coding_ = Coding::None;
    Decode decode_ = Decode::Pass;
    std::string sniffed_;
    std::unique_ptr<Inflater> inflater_;
    std::unique_ptr<char[]> buffer_;
};

}  // namespace vlmk::warc
