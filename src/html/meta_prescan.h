// The browser's search for a <meta> that names the document's encoding (see
// EncodingDetector in encoding.h): its HTML tokenizer over the raw bytes,
// in blocks of any size, taking the first <meta> start tag whose attributes
// name an encoding, and giving up once the head is over and 1,024 bytes are
// behind.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "html/encoding.h"

namespace vlmk::html::detail {

// The encoding a <meta> tag's attributes (lower-case names, decoded values,
// in the order written, repeated names kept) name, before the rules for
// UTF-16 and x-user-defined; nothing when they name none. The browser's
// reading: a charset attribute decides, the last one where there are
// several; else a content attribute's "charset=" (the last such attribute),
// when some http-equiv attribute is "Content-Type".
std::optional<Encoding> encodingOfMeta(
    const std::vector<std::pair<std::string, std::string>>& attributes);

// The value after the first "charset" followed by "=" in a <meta>'s content
// attribute, as the browser extracts it; empty when there is none.
std::string_view charsetOfMetaContent(std::string_view content);

class MetaPrescan {
public:
    enum class Result : std::uint8_t {
        More,   // give the next bytes
        Found,  // encoding() is what a <meta> names
        Over,   // the search is over without a <meta>
    };

    Result feed(std::string_view block);
    Encoding encoding() const { return encoding_; }

private:
    enum class State : std::uint8_t;
    // The text of a tag or attribute name; only the first few bytes matter.
    struct Name {
        char bytes[12];
        std::uint8_t length = 0;
        bool tooLong = false;
        void clear() {
            length = 0;
            tooLong = false;
        }
        void push(unsigned char c);
        bool is(std::string_view name) const {
            return !tooLong && std::string_view(bytes, length) == name;
        }
    };

    void startTag();
    void startAttribute();
    void finishAttribute();
    // The tag is complete; true when it is a <meta> that names an encoding.
    bool emitTag();
    bool appropriateEndTag() const;

    State state_{};
    State textState_{};         // the text state an end tag that is not one goes back to
    std::uint64_t offset_ = 0;  // of the byte being read
    bool inHead_ = true;
    bool inStartTag_ = false;
    bool endTag_ = false;
    bool metaTag_ = false;
    Name tagName_;
    Name textElement_;  // the element whose text is being read
    Name attributeName_;
    Name scriptBuffer_;  // the "script" of the script data escape states
    bool haveAttribute_ = false;
    bool keepValue_ = false;
    std::string value_;
    std::vector<std::pair<std::string, std::string>> attributes_;
    Encoding encoding_ = Encoding::Utf8;
};

}  // namespace vlmk::html::detail
