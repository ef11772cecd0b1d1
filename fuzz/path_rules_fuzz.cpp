// Fuzzes the path clean-up on both separators and the bad-name test in both
// code pages on arbitrary bytes. The first byte picks the separator and the
// code page.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "walk/path_rules.h"

namespace {

std::string withoutSeparators(std::string_view text, char separator) {
    std::string rest;
    for (const char c : text) {
        if (c != separator) rest.push_back(c);
    }
    return rest;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    const std::string_view input(reinterpret_cast<const char*>(data + 1), size - 1);
    const char separator = (data[0] & 1) ? '\\' : '/';
    const vlmk::CodePage page = (data[0] & 2) ? vlmk::CodePage::Windows1252 : vlmk::CodePage::Utf8;

    // The clean-up only drops and restores separators: every other byte
    // stays, in order; it never makes a path longer than one byte more (the
    // share prefix), and never turns a path into nothing.
    const std::string cleaned = vlmk::CleanPath(input, separator);
    if (withoutSeparators(cleaned, separator) != withoutSeparators(input, separator)) std::abort();
    if (cleaned.size() > input.size() + 1) std::abort();
    if (input.empty() != cleaned.empty()) std::abort();
    if (!input.empty() && input.front() == separator) {
        const std::string_view prefix = separator == '\\' ? "\\\\" : "/";
        if (cleaned.substr(0, prefix.size()) != prefix) std::abort();
    }

    // A control byte or "?" is bad in every code page; printable ASCII
    // without them is good in both.
    const bool bad = vlmk::HasBadChars(input, page);
    if (input.empty() && bad) std::abort();
    bool control = false;
    bool plain = true;
    for (const char c : input) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 32 || byte == '?' || byte == 127) control = true;
        if (byte >= 127) plain = false;
    }
    if (control && !bad) std::abort();
    if (plain && !control && bad) std::abort();
    return 0;
}
