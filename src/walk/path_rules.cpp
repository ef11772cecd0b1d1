#include "walk/path_rules.h"

#include <cstdint>

#include "engine/characters.h"

namespace vlmk {
namespace {

// The windows-1252 code of a code point, or -1 when the page has none.
int windows1252Code(std::int32_t codePoint) {
    if (codePoint < 0x80 || (codePoint >= 0xA0 && codePoint <= 0xFF)) return codePoint;
    // The page's 0x80 to 0x9F; the five codes it leaves undefined keep
    // their own code point, as the system's conversion does.
    static constexpr std::int32_t kHigh[32] = {
        0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
        0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
        0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};
    for (int i = 0; i < 32; ++i) {
        if (kHigh[i] == codePoint) return 0x80 + i;
    }
    return -1;
}

}  // namespace

bool HasBadChars(std::string_view name, CodePage page) {
    for (std::size_t at = 0; at < name.size();) {
        const Utf8Character character = DecodeUtf8At(name, at);
        at += character.length;
        int code = character.codePoint;
        if (code >= 0 && page == CodePage::Windows1252) code = windows1252Code(code);
        if (code < 0) code = '?';
        if (code < 32 || (code >= 127 && code <= 159) || code == '?') return true;
    }
    return false;
}

std::string CleanPath(std::string_view path, char separator) {
    std::string result;
    if (!path.empty() && path.front() == separator) {
        result.assign(separator == '\\' ? 2 : 1, separator);
        const std::size_t rest = path.find_first_not_of(separator, 1);
        path = rest == std::string_view::npos ? std::string_view() : path.substr(rest);
    }
    result.reserve(result.size() + path.size());
    for (std::size_t i = 0; i < path.size(); ++i) {
        result.push_back(path[i]);
        if (path[i] == separator && i + 1 < path.size() && path[i + 1] == separator) ++i;
    }
    return result;
}

}  // namespace vlmk
