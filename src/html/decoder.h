// A document's bytes decoded to UTF-8 text as the browser decodes them:
// each encoding's decoder as the Encoding Standard writes it, over the
// Standard's indexes (read from ICU's converters, see encoding_tables.h).
// Bytes that are no character of the encoding give U+FFFD, as many as the
// Standard's decoder gives; the bytes it gives back to the stream (an ASCII
// byte after a lead byte that it does not complete) are read again.
//
//     html::Decoder decoder(detector.result());
//     std::string text;
//     while (more) decoder.decode(block, text);
//     decoder.finish(text);
//
// Blocks may be of any size: a character cut by the end of one is completed
// by the next.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "html/encoding.h"
#include "url/url.h"

namespace vlmk::html {

class Decoder {
public:
    // Decodes by `encoding`; no byte-order mark is skipped.
    explicit Decoder(Encoding encoding);
    // Decodes a document whose encoding was detected: the byte-order mark
    // is skipped; a guessed encoding keeps each valid UTF-8 sequence and
    // takes each other byte as its windows-1252 character, so that the text
    // of a valid UTF-8 document is its bytes, and no byte of any other is
    // lost.
    explicit Decoder(const DetectedEncoding& detected);

    // Appends the text of the next bytes to `out`.
    void decode(std::string_view bytes, std::string& out);
    // The document has ended: appends what a character cut by the end
    // gives.
    void finish(std::string& out);
    // Starts over for another document in the same encoding.
    void reset();
    // The length of the start of `bytes` whose text is the bytes
    // themselves, from the decoder's present state: complete valid UTF-8
    // sequences for UTF-8 and the guess, ASCII for a single-byte encoding;
    // 0 for the others, or while a byte-order mark or a cut character is
    // pending. The caller may take those bytes as text instead of decoding
    // them; the decoder's state is what decoding them would leave.
    std::size_t ownTextLength(std::string_view bytes) const;
    // Whether no character is cut and no byte-order mark is still to skip:
    // what comes next decodes as it would after startMidway().
    bool betweenCharacters() const;
    // Starts over to decode a document from a point between characters
    // (no byte-order mark is skipped there).
    void startMidway();
    // Whether a "<" byte is always the character "<" and never a byte of
    // another character (every encoding but UTF-16, ISO-2022-JP and the
    // replacement encoding): markup may then be looked for in the bytes.
    bool asciiCompatible() const {
        return kind_ != Kind::Utf16 && kind_ != Kind::Iso2022Jp && kind_ != Kind::Replacement;
    }

    Encoding encoding() const { return encoding_; }

private:
    enum class Kind : std::uint8_t {
        Utf8,
        Guess,
        SingleByte,
        Gb18030,
        Big5,
        EucJp,
        Iso2022Jp,
        ShiftJis,
        EucKr,
        Utf16,
        Replacement,
    };
    // The states of ISO-2022-JP.
    enum class Jis : std::uint8_t {
        Ascii,
        Roman,
        Katakana,
        LeadByte,
        TrailByte,
        EscapeStart,
        Escape
    };
    static constexpr int kEnd = -1;

    void put(int byte, std::string& out);
    void putUtf8(int byte, std::string& out);
    void putGb18030(int byte, std::string& out);
    void putIso2022Jp(int byte, std::string& out);
    void putUtf16Unit(char32_t unit, std::string& out);
    bool atRest() const;
    void decodeGuess(std::string_view bytes, std::string& out);

    Kind kind_;
    Encoding encoding_;
    std::uint8_t byteOrderMarkLength_ = 0;
    std::uint8_t toSkip_ = 0;
    const std::array<char16_t, 128>* table_ = nullptr;

    // The decoders' state, as the Standard names it.
    unsigned char lead_ = 0;  // Big5, EUC-JP, Shift_JIS, EUC-KR, ISO-2022-JP; gb18030 first
    unsigned char second_ = 0;
    unsigned char third_ = 0;
    bool jis0212_ = false;
    Jis jisState_ = Jis::Ascii;
    Jis jisOutputState_ = Jis::Ascii;
    bool jisOutput_ = false;
    char32_t codePoint_ = 0;  // UTF-8
    std::uint8_t needed_ = 0;
    std::uint8_t seen_ = 0;
    unsigned char lower_ = 0x80;
    unsigned char upper_ = 0xBF;
    int utf16Lead_ = -1;  // the first byte of a UTF-16 unit
    char32_t leadSurrogate_ = 0;
    bool replaced_ = false;
    // The guess: a UTF-8 sequence cut by the end of a block.
    std::string held_;
};

// The encoding the query of an address in a document of `encoding` takes,
// as the browser encodes it: UTF-8 for UTF-8, UTF-16 and replacement
// documents, the document's own encoding for any other. A character the
// encoding lacks is left to the URL parser (it writes "&#N;").
// ISO-2022-JP writes each character apart, in its own escape sequences.
const url::QueryEncoding& queryEncodingFor(Encoding encoding);

}  // namespace vlmk::html
