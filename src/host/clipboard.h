// The system clipboard's text, as the results commands use it. Another
// program may hold the clipboard for a moment, so emptying it and placing
// text on it may fail; the commands retry.
#pragma once

#include <string>

namespace vlmk {

class Clipboard {
public:
    virtual ~Clipboard() = default;
    // Empties the clipboard; returns whether it was emptied.
    virtual bool clear() = 0;
    // Replaces the clipboard's contents with `text` (UTF-8) as plain text;
    // returns whether it was placed.
    virtual bool setText(const std::string& text) = 0;
    virtual std::string text() const = 0;
};

}  // namespace vlmk
