// Fuzzes what the command-line tool's outputs for scripts parse: the
// <base href> finder (whole and in blocks, which must agree), browser
// resolution of a value against a base, and JSON strings, which must read
// back as the text. The first byte picks the block size and the split
// between the base address and the value.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

#include "cli/browser_resolve.h"
#include "cli/json_lines.h"
#include "engine/base_href.h"
#include "engine/text.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    std::string_view input(reinterpret_cast<const char*>(data + 1), size - 1);

    vlmk::BaseHrefFinder whole;
    whole.block(input);
    vlmk::BaseHrefFinder blocks;
    const std::size_t blockSize = 1 + (data[0] & 7);
    for (std::size_t at = 0; at < input.size(); at += blockSize) {
        blocks.block(input.substr(at, blockSize));
    }
    if (whole.found() != blocks.found()) std::abort();
    if (whole.found() && whole.value() != blocks.value()) std::abort();

    const std::size_t split = std::min<std::size_t>(data[0] >> 3, input.size());
    const std::string address(input.substr(0, split));
    std::string_view value = input.substr(split);
    vlmk::BrowserResolver resolver;
    const std::string href(value.substr(0, value.size() / 2));
    resolver.setDocument(address, (data[0] & 1) ? &href : nullptr);
    std::string link(resolver.resolve(value, "plain"));
    if (link.empty() && !vlmk::CleanLinkValue(value).empty()) std::abort();
    for (char c : vlmk::CleanLinkValue(value)) {
        if (c == '\t' || c == '\n' || c == '\r') std::abort();
    }

    std::string text;
    vlmk::appendDocumentText(text, value);
    if (nlohmann::json::parse(vlmk::JsonString(value)).get<std::string>() != text) std::abort();
    return 0;
}
