// The browser's search for a <meta> that names the document's encoding (see
// EncodingDetector in encoding.h): the HTML tokenizer (tokenizer.h) over the
// raw bytes, in blocks of any size, without scripting or foreign content,
// taking the first <meta> start tag whose attributes name an encoding, and
// giving up once the head is over and 1,024 bytes are behind.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

#include "html/encoding.h"
#include "html/tokenizer.h"

namespace vlmk::html::detail {

// The encoding a <meta> tag's kept attributes (lower-case names, decoded
// values, in the order written, repeated names kept) name, before the rules
// for UTF-16 and x-user-defined; nothing when they name none. The browser's
// reading: a charset attribute decides, the last one where there are
// several; else a content attribute's "charset=" (the last such attribute),
// when some http-equiv attribute is "Content-Type".
std::optional<Encoding> encodingOfMeta(std::span<const Attribute> attributes);

// The value after the first "charset" followed by "=" in a <meta>'s content
// attribute, as the browser extracts it; empty when there is none.
std::string_view charsetOfMetaContent(std::string_view content);

class MetaPrescan : private TagSink {
public:
    enum class Result : std::uint8_t {
        More,   // give the next bytes
        Found,  // encoding() is what a <meta> names
        Over,   // the search is over without a <meta>
    };

    MetaPrescan();

    Result feed(std::string_view block);
    Encoding encoding() const { return encoding_; }

private:
    void startTag(const StartTag& tag) override;
    void endTag(std::string_view name) override;
    void end(Result result);

    Tokenizer tokenizer_;
    std::uint64_t offset_ = 0;  // the bytes given so far
    bool inHead_ = true;
    Result result_ = Result::More;
    Encoding encoding_ = Encoding::Utf8;
};

}  // namespace vlmk::html::detail
