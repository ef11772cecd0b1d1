// Fuzzes the document encodings: any bytes never crash the detector or a
// decoder; a decoder gives valid UTF-8, and the same text for the document
// cut into three blocks as for the whole; the detector decides the same
// from blocks as from the whole, but for a guess, which looks only at the
// bytes given before it decided.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "html/decoder.h"
#include "html/encoding.h"

namespace {

using vlmk::html::Encoding;

// Lead bytes C0, C1, F5 and above, and stray continuation bytes, get length 0 and fail at once.
// For other leads the continuation bytes are gathered into a code point, which must then not be
// overlong, above 0x10FFFF or a surrogate.
bool validUtf8(std::string_view text) {
    for (std::size_t i = 0; i < text.size();) {
        const auto lead = static_cast<unsigned char>(text[i]);
        std::size_t length = lead < 0x80                    ? 1
                             : lead >= 0xC2 && lead <= 0xDF ? 2
                             : lead >= 0xE0 && lead <= 0xEF ? 3
                             : lead >= 0xF0 && lead <= 0xF4 ? 4
                                                            : 0;
        if (length == 0 || i + length > text.size()) return false;
        // The mask keeps the lead's payload bits: 0x1F for two bytes, 0x0F for three, 0x07 for
        // four.
        char32_t c = length == 1 ? lead : lead & (0x3F >> (length - 1));
        for (std::size_t k = 1; k < length; ++k) {
            const auto byte = static_cast<unsigned char>(text[i + k]);
            if ((byte & 0xC0) != 0x80) return false;
            c = (c << 6) | (byte & 0x3F);
        }
        // This is the smallest code point each length may carry. For example, "\xE0\x80\x80"
        // decodes to 0, below 0x800, so it is refused as overlong.
        const char32_t least[] = {0, 0, 0x80, 0x800, 0x10000};
        if (c < least[length] || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) return false;
        i += length;
    }
    return true;
}

std::string decode(vlmk::html::Decoder& decoder, std::string_view document, std::size_t first,
                   std::size_t second) {
    std::string text;
    // The same decoder is run more than once, so it is reset to keep state from an earlier run out
    // of this one.
    decoder.reset();
    decoder.decode(document.substr(0, first), text);
    decoder.decode(document.substr(first, second - first), text);
    decoder.decode(document.substr(second), text);
    decoder.finish(text);
    return text;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 3) return 0;
    const std::string_view document(reinterpret_cast<const char*>(data + 3), size - 3);
    // Taking data[0] modulo one more than XUserDefined's value gives an enumerator value from 0 to
    // XUserDefined.
    const auto encoding =
        static_cast<Encoding>(data[0] % (static_cast<int>(Encoding::XUserDefined) + 1));
    // This gives 0 <= first <= second <= size. For example, with size 10, data[1] 25 and data[2]
    // 20, first is 25 % 11 = 3 and second is 3 + 20 % 8 = 7.
    const std::size_t first = data[1] % (document.size() + 1);
    const std::size_t second = first + data[2] % (document.size() - first + 1);

    vlmk::html::Decoder decoder(encoding);
    // Both cuts at the end put every byte in the first call and leave two empty calls.
    const std::string whole = decode(decoder, document, document.size(), document.size());
    if (!validUtf8(whole) || decode(decoder, document, first, second) != whole) std::abort();
    vlmk::html::Decoder guess(
        vlmk::html::DetectedEncoding{encoding, vlmk::html::EncodingSource::Guess, 0});
    const std::string guessed = decode(guess, document, document.size(), document.size());
    if (!validUtf8(guessed) || decode(guess, document, first, second) != guessed) std::abort();

    const vlmk::html::DetectedEncoding once = vlmk::html::detectEncoding(document);
    vlmk::html::EncodingDetector detector;
    // Once a feed returns true, the && stops all later feeds and finish() is skipped.
    if (!detector.feed(document.substr(0, first)) &&
        !detector.feed(document.substr(first, second - first)) &&
        !detector.feed(document.substr(second))) {
        detector.finish();
    }
    const vlmk::html::DetectedEncoding& blocks = detector.result();
    if (once.source != vlmk::html::EncodingSource::Guess &&
        (blocks.source != once.source || blocks.encoding != once.encoding ||
         blocks.byteOrderMarkLength != once.byteOrderMarkLength)) {
        std::abort();
    }
    return 0;
}
