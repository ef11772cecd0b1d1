// Finding a document's base address: the href of its first <base> tag that
// has one, watched for block by block while the document is read.
//
// Like the scanner it reads bytes, not HTML: "<base" (any case) followed by
// white space or "/" opens a tag wherever it stands, comments and scripts
// included; the tag runs to the first ">" outside a quoted attribute value.
// Its attributes are read as HTML writes them: names in any case, values
// double-quoted, single-quoted or bare, the first of two same-named ones
// counting. A tag without href is passed over; a tag longer than 64 KiB is
// passed over too.
//
//     BaseHrefFinder finder;
//     scanner.watchBlocks(&finder);
//     ... read the document ...
//     if (finder.found()) use(finder.value());
#pragma once

#include <string>
#include <string_view>

#include "engine/scanner.h"

namespace vlmk {

class BaseHrefFinder : public BlockWatcher {
public:
    void block(std::string_view bytes) override;
    // Forgets everything, for another document.
    void reset();

    bool found() const { return found_; }
    // The href value as text (document bytes turned into text as row values
    // are), exactly as written: nothing decoded or trimmed.
    const std::string& value() const { return value_; }

private:
    void endTag();

    bool found_ = false;
    std::string value_;
    int matched_ = 0;  // bytes of "<base" matched, 6 once inside a tag
    char quote_ = 0;   // the quote of the attribute value being read
    bool afterEquals_ = false;
    bool tooLong_ = false;
    std::string tag_;  // the tag's bytes after "<base"
};

// The href of a tag's attribute text (what follows "<base" up to, and not
// including, ">"), or false when it has none. For tests and the finder.
bool FindHrefAttribute(std::string_view attributes, std::string& href);

}  // namespace vlmk
