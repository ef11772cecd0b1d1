// The library's side of the browser comparison (browser_reference/
// compare.mjs --probe), without the tool's download and output: reads a JSON
// array of {"address", "contentType", "hex", "attributes"} from standard
// input and writes, for each document, the array of its links as
// [kind, tag, value, URL or null].
#include <cstddef>
#include <iostream>
#include <iterator>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "html/document_links.h"

int main() {
    const std::string text((std::istreambuf_iterator<char>(std::cin)),
                           std::istreambuf_iterator<char>());
    nlohmann::json results = nlohmann::json::array();
    for (const auto& entry : nlohmann::json::parse(text)) {
        const std::string hex = entry.at("hex");
        std::string bytes;
        for (std::size_t i = 0; i + 1 < hex.size(); i += 2) {
            bytes.push_back(static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16)));
        }
        nlohmann::json rows = nlohmann::json::array();
        for (const vlmk::html::ResolvedLink& link : vlmk::html::CollectDocumentLinks(
                 bytes, entry.at("address").get<std::string>(),
                 entry.at("contentType").get<std::string>(),
                 entry.at("attributes").get<std::vector<std::string>>())) {
            rows.push_back({link.kind, link.tag, link.value,
                            link.url ? nlohmann::json(*link.url) : nlohmann::json(nullptr)});
        }
        results.push_back(std::move(rows));
    }
    std::cout << results.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace) << '\n';
}
