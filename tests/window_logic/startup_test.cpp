// The start-up steps that need no window.
#include "window_logic/startup.h"

#include <gtest/gtest.h>

#include <string>

namespace vlmk {
namespace {

TEST(StartUp, ApplicationTitleDropsTheLastWords) {
    const std::string e38 = [] {
        std::string text;
        for (int i = 0; i < 38; ++i) text += "\xC3\xA9";  // é
        return text;
    }();
    struct Case {
        std::string name;
        std::string title;
    };
    const Case cases[] = {
        {"Vellumark", "Vellumark"},  // no space: the whole name
        {"Vellumark Link Extractor", "Vellumark Link"},
        {"Vellumark ", "Vellumark"},
        {"", ""},
        // Forty characters or fewer: still one word goes.
        {"Alpha Beta Gamma Delta Epsilon Zeta Eta", "Alpha Beta Gamma Delta Epsilon Zeta"},
        // 50 characters: words go until at most 40 remain.
        {"Alpha Beta Gamma Delta Epsilon Zeta Eta Theta Iota",
         "Alpha Beta Gamma Delta Epsilon Zeta Eta"},
        {std::string(50, 'x'), std::string(50, 'x')},
        {std::string(45, 'x') + " y", std::string(45, 'x')},
        // Characters are counted, not bytes.
        {e38 + " a b", e38 + " a"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(deriveAppTitle(c.name), c.title) << c.name;
    }
}

}  // namespace
}  // namespace vlmk
