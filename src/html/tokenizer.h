// Start tags as a browser's HTML tokenizer finds them, in document order.
//
// The HTML Standard's tokenization, with the small part of tree building
// that decides how the tokenizer goes on after a tag:
//  - <script>, <style>, <textarea>, <title>, <xmp>, <iframe>, <noembed>,
//    <noframes> and <noscript> (scripting on) as HTML elements hold text up
//    to their end tag, <plaintext> to the end of the document;
//  - comments, doctypes and bogus comments hold no tags; CDATA sections
//    exist only where the current element is not an HTML element;
//  - a stack of the open <svg> and <math> elements and what they hold, with
//    the HTML integration points (SVG foreignObject, desc, title; MathML
//    annotation-xml with an HTML or XHTML encoding) and the MathML text
//    integration points (mi, mo, mn, ms, mtext), and the HTML start tags
//    (and </p>, </br>) that break out of foreign content.
// Tree building is followed no further: a tag is reported where it is
// written, once, whatever the tree builder would move, clone or drop. The
// HTML elements beneath an <svg> or <math> are not followed: an end tag that
// foreign content passes down to them closes the whole <svg> or <math>
// subtree when it names an HTML element that may hold it (</div>, </a>, a
// custom element's), taken to be open, and nothing otherwise (</path>,
// </body>). Within an integration point, an end tag closes the nearest HTML
// element of its name above the foreign element, or nothing, and the start
// tags that the body drops (<td>, <tr>, <html>) open no element.
//
// Input is UTF-8 (the document after decoding), given in blocks of any size;
// a tag may span blocks. Text is skipped with a byte search for the next
// "<"; a tag that ends in its block is read in one pass of byte searches,
// its names and values viewed in the block, and only the rest (comments,
// text elements, a tag cut by the block's end) goes through the Standard's
// states a byte at a time. Only kept values are decoded.
//
//     struct Links : html::TagSink { void startTag(const html::StartTag& tag) override; };
//     Links links;
//     html::Tokenizer tokenizer(links);
//     tokenizer.keepAttribute("href");
//     while (more) tokenizer.feed(block);
//     tokenizer.finish();
//
// Options (see Tokenizer::Options) turn off scripting and the foreign
// content, and give every tag and attribute, as a reference of the tokens or
// the browser's scan for a <meta> wants them.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace vlmk::html {

enum class Namespace : std::uint8_t { Html, Svg, MathMl };

struct Attribute {
    // Lower case (ASCII letters only), as the tokenizer names it.
    std::string_view name;
    // The decoded value (see attribute_value.h) for a kept attribute; empty
    // for any other.
    std::string_view value;
    // The 1-based line where the value starts (where the name ends, for an
    // attribute without a value); 0 when the tokenizer keeps no lines.
    std::uint64_t line = 0;
    bool kept = false;
};

struct StartTag {
    std::string_view name;  // lower case
    Namespace ns = Namespace::Html;
    // The tag stands inside an HTML <template> (its contents).
    bool inTemplate = false;
    // The attributes in the order written, a repeated name dropped after its
    // first (unless Options::repeatedAttributes).
    std::span<const Attribute> attributes;
    // Where its "<" is among the bytes given since the start or the last
    // reset (0 for the first byte).
    std::uint64_t offset = 0;
};

// Receives the tags; the views are valid only during the call, in which the
// sink may stop the tokenizer (Tokenizer::stop).
class TagSink {
public:
    virtual ~TagSink() = default;
    virtual void startTag(const StartTag& tag) = 0;
    // Only with Options::everyTag: an end tag, its name in lower case.
    virtual void endTag(std::string_view /*name*/) {}
};

class Tokenizer {
public:
    struct Options {
        // <noscript> holds text, as in a browser that runs scripts; without,
        // it holds tags.
        bool scripting = true;
        // The <svg> and <math> elements are followed, with <template> and
        // <image> read as <img>; without, every tag is an HTML tag (so CDATA
        // sections are bogus comments) and only the text elements change
        // how the tokenizer goes on, as in the browser's scan for a <meta>.
        bool foreignContent = true;
        // Every start tag is given, not only those with a kept attribute,
        // and every end tag.
        bool everyTag = false;
        // Every attribute is kept, whatever its name.
        bool everyAttribute = false;
        // A repeated kept attribute is given again after its first.
        bool repeatedAttributes = false;
    };

    explicit Tokenizer(TagSink& sink);
    Tokenizer(TagSink& sink, Options options);
    ~Tokenizer();
    Tokenizer(const Tokenizer&) = delete;
    Tokenizer& operator=(const Tokenizer&) = delete;

    // Attributes of this name (lower case) have their values decoded and
    // given; call before the first feed.
    void keepAttribute(std::string_view name);
    // Keeps attributes only on start tags of this name (lower case; empty:
    // on every tag), so a search for one element decodes nothing else.
    void keepOnlyOn(std::string_view tagName);
    // Whether kept attributes get their line (by default they do); without,
    // every line is 0 and the document's line breaks go uncounted. Call
    // before a document's first bytes.
    void keepLines(bool keep);
    // Starts over for another document, keeping the attributes to keep and
    // the memory it has.
    void reset();

    // The next bytes of the document.
    void feed(std::string_view block);
    // The document has ended: a tag not yet closed by its ">" is dropped.
    void finish();

    // Called by the sink during a call: the rest of the document is skipped
    // (until reset() or finish()).
    void stop();
    // Whether the reading stands between tags, in HTML content with nothing
    // open (no svg, math or template, no raw text): the rest of the
    // document reads as a document that begins there would.
    bool atRest() const;
    // The line the bytes given so far end on (1-based; 0 without lines).
    std::uint64_t line() const;
    // Moves on, from a point where the reading is at rest, past `bytes`
    // bytes holding `lines` line breaks that another tokenizer read.
    void skip(std::uint64_t bytes, std::uint64_t lines);

    // The offset of the "<" of a start tag left unfinished by the bytes
    // given so far (a "<" at their end counts), or nothing.
    std::optional<std::uint64_t> unfinishedStartTag() const;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace vlmk::html
