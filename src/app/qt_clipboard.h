// The clipboard through QGuiApplication::clipboard().
#pragma once

#include "host/clipboard.h"

namespace vlmk {

class QtClipboard : public Clipboard {
public:
    void clear() override;
    void setText(const std::string& text) override;
    std::string text() const override;
};

}  // namespace vlmk
