#include "html/links.h"

#include <algorithm>

namespace vlmk::html {

LinkReader::LinkReader(LinkSink& sink, const std::vector<std::string>& attributes)
    : sink_(sink), tokenizer_(*this) {
    for (const std::string& name : attributes) tokenizer_.keepAttribute(name);
}

void LinkReader::startTag(const StartTag& tag) {
    const bool htmlBase = tag.name == "base" && tag.ns == Namespace::Html;
    for (const Attribute& attribute : tag.attributes) {
        if (!attribute.kept) continue;
        Link link{attribute.name, tag.name, attribute.value, attribute.line, false};
        if (attribute.name == "srcset" || attribute.name == "imagesrcset") {
            ParseSrcset(attribute.value, candidates_);
            for (const SrcsetCandidate& candidate : candidates_) {
                link.value = candidate.url;
                // A candidate's line: its value's, plus the line breaks before it.
                link.line = attribute.line + static_cast<std::uint64_t>(std::count(
                                                 attribute.value.begin(),
                                                 attribute.value.begin() + candidate.offset, '\n'));
                sink_.link(link);
            }
            continue;
        }
        link.ofBase = htmlBase && attribute.name == "href";
        sink_.link(link);
    }
}

BaseFinder::BaseFinder() : tokenizer_(*this) {
    tokenizer_.keepAttribute("href");
    tokenizer_.keepOnlyOn("base");
}

bool BaseFinder::mayHoldBase(std::string_view document) {
    for (std::size_t at = document.find('<'); at != std::string_view::npos;
         at = document.find('<', at + 1)) {
        const std::string_view name = document.substr(at + 1, 4);
        if (name.size() == 4 && (name[0] | 0x20) == 'b' && (name[1] | 0x20) == 'a' &&
            (name[2] | 0x20) == 's' && (name[3] | 0x20) == 'e') {
            return true;
        }
    }
    return false;
}

void BaseFinder::feed(std::string_view block) {
    if (!found_) tokenizer_.feed(block);
}

void BaseFinder::reset() {
    tokenizer_.reset();
    found_ = false;
    href_.clear();
}

void BaseFinder::startTag(const StartTag& tag) {
    if (found_ || tag.name != "base" || tag.ns != Namespace::Html || tag.inTemplate) return;
    for (const Attribute& attribute : tag.attributes) {
        if (attribute.kept) {
            found_ = true;
            href_.assign(attribute.value);
            return;
        }
    }
}

bool LinkResolver::setDocument(std::string_view address, const std::string* baseHref,
                               const url::QueryEncoding* encoding) {
    encoding_ = encoding;
    hasDocument_ = parser_.parse(address, nullptr, document_);
    hasBase_ = false;
    if (!hasDocument_) return false;
    if (baseHref == nullptr) {
        base_ = document_;
        hasBase_ = true;
        return true;
    }
    // The base parses as any link does, with the document's encoding.
    hasBase_ = parser_.parse(*baseHref, &document_, base_, encoding_);
    // The browser passes over a data: or javascript: base.
    if (hasBase_ && (base_.scheme() == "data" || base_.scheme() == "javascript")) base_ = document_;
    return true;
}

std::optional<std::string_view> LinkResolver::resolve(const Link& link) {
    const url::Url* against = nullptr;
    if (link.ofBase) {
        if (hasDocument_) against = &document_;
    } else if (hasBase_) {
        against = &base_;
    }
    if (!parser_.parse(link.value, against, link_, encoding_)) return std::nullopt;
    out_.clear();
    link_.appendHref(out_);
    return std::string_view(out_);
}

}  // namespace vlmk::html
