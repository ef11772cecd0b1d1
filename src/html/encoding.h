// A document's encoding as the browser determines it, before a byte of it is
// decoded:
//  1. a byte-order mark at the start (UTF-8, UTF-16LE, UTF-16BE);
//  2. the charset parameter of the HTTP Content-Type, when it names an
//     encoding;
//  3. a <meta charset> or <meta http-equiv="Content-Type" content="...;
//     charset=..."> that a scan of the document's start finds (see
//     EncodingDetector), else an XML declaration's encoding at the very
//     start ("<?xml version="1.0" encoding="koi8-r"?>"; one naming UTF-16
//     means UTF-8, and "<?x" in UTF-16 without a byte-order mark means that
//     UTF-16);
//  4. none of these: a guess, UTF-8 when the bytes seen are valid UTF-8,
//     windows-1252 otherwise (the browser guesses statistically there).
// Labels are read by the Encoding Standard's table: "latin1", "iso-8859-1"
// and "us-ascii" name windows-1252, "gb2312" names GBK, "iso-2022-kr" the
// replacement encoding.
//
//     html::EncodingDetector detector(contentTypeHeader);
//     while (!detector.feed(block)) { hold block; read the next one; }
//     html::Decoder decoder(detector.result());  // see decoder.h
//
// Standard C++ only.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace vlmk::html {

// The encodings of the Encoding Standard.
enum class Encoding : std::uint8_t {
    Utf8,
    Ibm866,
    Iso8859_2,
    Iso8859_3,
    Iso8859_4,
    Iso8859_5,
    Iso8859_6,
    Iso8859_7,
    Iso8859_8,
    Iso8859_8I,
    Iso8859_10,
    Iso8859_13,
    Iso8859_14,
    Iso8859_15,
    Iso8859_16,
    Koi8R,
    Koi8U,
    Macintosh,
    Windows874,
    Windows1250,
    Windows1251,
    Windows1252,
    Windows1253,
    Windows1254,
    Windows1255,
    Windows1256,
    Windows1257,
    Windows1258,
    XMacCyrillic,
    Gbk,
    Gb18030,
    Big5,
    EucJp,
    Iso2022Jp,
    ShiftJis,
    EucKr,
    Replacement,
    Utf16Be,
    Utf16Le,
    XUserDefined,
};

// The encoding's name as the Standard writes it, and as a page's
// document.characterSet gives it: "UTF-8", "windows-1252", "Shift_JIS".
std::string_view encodingName(Encoding encoding);

// The encoding a label names (ASCII white space around it ignored, letters
// in any case), or nothing.
std::optional<Encoding> encodingForLabel(std::string_view label);

// The value of the first charset parameter of an HTTP Content-Type value as
// the browser's network stack reads it ("text/html; charset="koi8-r""
// gives koi8-r), or nothing when the value has none or its type has no "/".
// The value may still name no encoding.
std::optional<std::string> charsetOfContentType(std::string_view contentType);

enum class EncodingSource : std::uint8_t {
    ByteOrderMark,
    ContentType,
    XmlDeclaration,
    Meta,
    Guess,
};

struct DetectedEncoding {
    Encoding encoding = Encoding::Utf8;
    EncodingSource source = EncodingSource::Guess;
    // The length of the byte-order mark that begins the document (0: none);
    // it is no part of the text.
    std::uint8_t byteOrderMarkLength = 0;
};

// Decides a document's encoding from its first bytes, given in blocks of
// any size.
//
// The <meta> scan is the browser's: the HTML tokenizer over the bytes as
// windows-1252 (character references in values decoded; comments, <title>,
// <textarea>, <script>, <style>, <xmp>, <iframe>, <noembed>, <noframes> and
// <plaintext> hold no tags; <noscript> does, since the scan runs without
// scripting), taking the first <meta> whose attributes name an encoding. It
// looks through the whole head: it stops only once a start tag other than
// html, head, base, link, meta, object, script, noscript, style and title,
// or an end tag other than those of the last eight, has been seen and the
// scan has passed the document's 1,024th byte; so a <meta> anywhere in the
// head counts, and one after the body has begun counts only when it starts
// in the first 1,024 bytes. A <meta> naming UTF-16 means UTF-8, one naming
// x-user-defined means windows-1252.
//
// The browser scans a head however long it is; the detector scans at most
// `scanLimit` bytes, so that the caller holds no more than that before it
// may decode.
class EncodingDetector {
public:
    static constexpr std::size_t kDefaultScanLimit = std::size_t{1} << 20;

    // `contentType`: the value of the document's HTTP Content-Type header;
    // empty when there is none (a local file).
    explicit EncodingDetector(std::string_view contentType = {},
                              std::size_t scanLimit = kDefaultScanLimit);
    ~EncodingDetector();
    EncodingDetector(const EncodingDetector&) = delete;
    EncodingDetector& operator=(const EncodingDetector&) = delete;

    // Looks at the next bytes of the document. Returns true once the
    // encoding is decided: the bytes that follow cannot change it, and later
    // calls look at nothing. The guess looks at every byte given until
    // then, the whole of the deciding block included.
    bool feed(std::string_view block);
    // The document has ended (or the caller will wait no longer): decides
    // with what was seen, and returns the result.
    const DetectedEncoding& finish();

    bool decided() const { return decided_; }
    // The encoding; meaningful once decided() holds.
    const DetectedEncoding& result() const { return result_; }

private:
    friend DetectedEncoding detectEncoding(std::string_view, std::string_view);
    struct Scan;
    void decide(Encoding encoding, EncodingSource source, std::uint8_t byteOrderMarkLength = 0);
    void decideWithoutMeta();
    // False while the bytes seen may still begin a byte-order mark.
    bool lookAtByteOrderMark(bool complete);
    void lookAtXmlDeclaration(std::size_t newBytes, bool complete);
    void checkUtf8(std::string_view block);
    void scan(std::string_view bytes);

    std::optional<Encoding> contentTypeEncoding_;
    std::size_t scanLimit_;
    std::size_t seen_ = 0;
    // The document's first bytes, for the byte-order mark and the XML
    // declaration (up to its ">"); the first eight of any other document.
    std::string start_;
    bool byteOrderMarkDone_ = false;
    bool xmlDone_ = false;
    std::optional<Encoding> xmlEncoding_;
    // The UTF-8 check of the guess: the bytes of a sequence cut by the end
    // of a block, and whether an invalid one was seen.
    std::string utf8Tail_;
    bool invalidUtf8_ = false;
    // No bytes follow those given.
    bool complete_ = false;
    std::unique_ptr<Scan> scan_;
    bool decided_ = false;
    DetectedEncoding result_;
};

// The encoding of a whole document (or of as much of its start as the
// caller has) given at once.
DetectedEncoding detectEncoding(std::string_view document, std::string_view contentType = {});

}  // namespace vlmk::html
