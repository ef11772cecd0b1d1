#include "html/links.h"

#include <algorithm>

#include "html/byte_search.h"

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
                if (lines_) {
                    link.line =
                        attribute.line + static_cast<std::uint64_t>(std::count(
                                             attribute.value.begin(),
                                             attribute.value.begin() + candidate.offset, '\n'));
                }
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
    const char* p = document.data();
    const char* const end = p + document.size();
    // "<b" in either case, then "ase".
    for (p = detail::FindByteBeforeLetter(p, end, '<', 'b'); p != end;
         p = detail::FindByteBeforeLetter(p + 1, end, '<', 'b')) {
        if (end - p >= 5 && (p[2] | 0x20) == 'a' && (p[3] | 0x20) == 's' && (p[4] | 0x20) == 'e') {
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
    const bool hasDocument = parser_.parse(address, nullptr, document_);
    againstDocument_.setBase(hasDocument ? &document_ : nullptr);
    baseIsDocument_ = true;
    if (!hasDocument) return false;
    if (baseHref == nullptr) return true;
    // The base parses against the document's address with its query in
    // UTF-8, whatever the document's encoding: the browser freezes it so,
    // and only the links resolved against it take the document's encoding.
    // It passes over a data: or javascript: base.
    const bool hasBase = parser_.parse(*baseHref, &document_, base_);
    if (hasBase && (base_.scheme() == "data" || base_.scheme() == "javascript")) return true;
    baseIsDocument_ = false;
    againstBase_.setBase(hasBase ? &base_ : nullptr);
    return true;
}

std::optional<std::string_view> LinkResolver::resolve(const Link& link) {
    // A <base>'s own row is its href as the browser reads it: against the
    // document's address, the query in UTF-8.
    if (link.ofBase) {
        if (!againstDocument_.resolve(link.value, out_, nullptr)) return std::nullopt;
        return std::string_view(out_);
    }
    url::Resolver& resolver = baseIsDocument_ ? againstDocument_ : againstBase_;
    if (!resolver.resolve(link.value, out_, encoding_)) return std::nullopt;
    return std::string_view(out_);
}

}  // namespace vlmk::html
