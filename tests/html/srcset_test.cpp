/*
 * Checks ParseSrcset against a table of srcset values, each paired with the candidate URLs it must
 * yield, in order. A candidate with a bad descriptor list is dropped while the others stay. Each
 * candidate's offset must point back at its URL within the original value.
 */
#include "html/srcset.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace vlmk::html {
namespace {

struct Case {
    const char* name;
    const char* value;
    std::vector<std::string> urls;
};

TEST(Srcset, SplitsAsTheStandardSays) {
    // A comma ends a URL only when it trails it, so "a.png,b.png" is one URL; a candidate whose
    // descriptors break the rules, such as two densities or a lone height, is dropped alone.
    const Case cases[] = {
        {"one URL", "a.png", {"a.png"}},
        {"densities", "a.png 1x, b.png 2x", {"a.png", "b.png"}},
        {"a comma inside a URL", "a.png,b.png", {"a.png,b.png"}},
        {"trailing commas end a URL", "a.png,, b.png", {"a.png", "b.png"}},
        {"leading separators", "  ,,a.png 100w,  b.png 200w", {"a.png", "b.png"}},
        {"comma right after a descriptor", "a.png 1x,b.png", {"a.png", "b.png"}},
        {"spaces before a comma", "a.png  1x  ,  b.png", {"a.png", "b.png"}},
        {"data URL", "data:image/png;base64,AAA 1x", {"data:image/png;base64,AAA"}},
        {"empty", "", {}},
        {"separators only", " , , ", {}},
        {"two densities", "a.png 1x 2x, b.png", {"b.png"}},
        {"width and density", "a.png 100w 1x, b.png", {"b.png"}},
        {"zero width", "a.png 0w", {}},
        {"zero density", "a.png 0x", {"a.png"}},
        {"negative density", "a.png -1x", {}},
        {"negative zero density", "a.png -0x", {"a.png"}},
        {"fractional densities", "a.png 1.5x, b.png .5x, c.png 1e2x", {"a.png", "b.png", "c.png"}},
        {"bad densities", "a.png 1.x, b.png +1x, c.png 1e, d.png x", {}},
        {"height without width", "a.png 100h", {}},
        {"height with width", "a.png 100w 50h", {"a.png"}},
        {"two heights", "a.png 100w 50h 60h", {}},
        {"unknown descriptor", "a.png foo, b.png", {"b.png"}},
        {"width with a sign", "a.png +100w", {}},
        {"parentheses hold commas", "a.png (1x, 2x), b.png", {"b.png"}},
        {"parentheses to the end", "a.png 1x (2x", {}},
        {"white space of every kind", "\ta.png\n1x\f,\rb.png", {"a.png", "b.png"}},
    };
    // One vector is reused for every case, so ParseSrcset must replace its contents; appending
    // would leak earlier URLs into later cases.
    std::vector<SrcsetCandidate> candidates;
    for (const Case& c : cases) {
        ParseSrcset(c.value, candidates);
        std::vector<std::string> urls;
        for (const SrcsetCandidate& candidate : candidates) {
            urls.emplace_back(candidate.url);
            // The offset counts bytes from the start of the value, so the URL can be cut back out
            // of it: in "a.png 1x, b.png 2x", b.png begins at offset 10.
            EXPECT_EQ(std::string_view(c.value).substr(candidate.offset, candidate.url.size()),
                      candidate.url)
                << c.name;
        }
        EXPECT_EQ(urls, c.urls) << c.name;
    }
}

}  // namespace
}  // namespace vlmk::html
