// The document encodings' side of the browser comparison (see README.md):
// reads a JSON array of requests on standard input and writes a JSON array
// of answers, one for each:
//   {"label": L}                       -> the encoding's name, or null
//   {"decode": NAME, "hex": H, "blocks": [n, ...]}
//                                      -> the code points (hex, spaces between)
//                                         of the bytes decoded in blocks of
//                                         those sizes (the rest in one block)
//   {"detect": H, "contentType": C}    -> the encoding's name, and " guess"
//                                         when nothing in the document names it
//   {"query": NAME, "text": T}         -> the href of "http://h/?" + T in a
//                                         document of that encoding
#include <cstdio>
#include <iostream>
#include <iterator>
#include <nlohmann/json.hpp>
#include <string>

#include "html/decoder.h"
#include "html/encoding.h"
#include "url/url.h"

using vlmk::html::Encoding;

namespace {

std::string fromHex(const std::string& hex) {
    std::string bytes;
    for (std::size_t i = 0; i + 1 < hex.size(); i += 2) {
        bytes.push_back(static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16)));
    }
    return bytes;
}

std::string codePoints(const std::string& utf8) {
    std::string out;
    for (std::size_t i = 0; i < utf8.size();) {
        const auto lead = static_cast<unsigned char>(utf8[i]);
        const int length = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
        char32_t c = length == 1 ? lead : lead & (0x3F >> (length - 1));
        for (int k = 1; k < length; ++k) c = (c << 6) | (utf8[i + k] & 0x3F);
        i += length;
        char hex[16];
        std::snprintf(hex, sizeof hex, "%x", static_cast<unsigned>(c));
        if (!out.empty()) out += ' ';
        out += hex;
    }
    return out;
}

Encoding byName(const std::string& name) {
    return vlmk::html::encodingForLabel(name).value_or(Encoding::Replacement);
}

}  // namespace

int main() {
    std::ios::sync_with_stdio(false);
    const std::string input{std::istreambuf_iterator<char>(std::cin),
                            std::istreambuf_iterator<char>()};
    const nlohmann::json requests = nlohmann::json::parse(input);
    nlohmann::json answers = nlohmann::json::array();
    vlmk::url::Parser parser;
    for (const auto& request : requests) {
        if (request.contains("label")) {
            const auto encoding = vlmk::html::encodingForLabel(request["label"].get<std::string>());
            answers.push_back(encoding
                                  ? nlohmann::json(std::string(vlmk::html::encodingName(*encoding)))
                                  : nlohmann::json(nullptr));
        } else if (request.contains("decode")) {
            vlmk::html::Decoder decoder(byName(request["decode"]));
            const std::string bytes = fromHex(request["hex"]);
            std::string text;
            std::size_t at = 0;
            if (request.contains("blocks")) {
                for (const auto& size : request["blocks"]) {
                    const std::size_t n =
                        std::min<std::size_t>(size.get<std::size_t>(), bytes.size() - at);
                    decoder.decode(std::string_view(bytes).substr(at, n), text);
                    at += n;
                }
            }
            decoder.decode(std::string_view(bytes).substr(at), text);
            decoder.finish(text);
            answers.push_back(codePoints(text));
        } else if (request.contains("detect")) {
            const auto detected = vlmk::html::detectEncoding(fromHex(request["detect"]),
                                                             request.value("contentType", ""));
            std::string name(vlmk::html::encodingName(detected.encoding));
            if (detected.source == vlmk::html::EncodingSource::Guess) name += " guess";
            answers.push_back(name);
        } else if (request.contains("query")) {
            vlmk::url::Url url;
            const auto& encoding = vlmk::html::queryEncodingFor(byName(request["query"]));
            if (parser.parse("http://h/?" + request["text"].get<std::string>(), nullptr, url,
                             &encoding)) {
                answers.push_back(url.href());
            } else {
                answers.push_back(nullptr);
            }
        } else {
            answers.push_back(nullptr);
        }
    }
    std::cout << answers.dump() << '\n';
}
