// A document's links under the browser rules: the values of the collected
// attributes of every start tag (see tokenizer.h) in document order, each
// tag's attributes in the order written, a srcset or imagesrcset value
// split into its candidate URLs; the document's base as the browser freezes
// it; each value resolved to the URL the browser follows.
//
//     LinkReader reader(sink, {"href", "src"});
//     while (more) reader.feed(block);
//     reader.finish();
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "html/srcset.h"
#include "html/tokenizer.h"
#include "url/url.h"

namespace vlmk::html {

struct Link {
    std::string_view kind;   // the attribute's name
    std::string_view tag;    // the element's name
    std::string_view value;  // the decoded value; one candidate's URL for a srcset
    std::uint64_t line = 0;  // where the value starts (0: lines not kept)
    // The href of an HTML <base> element: it resolves against the
    // document's address, not against the base.
    bool ofBase = false;
};

// Receives links; the views are valid only during the call.
class LinkSink {
public:
    virtual ~LinkSink() = default;
    virtual void link(const Link& link) = 0;
};

class LinkReader : private TagSink {
public:
    // `attributes`: the names (lower case) whose values are links.
    LinkReader(LinkSink& sink, const std::vector<std::string>& attributes);
    // Whether links get the line where their value starts (by default they
    // do; text rows need none, and the count of lines costs a pass).
    void keepLines(bool keep) {
        lines_ = keep;
        tokenizer_.keepLines(keep);
    }
    void feed(std::string_view block) { tokenizer_.feed(block); }
    void finish() { tokenizer_.finish(); }
    void reset() { tokenizer_.reset(); }
    // See Tokenizer.
    bool atRest() const { return tokenizer_.atRest(); }
    std::uint64_t line() const { return tokenizer_.line(); }
    void skip(std::uint64_t bytes, std::uint64_t lines) { tokenizer_.skip(bytes, lines); }

private:
    void startTag(const StartTag& tag) override;

    LinkSink& sink_;
    Tokenizer tokenizer_;
    bool lines_ = true;
    std::vector<SrcsetCandidate> candidates_;
};

// The value of a document's first HTML <base> element with an href (not one
// inside svg, math or a template), found while the document is read.
class BaseFinder : private TagSink {
public:
    BaseFinder();
    void feed(std::string_view block);
    void finish() { tokenizer_.finish(); }
    // Forgets the base found, for another document.
    void reset();
    bool found() const { return found_; }
    // False when `document` holds no "<base" in any case, and so no base:
    // a quick look that spares the finder a whole document.
    static bool mayHoldBase(std::string_view document);
    const std::string& href() const { return href_; }

private:
    void startTag(const StartTag& tag) override;

    Tokenizer tokenizer_;
    bool found_ = false;
    std::string href_;
};

// Resolves links as the browser does against a document's address and base.
class LinkResolver {
public:
    LinkResolver() = default;
    // Its resolvers point at the addresses it holds.
    LinkResolver(const LinkResolver&) = delete;
    LinkResolver& operator=(const LinkResolver&) = delete;

    // `address`: the document's address (the final one after redirects, or
    // a local document's file: URL); `baseHref`: its first <base href> value
    // (nullptr: none); `encoding`: what a link's query takes (nullptr:
    // UTF-8). The base itself, and a <base>'s own row, take UTF-8 whatever
    // the document's encoding, as the browser reads them.
    // Returns false when `address` is no address; every link is then
    // resolved without a base.
    bool setDocument(std::string_view address, const std::string* baseHref,
                     const url::QueryEncoding* encoding = nullptr);
    // The URL of `link`, or nothing when it does not resolve. The view is
    // valid until the next call.
    std::optional<std::string_view> resolve(const Link& link);

private:
    url::Parser parser_;
    url::Url document_;
    url::Url base_;
    const url::QueryEncoding* encoding_ = nullptr;
    // Against the document's address, and against its base (none for a
    // base that failed to parse) unless that is the document's address.
    url::Resolver againstDocument_;
    url::Resolver againstBase_;
    bool baseIsDocument_ = true;
    std::string out_;
};

}  // namespace vlmk::html
