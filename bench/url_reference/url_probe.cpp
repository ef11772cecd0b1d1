// Parses the cases of the browser comparison (url_reference/compare.mjs):
// reads a JSON array of [input, base, encoding] (base and encoding may be
// null) from standard input and writes the JSON array of the results, each
// the serialisation or null when the input (or its base) is no address.
#include <iostream>
#include <iterator>
#include <nlohmann/json.hpp>
#include <string>

#include "url/url.h"

int main() {
    const std::string text((std::istreambuf_iterator<char>(std::cin)),
                           std::istreambuf_iterator<char>());
    const nlohmann::json cases = nlohmann::json::parse(text);
    nlohmann::json results = nlohmann::json::array();
    vlmk::url::Parser parser;
    for (const auto& entry : cases) {
        const std::string input = entry.at(0).get<std::string>();
        const vlmk::url::QueryEncoding* encoding = nullptr;
        if (entry.size() > 2 && entry.at(2).is_string() &&
            entry.at(2).get<std::string>() == "windows-1252") {
            encoding = &vlmk::url::windows1252Encoding();
        }
        vlmk::url::Url base;
        const bool hasBase = entry.size() > 1 && entry.at(1).is_string();
        if (hasBase && !parser.parse(entry.at(1).get<std::string>(), nullptr, base)) {
            results.push_back(nullptr);
            continue;
        }
        vlmk::url::Url url;
        if (parser.parse(input, hasBase ? &base : nullptr, url, encoding)) {
            results.push_back(url.href());
        } else {
            results.push_back(nullptr);
        }
    }
    std::cout << results.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace) << '\n';
}
