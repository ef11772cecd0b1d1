// The system clipboard's text, as the results commands use it.
#pragma once

#include <string>

namespace vlmk {

class Clipboard {
public:
    virtual ~Clipboard() = default;
    virtual void clear() = 0;
    // Replaces the clipboard's contents with `text` (UTF-8).
    virtual void setText(const std::string& text) = 0;
    virtual std::string text() const = 0;
};

}  // namespace vlmk
