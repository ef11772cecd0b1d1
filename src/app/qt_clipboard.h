// The clipboard through QGuiApplication::clipboard(). Qt reports no failure
// to empty it or to place text on it, so both count as done.
#pragma once

#include "host/clipboard.h"

namespace vlmk {

class QtClipboard : public Clipboard {
public:
    bool clear() override;
    bool setText(const std::string& text) override;
    std::string text() const override;
};

}  // namespace vlmk
