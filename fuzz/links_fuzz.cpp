// Fuzzes what the command-line tool's outputs for scripts are made of: a
// document's links under the browser rules read in blocks (which must give
// the links of the whole document read at once), and their JSON objects,
// which must parse and read back as their texts. The first byte picks the
// block size and the split between the document's address and its bytes.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>
#include <vector>

#include "cli/json_lines.h"
#include "engine/text.h"
#include "html/document_links.h"

namespace {

struct Links : vlmk::html::ResolvedLinkSink {
    std::vector<vlmk::html::ResolvedLink> links;
    std::vector<std::string> json;
    void link(const vlmk::html::Link& link, std::optional<std::string_view> url) override {
        links.push_back({std::string(link.kind), std::string(link.tag), std::string(link.value),
                         url ? std::optional<std::string>(*url) : std::nullopt, link.line});
        std::string line;
        vlmk::AppendJsonLink(line, "\"d\"", link, url);
        json.push_back(line);
    }
};

std::string text(std::string_view bytes) {
    std::string out;
    vlmk::appendDocumentText(out, bytes);
    return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    const std::string_view input(reinterpret_cast<const char*>(data + 1), size - 1);
    const std::size_t split = std::min<std::size_t>(data[0] >> 3, input.size());
    const std::string_view address = input.substr(0, split);
    const std::string_view document = input.substr(split);
    const std::vector<std::string> attributes{"href", "src", "srcset"};

    const auto whole = vlmk::html::CollectDocumentLinks(document, address, "", attributes);
    Links blocks;
    vlmk::html::DocumentLinks reader(blocks, attributes);
    reader.begin(address, "");
    const std::size_t blockSize = 1 + (data[0] & 7);
    for (int reads = 0;; ++reads) {
        if (reads == 3) std::abort();  // never more than three reads
        bool again = false;
        for (std::size_t at = 0; !again && at < document.size(); at += blockSize) {
            again = !reader.feed(document.substr(at, blockSize));
        }
        if (!again && reader.finish()) break;
    }
    if (blocks.links != whole) std::abort();

    for (std::size_t i = 0; i < blocks.json.size(); ++i) {
        const nlohmann::json object = nlohmann::json::parse(blocks.json[i]);
        const vlmk::html::ResolvedLink& link = blocks.links[i];
        if (object.at("kind").get<std::string>() != text(link.kind) ||
            object.at("tag").get<std::string>() != text(link.tag) ||
            object.at("value").get<std::string>() != text(link.value) ||
            object.at("line").get<std::uint64_t>() != link.line ||
            object.at("link").is_null() != !link.url ||
            (link.url && object.at("link").get<std::string>() != text(*link.url))) {
            std::abort();
        }
    }
    return 0;
}
