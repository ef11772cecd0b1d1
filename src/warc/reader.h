// The documents of a WARC file, read from its bytes as they come (a local
// file read in blocks, or a download), in memory bounded whatever the size
// of the file or of a record.
//
//     class Collect : public warc::Sink { ... };
//     Collect sink;
//     warc::Reader reader(sink);
//     while (more) reader.feed(block);
//     reader.finish();
//
// The file may be uncompressed, compressed record by record (one gzip member
// per record, the usual form) or compressed as one gzip stream; the form is
// told by its first bytes. Blocks may be of any size, down to one byte.
//
// A document is every `response` record whose HTTP status is 2xx and whose
// HTTP Content-Type is text/html or application/xhtml+xml (or missing), and
// every `resource` record of those types (its own Content-Type), in record
// order; other records are read past. A document's body is the payload
// after the HTTP headers, with a `chunked` transfer coding and a `gzip` or
// `deflate` content coding undone where the writer stored them as received
// (a body that does not start as the coding says is taken as stored
// decoded); it is handed on in pieces as it is read.
//
// Damage (a gzip member cut short or corrupt, a Content-Length that does
// not match the record, a record without headers, bytes that are no record)
// is told once per damage, the damaged record gives no document (one whose
// body had begun is told void), and reading goes on at the next record that
// can be found: the next gzip member, or the next line that starts with
// "WARC/1.". A Content-Length too long runs over the records after it: in a
// file compressed record by record, the next member ends the damaged
// record; otherwise the bytes read since its block began are searched again
// for records, as far back as 64 KiB before the damage shows. A record that
// starts a gzip member is whole only once the member's check matches, or
// once the next record follows in the same member (its end() comes then);
// a member whose check fails voids it, and is told once, at its offset.
//
// A Reader is used by one thread at a time; its sink is called on the
// thread that feeds it.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

namespace vlmk::warc {

// Whether a stream that starts with `start` is a WARC file: "WARC/1.0" or
// "WARC/1.1" at its start, after an optional gzip layer. NeedMore when
// `start` is too short to tell (pass more bytes, or take NotWarc at the
// end of the stream).
enum class Recognition { Warc, NotWarc, NeedMore };
Recognition recognise(std::string_view start);

struct Document {
    std::string targetUri;  // WARC-Target-URI, without WARC/1.0's angle brackets
    std::string date;       // WARC-Date, as written
    // The HTTP Content-Type of a response record, the record's own
    // Content-Type for a resource record, as written; empty when missing.
    std::string contentType;
    // Where the record starts: the byte offset of its gzip member in a file
    // compressed record by record (a record that starts a member), its
    // position in the uncompressed bytes otherwise.
    std::uint64_t offset = 0;
};

struct Damage {
    // The offset of the damaged record (as Document::offset), or where the
    // damage was met when no record was being read: in the file for bytes
    // between gzip members, in the uncompressed bytes otherwise.
    std::uint64_t offset = 0;
    std::string reason;  // a few words: "gzip member cut short"
};

// What the reader hands on. For each document: begin(), body() any number
// of times, then end() when the record proved whole, or discard() when it
// proved damaged (then damage() follows). damage() may also come outside
// any document.
class Sink {
public:
    virtual ~Sink() = default;
    virtual void begin(const Document& document) = 0;
    // The next bytes of the body (never empty). Returns false to have the
    // rest of this body skipped: the record is still read to its end and
    // checked, and end() or discard() still comes.
    virtual bool body(std::string_view bytes) = 0;
    virtual void end() = 0;
    // The document begun is void: whatever came of its body is to be dropped.
    virtual void discard() = 0;
    virtual void damage(const Damage& damage) = 0;
};

class Reader {
public:
    explicit Reader(Sink& sink);
    ~Reader();
    Reader(const Reader&) = delete;
    Reader& operator=(const Reader&) = delete;

    // Reads the next bytes of the file.
    void feed(std::string_view bytes);
    // The file has ended: a record or gzip member left open is damage.
    // Nothing may be fed after.
    void finish();

private:
    class Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace vlmk::warc
