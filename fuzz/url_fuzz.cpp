// Fuzzes the URL parser: any bytes, against a base the first byte picks (or
// one the input's first line gives), never crash it, and whatever it writes
// is printable ASCII that parses again, without a base, to itself. The first
// byte's top bit asks for the query in windows-1252.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "url/url.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    static const char* const kBases[] = {
        nullptr,
        "https://u:p@example.com:8080/a/b?q#f",
        "file:///C:/d/f.txt",
        "file://h/share",
        "foo://h/a/b",
        "foo:/a/b",
        "foo:opaque?q",
        "http://[::1]/x/",
    };
    constexpr std::size_t kChoices = sizeof kBases / sizeof kBases[0] + 1;
    std::string_view input(reinterpret_cast<const char*>(data + 1), size - 1);
    vlmk::url::Parser parser;
    vlmk::url::Url base;
    const vlmk::url::Url* against = nullptr;
    const std::size_t choice = (data[0] & 0x7F) % kChoices;
    if (choice < kChoices - 1) {
        if (kBases[choice] != nullptr) {
            if (!parser.parse(kBases[choice], nullptr, base)) std::abort();
            against = &base;
        }
    } else if (const std::size_t line = input.find('\n'); line != std::string_view::npos) {
        if (parser.parse(input.substr(0, line), nullptr, base)) against = &base;
        input.remove_prefix(line + 1);
    }
    const vlmk::url::QueryEncoding* encoding =
        (data[0] & 0x80) != 0 ? &vlmk::url::windows1252Encoding() : nullptr;

    vlmk::url::Url url;
    if (!parser.parse(input, against, url, encoding)) return 0;
    const std::string href = url.href();
    for (unsigned char c : href) {
        if (c < 0x20 || c > 0x7E) std::abort();
    }
    vlmk::url::Url again;
    if (!parser.parse(href, nullptr, again) || again.href() != href) std::abort();
    return 0;
}
