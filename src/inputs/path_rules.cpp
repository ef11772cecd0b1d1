#include "inputs/path_rules.h"

#include <cstdint>

namespace vlmk {
namespace {

// Decodes the UTF-8 character at `at`: its code point and length, or a
// length of 1 and -1 for a byte that does not start a valid sequence.
struct Decoded {
    std::int32_t codePoint;
    std::size_t length;
};

Decoded decodeAt(std::string_view text, std::size_t at) {
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
    const unsigned char lead = byte(at);
    if (lead < 0x80) return {lead, 1};
    std::size_t length = 0;
    std::int32_t code = 0;
    std::int32_t least = 0;
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2, code = lead & 0x1F, least = 0x80;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3, code = lead & 0x0F, least = 0x800;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4, code = lead & 0x07, least = 0x10000;
    } else {
        return {-1, 1};
    }
    if (at + length > text.size()) return {-1, 1};
    for (std::size_t i = 1; i < length; ++i) {
        if ((byte(at + i) & 0xC0) != 0x80) return {-1, 1};
        code = code << 6 | (byte(at + i) & 0x3F);
    }
    if (code < least || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return {-1, 1};
    return {code, length};
}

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

std::size_t CharacterCount(std::string_view text) {
    std::size_t count = 0;
    for (std::size_t at = 0; at < text.size(); ++count) {
        // ASCII runs are the common case: one byte, one character.
        if (static_cast<unsigned char>(text[at]) < 0x80) {
            ++at;
            continue;
        }
        at += decodeAt(text, at).length;
    }
    return count;
}

bool HasBadChars(std::string_view name, CodePage page) {
    for (std::size_t at = 0; at < name.size();) {
        const Decoded character = decodeAt(name, at);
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
