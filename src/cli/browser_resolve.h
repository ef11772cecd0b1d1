// Link values as a browser follows them (--resolve browser).
//
// Each value goes through these steps:
//  1. character references are decoded: decimal and hexadecimal ones
//     ("&#47;", "&#x2F;") and the names amp, lt, gt, quot, apos and nbsp,
//     each only with its final ";";
//  2. leading and trailing ASCII white space goes, and every tab, CR and LF
//     inside;
//  3. a value that begins with a scheme ("mailto:", "data:", "g:h") is kept
//     as it then is;
//  4. anything else is a relative reference, resolved against the
//     document's base by RFC 3986 (strictly) and normalised (scheme and host
//     in lower case, dot segments removed, percent-encodings in upper-case
//     hex), with one browser rule on top: an address with a host and an
//     empty path gets the path "/" ("//g" gives "http://g/"). Bytes a
//     reference may not hold (spaces, non-ASCII, "<", a "%" not followed by
//     two hex digits ...) are percent-encoded first, as a browser does.
//     A value that still is no reference is kept as it is after step 2.
//
// The base of a document (setDocument) is its first <base href>, itself
// resolved against the document's address; else that address: where a web
// document was finally fetched from, or the file: address of a local one.
// A document's address is percent-encoded as its links are. A document whose
// base is still no absolute address (an entry such as "http://[::1/") keeps
// the rows of the plain rules.
#pragma once

#include <memory>
#include <string>
#include <string_view>

namespace vlmk {

class UriArena;

// Steps 1 and 2 above.
std::string CleanLinkValue(std::string_view value);

// The file: address of an absolute local path, percent-encoded.
std::string FileAddress(const std::string& path);

class BrowserResolver {
public:
    BrowserResolver();
    ~BrowserResolver();
    BrowserResolver(const BrowserResolver&) = delete;
    BrowserResolver& operator=(const BrowserResolver&) = delete;

    // Sets the base for the document's links: `address` is the document's
    // own absolute address; `baseHref`, when not null, its <base href>
    // value as found. Returns false when no absolute base results, and then
    // resolve() gives the plain row.
    bool setDocument(const std::string& address, const std::string* baseHref);

    // The address a browser follows for `value`; `plainRow` is the row of
    // the plain rules, used when the document has no usable base. The view
    // is valid until the next call.
    std::string_view resolve(std::string_view value, std::string_view plainRow);

private:
    struct Base;
    std::unique_ptr<Base> base_;
    std::unique_ptr<UriArena> arena_;
    // Working space kept from one value to the next.
    std::string out_;
    std::string encoded_;
    std::string resolved_;
};

}  // namespace vlmk
