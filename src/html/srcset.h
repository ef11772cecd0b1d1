// The candidate addresses of a srcset (or imagesrcset) attribute, split by
// the HTML Standard's "parse a srcset attribute" algorithm.
#pragma once

#include <string_view>
#include <vector>

namespace vlmk::html {

struct SrcsetCandidate {
    std::string_view url;  // a view into the value
    std::size_t offset;    // where the URL starts in the value
};

// Replaces `candidates` with the candidates of `value` in order. A candidate
// whose descriptors the Standard rejects (two densities, a width of 0, a
// negative density, an unknown descriptor, "h" without "w") is left out.
void ParseSrcset(std::string_view value, std::vector<SrcsetCandidate>& candidates);

}  // namespace vlmk::html
