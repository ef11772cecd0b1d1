/*
 * Finds a document's declared encoding in its <meta> elements as the bytes arrive. The tokenizer
 * keeps only the charset, content and http-equiv attributes, and only on meta tags. feed passes
 * each block on, and the startTag and endTag callbacks track whether the scan is still in the
 * head. A meta that names an encoding ends the scan with Found; once the head is over, passing
 * 1,024 bytes ends it with Over. end stores the result and stops the tokenizer, so later feeds
 * just return it.
 */
#include "html/meta_prescan.h"

#include <algorithm>
#include <iterator>

namespace vlmk::html::detail {
namespace {

// After this many bytes, a <meta> counts only while the head goes on.
constexpr std::uint64_t kUnconditionalBytes = 1024;

// Folds only ASCII letters; bytes 0x80 and above stay as they are.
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

// Returns the first match at or after `from`, or npos when none fits, including when `word` is
// longer than what is left.
std::size_t findIgnoringAsciiCase(std::string_view text, std::string_view word, std::size_t from) {
    for (std::size_t i = from; i + word.size() <= text.size(); ++i) {
        if (equalsIgnoringAsciiCase(text.substr(i, word.size()), word)) return i;
    }
    return std::string_view::npos;
}

// Start tags that leave the scan in the head; end tags likewise, less html
// and head.
constexpr std::string_view kHeadTags[] = {"script", "noscript", "style", "link", "meta",
                                          "object", "title",    "base",  "html", "head"};

}  // namespace

// Example: "text/html; charset = 'utf-8'" finds "charset" at 11, skips the spaces on both sides of
// '=', takes the quote at 21 and returns "utf-8".
std::string_view charsetOfMetaContent(std::string_view content) {
    const std::size_t length = content.size();
    auto at = [&](std::size_t i) { return static_cast<unsigned char>(content[i]); };
    std::size_t pos = 0;
    while (pos < length) {
        pos = findIgnoringAsciiCase(content, "charset", pos);
        if (pos == std::string_view::npos) break;
        pos += 7;
        while (pos < length && at(pos) <= ' ') ++pos;
        // A "charset" with no '=' after it, as in "charsetx", goes on searching after the word.
        if (pos >= length || at(pos) != '=') continue;
        ++pos;
        while (pos < length && at(pos) <= ' ') ++pos;
        unsigned char quote = 0;
        if (pos < length && (at(pos) == '"' || at(pos) == '\'')) quote = at(pos++);
        // A value that ends right after '=' or the opening quote gives no charset.
        if (pos == length) break;
        std::size_t end = pos;
        while (end < length && (quote != 0 ? at(end) != quote
                                           : at(end) > ' ' && at(end) != '"' && at(end) != '\'' &&
                                                 at(end) != ';')) {
            ++end;
        }
        // An unclosed quote gives nothing; the search does not go on.
        if (quote != 0 && end == length) break;  // no closing quote
        return content.substr(pos, end - pos);
    }
    return {};
}

// A charset attribute wins over content in either order, since content is skipped once mode is
// Charset. With repeated attributes, a later charset replaces an earlier one.
std::optional<Encoding> encodingOfMeta(std::span<const Attribute> attributes) {
    enum class Mode { None, Charset, Pragma } mode = Mode::None;
    bool pragma = false;
    std::string_view charset;
    for (const Attribute& attribute : attributes) {
        if (!attribute.kept) continue;
        const std::string_view value = attribute.value;
        if (attribute.name == "http-equiv") {
            if (equalsIgnoringAsciiCase(value, "content-type")) pragma = true;
        } else if (attribute.name == "charset") {
            charset = value;
            mode = Mode::Charset;
        } else if (attribute.name == "content" && mode != Mode::Charset) {
            charset = charsetOfMetaContent(value);
            if (!charset.empty()) mode = Mode::Pragma;
        }
    }
    // A content charset counts only with http-equiv="content-type", which may come before or after
    // it; content alone gives nullopt.
    if (mode == Mode::Charset || (mode == Mode::Pragma && pragma)) {
        return encodingForLabel(charset);
    }
    return std::nullopt;
}

MetaPrescan::MetaPrescan()
    : tokenizer_(*this, {.scripting = false,
                         .foreignContent = false,
                         .everyTag = true,
                         .repeatedAttributes = true}) {
    tokenizer_.keepAttribute("charset");
    tokenizer_.keepAttribute("content");
    tokenizer_.keepAttribute("http-equiv");
    tokenizer_.keepOnlyOn("meta");
    // Only byte offsets matter here, so the line count is spared.
    tokenizer_.keepLines(false);
}

void MetaPrescan::end(Result result) {
    result_ = result;
    // Stopping the tokenizer keeps it from reporting further tags after the result is fixed.
    tokenizer_.stop();
}

// The scan stops at the first byte past the 1,024th that it reads outside a
// start tag once the head is over; so a tag counts when it began before that
// byte.
void MetaPrescan::startTag(const StartTag& tag) {
    // Once out of the head, a tag that begins at byte 1,024 or later ends the scan before its meta
    // is read.
    if (!inHead_ && tag.offset >= kUnconditionalBytes) {
        end(Result::Over);
        return;
    }
    if (tag.name == "meta") {
        if (const std::optional<Encoding> encoding = encodingOfMeta(tag.attributes)) {
            encoding_ = *encoding;
            end(Result::Found);
        }
        return;
    }
    if (std::find(std::begin(kHeadTags), std::end(kHeadTags), tag.name) == std::end(kHeadTags)) {
        inHead_ = false;
        // Every byte after this tag is past the 1,024th.
        if (tag.offset >= kUnconditionalBytes) end(Result::Over);
    }
}

void MetaPrescan::endTag(std::string_view name) {
    // End tags of html and head close the head. So do end tags of any name not in the list; other
    // listed names keep it open.
    if (name == "html" || name == "head" ||
        std::find(std::begin(kHeadTags), std::end(kHeadTags), name) == std::end(kHeadTags)) {
        inHead_ = false;
    }
}

MetaPrescan::Result MetaPrescan::feed(std::string_view block) {
    // After Found or Over, further blocks are not tokenized.
    if (result_ != Result::More) return result_;
    tokenizer_.feed(block);
    offset_ += block.size();
    if (result_ == Result::More && !inHead_ && offset_ >= kUnconditionalBytes) {
        // Unless the bytes end in a start tag that began before the 1,024th.
        const std::optional<std::uint64_t> open = tokenizer_.unfinishedStartTag();
        // An unfinished start tag that began before byte 1,024 may still be a meta that counts, so
        // the scan waits for more bytes.
        if (!open || *open >= kUnconditionalBytes) result_ = Result::Over;
    }
    return result_;
}

}  // namespace vlmk::html::detail
