// Link values as a browser follows them (--resolve browser).
//
// Each value goes through these steps:
//  1. character references are decoded: decimal and hexadecimal ones
//     ("&#47;", "&#x2F;") and the names amp, lt, gt, quot, apos and nbsp,
//     each only with its final ";";
//  2. the text is parsed as an address against the document's base by the
//     URL parser of src/url (as the reference browser parses it: leading and
//     trailing controls and spaces ignored, tabs and newlines dropped,
//     relative references resolved, schemes and hosts in lower case,
//     international hosts in their xn-- form, what an address may not hold
//     percent-encoded), the query in UTF-8. A value with a scheme is parsed
//     as well ("HTTP://EXAMPLE.ORG/A" gives "http://example.org/A").
//  3. A value that is no address (its host is refused, say) is kept as it is
//     after step 1 with leading and trailing ASCII white space and every tab,
//     CR and LF removed.
//
// The base of a document (setDocument) is its first <base href>, itself
// resolved against the document's address, unless that gives a data: or
// javascript: address (the browser passes such a base over); else that
// address: where a web document was finally fetched from, or the file:
// address of a local one. A <base href> that is no address leaves, as in
// the browser, no base at all: only values with a scheme resolve. A document
// whose address is no address (an entry such as "http://[::1/") keeps the
// rows of the plain rules.
#pragma once

#include <string>
#include <string_view>

#include "url/url.h"

namespace vlmk {

// Step 1 above, then leading and trailing ASCII white space and every tab,
// CR and LF removed (step 3's text).
std::string CleanLinkValue(std::string_view value);

// The file: address of an absolute local path, percent-encoded.
std::string FileAddress(const std::string& path);

class BrowserResolver {
public:
    // Sets the base for the document's links: `address` is the document's
    // own absolute address; `baseHref`, when not null, its <base href>
    // value as found. Returns false when the address is no address, and then
    // resolve() gives the plain row.
    bool setDocument(const std::string& address, const std::string* baseHref);

    // The address a browser follows for `value`; `plainRow` is the row of
    // the plain rules, used when the document has no usable base. The view
    // is valid until the next call.
    std::string_view resolve(std::string_view value, std::string_view plainRow);

private:
    url::Parser parser_;
    url::Url base_;
    bool usable_ = false;
    bool hasBase_ = false;
    // Working space kept from one value to the next.
    url::Url link_;
    std::string decoded_;
    std::string out_;
};

}  // namespace vlmk
