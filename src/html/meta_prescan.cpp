#include "html/meta_prescan.h"

#include <cstring>

#include "html/attribute_value.h"

namespace vlmk::html::detail {
namespace {

// After this many bytes, a <meta> counts only while the head goes on.
constexpr std::uint64_t kUnconditionalBytes = 1024;

bool isSpace(unsigned char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\f' || c == '\r';
}

bool isAlpha(unsigned char c) { return (c | 0x20) >= 'a' && (c | 0x20) <= 'z'; }

unsigned char lower(unsigned char c) { return c >= 'A' && c <= 'Z' ? c | 0x20 : c; }

bool equalsIgnoringAsciiCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (lower(static_cast<unsigned char>(a[i])) != lower(static_cast<unsigned char>(b[i]))) {
            return false;
        }
    }
    return true;
}

std::size_t findIgnoringAsciiCase(std::string_view text, std::string_view word, std::size_t from) {
    for (std::size_t i = from; i + word.size() <= text.size(); ++i) {
        if (equalsIgnoringAsciiCase(text.substr(i, word.size()), word)) return i;
    }
    return std::string_view::npos;
}

// Start tags that leave the scan in the head; end tags likewise, less the
// last two.
constexpr std::string_view kHeadTags[] = {"script", "noscript", "style", "link", "meta",
                                          "object", "title",    "base",  "html", "head"};

}  // namespace

std::string_view charsetOfMetaContent(std::string_view content) {
    const std::size_t length = content.size();
    auto at = [&](std::size_t i) { return static_cast<unsigned char>(content[i]); };
    std::size_t pos = 0;
    while (pos < length) {
        pos = findIgnoringAsciiCase(content, "charset", pos);
        if (pos == std::string_view::npos) break;
        pos += 7;
        while (pos < length && at(pos) <= ' ') ++pos;
        if (pos >= length || at(pos) != '=') continue;
        ++pos;
        while (pos < length && at(pos) <= ' ') ++pos;
        unsigned char quote = 0;
        if (pos < length && (at(pos) == '"' || at(pos) == '\'')) quote = at(pos++);
        if (pos == length) break;
        std::size_t end = pos;
        while (end < length && (quote != 0 ? at(end) != quote
                                           : at(end) > ' ' && at(end) != '"' && at(end) != '\'' &&
                                                 at(end) != ';')) {
            ++end;
        }
        if (quote != 0 && end == length) break;  // no closing quote
        return content.substr(pos, end - pos);
    }
    return {};
}

std::optional<Encoding> encodingOfMeta(
    const std::vector<std::pair<std::string, std::string>>& attributes) {
    enum class Mode { None, Charset, Pragma } mode = Mode::None;
    bool pragma = false;
    std::string_view charset;
    for (const auto& [name, value] : attributes) {
        if (name == "http-equiv") {
            if (equalsIgnoringAsciiCase(value, "content-type")) pragma = true;
        } else if (name == "charset") {
            charset = value;
            mode = Mode::Charset;
        } else if (name == "content" && mode != Mode::Charset) {
            charset = charsetOfMetaContent(value);
            if (!charset.empty()) mode = Mode::Pragma;
        }
    }
    if (mode == Mode::Charset || (mode == Mode::Pragma && pragma)) {
        return encodingForLabel(charset);
    }
    return std::nullopt;
}

enum class MetaPrescan::State : std::uint8_t {
    Data,
    RcData,
    RawText,
    Plaintext,
    TextLessThan,
    TextEndTagOpen,
    TextEndTagName,
    ScriptData,
    ScriptLessThan,
    ScriptEscapeStart,
    ScriptEscapeStartDash,
    ScriptEscaped,
    ScriptEscapedDash,
    ScriptEscapedDashDash,
    ScriptEscapedLessThan,
    ScriptDoubleEscapeStart,
    ScriptDoubleEscaped,
    ScriptDoubleEscapedDash,
    ScriptDoubleEscapedDashDash,
    ScriptDoubleEscapedLessThan,
    ScriptDoubleEscapeEnd,
    MarkupOpen,
    MarkupDash,
    BogusComment,
    CommentStart,
    CommentStartDash,
    Comment,
    CommentEndDash,
    CommentEnd,
    CommentEndBang,
    EndTagOpen,
    // The states of a tag; the scan does not end inside a start tag.
    TagOpen,
    TagName,
    BeforeAttributeName,
    AttributeName,
    AfterAttributeName,
    BeforeAttributeValue,
    ValueDoubleQuoted,
    ValueSingleQuoted,
    ValueUnquoted,
    AfterValueQuoted,
    SelfClosing,
};

void MetaPrescan::Name::push(unsigned char c) {
    if (c == 0) tooLong = true;  // U+FFFD: no name that matters
    if (length == sizeof bytes) {
        tooLong = true;
        return;
    }
    bytes[length++] = static_cast<char>(lower(c));
}

void MetaPrescan::startTag() {
    tagName_.clear();
    metaTag_ = false;
    haveAttribute_ = false;
    attributes_.clear();
}

void MetaPrescan::startAttribute() {
    finishAttribute();
    attributeName_.clear();
    haveAttribute_ = true;
    keepValue_ = false;
    value_.clear();
}

void MetaPrescan::finishAttribute() {
    if (!haveAttribute_) return;
    haveAttribute_ = false;
    if (!metaTag_) return;
    if (!attributeName_.is("charset") && !attributeName_.is("content") &&
        !attributeName_.is("http-equiv")) {
        return;
    }
    std::string value;
    AppendAttributeValue(value_, value);
    attributes_.emplace_back(std::string(attributeName_.bytes, attributeName_.length),
                             std::move(value));
}

bool MetaPrescan::appropriateEndTag() const {
    return !tagName_.tooLong && !textElement_.tooLong &&
           std::string_view(tagName_.bytes, tagName_.length) ==
               std::string_view(textElement_.bytes, textElement_.length);
}

bool MetaPrescan::emitTag() {
    finishAttribute();
    inStartTag_ = false;
    state_ = State::Data;
    bool headTag = false;
    for (std::string_view name : kHeadTags) {
        if (tagName_.is(name)) headTag = !endTag_ || (name != "html" && name != "head");
    }
    if (!headTag) inHead_ = false;
    if (endTag_) return false;
    if (metaTag_) {
        const std::optional<Encoding> encoding = encodingOfMeta(attributes_);
        attributes_.clear();
        if (encoding) {
            encoding_ = *encoding;
            return true;
        }
    }
    // The text elements, as the tokenizer's own switch without a tree
    // builder has them (<noscript> is not one: no scripting).
    if (tagName_.is("textarea") || tagName_.is("title")) {
        state_ = State::RcData;
    } else if (tagName_.is("plaintext")) {
        state_ = State::Plaintext;
    } else if (tagName_.is("script")) {
        state_ = State::ScriptData;
    } else if (tagName_.is("style") || tagName_.is("iframe") || tagName_.is("xmp") ||
               tagName_.is("noembed") || tagName_.is("noframes")) {
        state_ = State::RawText;
    }
    if (state_ != State::Data) {
        textElement_ = tagName_;
        textState_ = state_;
    }
    return false;
}

MetaPrescan::Result MetaPrescan::feed(std::string_view block) {
    const auto* bytes = reinterpret_cast<const unsigned char*>(block.data());
    const std::size_t size = block.size();
    const std::uint64_t base = offset_;
    offset_ += size;
    auto mayStop = [&] {
        if (state_ == State::TagOpen) return false;
        return !(inStartTag_ && state_ > State::TagOpen);
    };
    std::size_t i = 0;
    while (i < size) {
        if (!inHead_ && base + i >= kUnconditionalBytes && mayStop()) return Result::Over;
        const unsigned char c = bytes[i];
        switch (state_) {
            case State::Data: {
                if (c != '<') {
                    const void* next = std::memchr(bytes + i, '<', size - i);
                    i = next == nullptr ? size : static_cast<const unsigned char*>(next) - bytes;
                    continue;
                }
                state_ = State::TagOpen;
                break;
            }
            case State::TagOpen:
                if (c == '!') {
                    state_ = State::MarkupOpen;
                } else if (c == '/') {
                    state_ = State::EndTagOpen;
                } else if (isAlpha(c)) {
                    startTag();
                    endTag_ = false;
                    inStartTag_ = true;
                    state_ = State::TagName;
                    continue;
                } else if (c == '?') {
                    state_ = State::BogusComment;
                    continue;
                } else {
                    state_ = State::Data;
                    continue;
                }
                break;
            case State::EndTagOpen:
                if (isAlpha(c)) {
                    startTag();
                    endTag_ = true;
                    state_ = State::TagName;
                    continue;
                }
                if (c == '>') {
                    state_ = State::Data;
                    break;
                }
                state_ = State::BogusComment;
                continue;
            case State::TagName:
                if (isSpace(c) || c == '/' || c == '>') {
                    metaTag_ = !endTag_ && tagName_.is("meta");
                    if (c == '>') {
                        if (emitTag()) return Result::Found;
                    } else {
                        state_ = c == '/' ? State::SelfClosing : State::BeforeAttributeName;
                    }
                } else {
                    tagName_.push(c);
                }
                break;
            case State::BeforeAttributeName:
                if (isSpace(c)) break;
                if (c == '/' || c == '>') {
                    state_ = State::AfterAttributeName;
                    continue;
                }
                startAttribute();
                state_ = State::AttributeName;
                if (c == '=') {
                    attributeName_.push(c);
                    break;
                }
                continue;
            case State::AttributeName:
                if (isSpace(c) || c == '/' || c == '>') {
                    state_ = State::AfterAttributeName;
                    continue;
                }
                if (c == '=') {
                    state_ = State::BeforeAttributeValue;
                    keepValue_ =
                        metaTag_ && (attributeName_.is("charset") || attributeName_.is("content") ||
                                     attributeName_.is("http-equiv"));
                    break;
                }
                attributeName_.push(c);
                break;
            case State::AfterAttributeName:
                if (isSpace(c)) break;
                if (c == '/') {
                    state_ = State::SelfClosing;
                } else if (c == '=') {
                    state_ = State::BeforeAttributeValue;
                    keepValue_ =
                        metaTag_ && (attributeName_.is("charset") || attributeName_.is("content") ||
                                     attributeName_.is("http-equiv"));
                } else if (c == '>') {
                    if (emitTag()) return Result::Found;
                } else {
                    startAttribute();
                    state_ = State::AttributeName;
                    continue;
                }
                break;
            case State::BeforeAttributeValue:
                if (isSpace(c)) break;
                if (c == '"') {
                    state_ = State::ValueDoubleQuoted;
                } else if (c == '\'') {
                    state_ = State::ValueSingleQuoted;
                } else if (c == '>') {
                    if (emitTag()) return Result::Found;
                } else {
                    state_ = State::ValueUnquoted;
                    continue;
                }
                break;
            case State::ValueDoubleQuoted:
            case State::ValueSingleQuoted: {
                const char quote = state_ == State::ValueDoubleQuoted ? '"' : '\'';
                const void* end = std::memchr(bytes + i, quote, size - i);
                const std::size_t stop =
                    end == nullptr ? size : static_cast<const unsigned char*>(end) - bytes;
                if (keepValue_) value_.append(block.data() + i, stop - i);
                i = stop;
                if (i < size) {
                    state_ = State::AfterValueQuoted;
                    ++i;
                }
                continue;
            }
            case State::ValueUnquoted:
                if (isSpace(c)) {
                    state_ = State::BeforeAttributeName;
                } else if (c == '>') {
                    if (emitTag()) return Result::Found;
                } else if (keepValue_) {
                    value_.push_back(static_cast<char>(c));
                }
                break;
            case State::AfterValueQuoted:
                if (isSpace(c)) {
                    state_ = State::BeforeAttributeName;
                } else if (c == '/') {
                    state_ = State::SelfClosing;
                } else if (c == '>') {
                    if (emitTag()) return Result::Found;
                } else {
                    state_ = State::BeforeAttributeName;
                    continue;
                }
                break;
            case State::SelfClosing:
                if (c == '>') {
                    if (emitTag()) return Result::Found;
                    break;
                }
                state_ = State::BeforeAttributeName;
                continue;
            case State::MarkupOpen:
                if (c == '-') {
                    state_ = State::MarkupDash;
                    break;
                }
                state_ = State::BogusComment;
                continue;
            case State::MarkupDash:
                if (c == '-') {
                    state_ = State::CommentStart;
                    break;
                }
                state_ = State::BogusComment;
                continue;
            case State::BogusComment: {
                const void* end = std::memchr(bytes + i, '>', size - i);
                if (end == nullptr) {
                    i = size;
                    continue;
                }
                i = static_cast<const unsigned char*>(end) - bytes;
                state_ = State::Data;
                break;
            }
            case State::CommentStart:
                if (c == '-') {
                    state_ = State::CommentStartDash;
                } else if (c == '>') {
                    state_ = State::Data;
                } else {
                    state_ = State::Comment;
                    continue;
                }
                break;
            case State::CommentStartDash:
                if (c == '-') {
                    state_ = State::CommentEnd;
                } else if (c == '>') {
                    state_ = State::Data;
                } else {
                    state_ = State::Comment;
                    continue;
                }
                break;
            case State::Comment: {
                const void* dash = std::memchr(bytes + i, '-', size - i);
                if (dash == nullptr) {
                    i = size;
                    continue;
                }
                i = static_cast<const unsigned char*>(dash) - bytes;
                state_ = State::CommentEndDash;
                break;
            }
            case State::CommentEndDash:
                if (c == '-') {
                    state_ = State::CommentEnd;
                    break;
                }
                state_ = State::Comment;
                continue;
            case State::CommentEnd:
                if (c == '>') {
                    state_ = State::Data;
                } else if (c == '!') {
                    state_ = State::CommentEndBang;
                } else if (c != '-') {
                    state_ = State::Comment;
                    continue;
                }
                break;
            case State::CommentEndBang:
                if (c == '-') {
                    state_ = State::CommentEndDash;
                } else if (c == '>') {
                    state_ = State::Data;
                } else {
                    state_ = State::Comment;
                    continue;
                }
                break;
            case State::Plaintext:
                i = size;
                continue;
            case State::RcData:
            case State::RawText: {
                const void* next = std::memchr(bytes + i, '<', size - i);
                if (next == nullptr) {
                    i = size;
                    continue;
                }
                i = static_cast<const unsigned char*>(next) - bytes;
                textState_ = state_;
                state_ = State::TextLessThan;
                break;
            }
            case State::TextLessThan:
                if (c == '/') {
                    state_ = State::TextEndTagOpen;
                    break;
                }
                state_ = textState_;
                continue;
            case State::TextEndTagOpen:
                if (isAlpha(c)) {
                    startTag();
                    endTag_ = true;
                    state_ = State::TextEndTagName;
                    continue;
                }
                state_ = textState_;
                continue;
            case State::TextEndTagName:
                if (isAlpha(c)) {
                    tagName_.push(c);
                    break;
                }
                if ((isSpace(c) || c == '/' || c == '>') && appropriateEndTag()) {
                    if (c == '>') {
                        emitTag();
                    } else {
                        state_ = c == '/' ? State::SelfClosing : State::BeforeAttributeName;
                    }
                    break;
                }
                state_ = textState_;
                continue;
            case State::ScriptData: {
                const void* next = std::memchr(bytes + i, '<', size - i);
                if (next == nullptr) {
                    i = size;
                    continue;
                }
                i = static_cast<const unsigned char*>(next) - bytes;
                state_ = State::ScriptLessThan;
                break;
            }
            case State::ScriptLessThan:
                if (c == '/') {
                    textState_ = State::ScriptData;
                    state_ = State::TextEndTagOpen;
                } else if (c == '!') {
                    state_ = State::ScriptEscapeStart;
                } else {
                    state_ = State::ScriptData;
                    continue;
                }
                break;
            case State::ScriptEscapeStart:
                if (c == '-') {
                    state_ = State::ScriptEscapeStartDash;
                    break;
                }
                state_ = State::ScriptData;
                continue;
            case State::ScriptEscapeStartDash:
                if (c == '-') {
                    state_ = State::ScriptEscapedDashDash;
                    break;
                }
                state_ = State::ScriptData;
                continue;
            case State::ScriptEscaped:
                if (c == '-') {
                    state_ = State::ScriptEscapedDash;
                } else if (c == '<') {
                    state_ = State::ScriptEscapedLessThan;
                }
                break;
            case State::ScriptEscapedDash:
            case State::ScriptEscapedDashDash:
                if (c == '-') {
                    state_ = State::ScriptEscapedDashDash;
                } else if (c == '<') {
                    state_ = State::ScriptEscapedLessThan;
                } else if (c == '>' && state_ == State::ScriptEscapedDashDash) {
                    state_ = State::ScriptData;
                } else {
                    state_ = State::ScriptEscaped;
                }
                break;
            case State::ScriptEscapedLessThan:
                if (c == '/') {
                    textState_ = State::ScriptEscaped;
                    state_ = State::TextEndTagOpen;
                    break;
                }
                if (isAlpha(c)) {
                    scriptBuffer_.clear();
                    state_ = State::ScriptDoubleEscapeStart;
                } else {
                    state_ = State::ScriptEscaped;
                }
                continue;
            case State::ScriptDoubleEscapeStart:
            case State::ScriptDoubleEscapeEnd: {
                const bool start = state_ == State::ScriptDoubleEscapeStart;
                const State inner = start ? State::ScriptEscaped : State::ScriptDoubleEscaped;
                const State outer = start ? State::ScriptDoubleEscaped : State::ScriptEscaped;
                if (isSpace(c) || c == '/' || c == '>') {
                    state_ = scriptBuffer_.is("script") ? outer : inner;
                } else if (isAlpha(c)) {
                    scriptBuffer_.push(c);
                } else {
                    state_ = inner;
                    continue;
                }
                break;
            }
            case State::ScriptDoubleEscaped:
                if (c == '-') {
                    state_ = State::ScriptDoubleEscapedDash;
                } else if (c == '<') {
                    state_ = State::ScriptDoubleEscapedLessThan;
                }
                break;
            case State::ScriptDoubleEscapedDash:
            case State::ScriptDoubleEscapedDashDash:
                if (c == '-') {
                    state_ = State::ScriptDoubleEscapedDashDash;
                } else if (c == '<') {
                    state_ = State::ScriptDoubleEscapedLessThan;
                } else if (c == '>' && state_ == State::ScriptDoubleEscapedDashDash) {
                    state_ = State::ScriptData;
                } else {
                    state_ = State::ScriptDoubleEscaped;
                }
                break;
            case State::ScriptDoubleEscapedLessThan:
                if (c == '/') {
                    scriptBuffer_.clear();
                    state_ = State::ScriptDoubleEscapeEnd;
                    break;
                }
                state_ = State::ScriptDoubleEscaped;
                continue;
        }
        ++i;
    }
    if (!inHead_ && offset_ >= kUnconditionalBytes && mayStop()) return Result::Over;
    return Result::More;
}

}  // namespace vlmk::html::detail
