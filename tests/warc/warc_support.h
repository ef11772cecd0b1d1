// What the WARC tests share: records made by hand, gzip members, and a sink
// that keeps everything the reader hands on.
#pragma once

#include <zlib.h>

#include <cstdint>
#include <limits>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "warc/reader.h"

namespace vlmk::warc::test {

// One gzip member (windowBits 31), or a zlib stream (15), or raw deflate (-15).
inline std::string deflateWith(std::string_view bytes, int windowBits) {
    z_stream stream{};
    if (deflateInit2(&stream, 6, Z_DEFLATED, windowBits, 8, Z_DEFAULT_STRATEGY) != Z_OK) {
        throw std::runtime_error("deflateInit2");
    }
    std::string out(deflateBound(&stream, bytes.size()), '\0');
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(bytes.data()));
    stream.avail_in = static_cast<uInt>(bytes.size());
    stream.next_out = reinterpret_cast<Bytef*>(out.data());
    stream.avail_out = static_cast<uInt>(out.size());
    if (deflate(&stream, Z_FINISH) != Z_STREAM_END) throw std::runtime_error("deflate");
    out.resize(stream.total_out);
    deflateEnd(&stream);
    return out;
}
inline std::string gzipMember(std::string_view bytes) { return deflateWith(bytes, 31); }

// A WARC record: its header lines, the Content-Length of `block`, the block.
inline std::string record(std::string_view headerLines, std::string_view block,
                          std::string_view version = "WARC/1.0") {
    std::string out(version);
    out += "\r\n";
    out += headerLines;
    out += "Content-Length: " + std::to_string(block.size()) + "\r\n\r\n";
    out += block;
    out += "\r\n\r\n";
    return out;
}

// A response record of an HTTP message.
inline std::string response(std::string_view uri, std::string_view http) {
    return record("WARC-Type: response\r\nWARC-Target-URI: " + std::string(uri) +
                      "\r\nWARC-Date: 2024-05-01T12:00:00Z\r\n"
                      "Content-Type: application/http; msgtype=response\r\n",
                  http);
}

// An HTTP message: status line, header lines (each ended by CR LF), body.
inline std::string http(std::string_view status, std::string_view headers, std::string_view body) {
    return std::string(status) + "\r\n" + std::string(headers) + "\r\n" + std::string(body);
}

struct ReadDocument {
    Document document;
    std::string body;
    std::string state;  // "open", "end" or "discard"
    std::size_t largestPiece = 0;
};

struct Read {
    std::vector<ReadDocument> documents;  // every document begun, in order
    std::vector<Damage> damages;

    // The target URIs of the documents that ended whole, or were voided.
    std::vector<std::string> uris(std::string_view state = "end") const {
        std::vector<std::string> found;
        for (const ReadDocument& document : documents) {
            if (document.state == state) found.push_back(document.document.targetUri);
        }
        return found;
    }
};

class Recorder : public Sink {
public:
    explicit Recorder(Read& read, std::size_t bodyLimit = std::numeric_limits<std::size_t>::max())
        : read_(read), bodyLimit_(bodyLimit) {}

    void begin(const Document& document) override {
        check(read_.documents.empty() || read_.documents.back().state != "open");
        read_.documents.push_back({document, "", "open", 0});
    }
    bool body(std::string_view bytes) override {
        check(open() && !bytes.empty());
        ReadDocument& document = read_.documents.back();
        document.body.append(bytes);
        document.largestPiece = std::max(document.largestPiece, bytes.size());
        return document.body.size() < bodyLimit_;
    }
    void end() override {
        check(open());
        read_.documents.back().state = "end";
    }
    void discard() override {
        check(open());
        read_.documents.back().state = "discard";
    }
    void damage(const Damage& damage) override {
        check(!open());
        read_.damages.push_back(damage);
    }

private:
    bool open() const { return !read_.documents.empty() && read_.documents.back().state == "open"; }
    static void check(bool order) {
        if (!order) throw std::logic_error("the sink was called out of order");
    }

    Read& read_;
    std::size_t bodyLimit_;
};

// Reads `file` fed in blocks of `block` bytes.
inline Read readWarc(std::string_view file,
                     std::size_t block = std::numeric_limits<std::size_t>::max(),
                     std::size_t bodyLimit = std::numeric_limits<std::size_t>::max()) {
    Read read;
    Recorder recorder(read, bodyLimit);
    Reader reader(recorder);
    for (std::size_t at = 0; at < file.size(); at += block) reader.feed(file.substr(at, block));
    reader.finish();
    return read;
}

}  // namespace vlmk::warc::test
