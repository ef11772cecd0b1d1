/*
 * Decodes UTF-8 one character at a time and counts characters; CharacterCount advances by the
 * lengths DecodeUtf8At returns, so each invalid byte moves one byte and counts once.
 */
#include "engine/characters.h"

namespace vlmk {

Utf8Character DecodeUtf8At(std::string_view text, std::size_t at) {
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
    const unsigned char lead = byte(at);
    if (lead < 0x80) return {lead, 1};
    std::size_t length = 0;
    std::int32_t code = 0;
    std::int32_t least = 0;
    // Leads 0xC0 and 0xC1 reach the else branch, since they could only begin overlong two-byte
    // forms.
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2, code = lead & 0x1F, least = 0x80;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3, code = lead & 0x0F, least = 0x800;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4, code = lead & 0x07, least = 0x10000;
    } else {
        return {-1, 1};
    }
    // A sequence cut short gives -1 and length 1, so each byte left counts on its own.
    if (at + length > text.size()) return {-1, 1};
    for (std::size_t i = 1; i < length; ++i) {
        if ((byte(at + i) & 0xC0) != 0x80) return {-1, 1};
        code = code << 6 | (byte(at + i) & 0x3F);
    }
    // E2 82 AC builds 0x2, then 0x82, then 0x20AC, not below 0x800, so valid; E0 80 80 builds 0,
    // below least, so it is rejected as overlong.
    if (code < least || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return {-1, 1};
    return {code, length};
}

std::size_t CharacterCount(std::string_view text) {
    std::size_t count = 0;
    for (std::size_t at = 0; at < text.size(); ++count) {
        // ASCII runs are the common case: one byte, one character.
        if (static_cast<unsigned char>(text[at]) < 0x80) {
            ++at;
            continue;
        }
        at += DecodeUtf8At(text, at).length;
    }
    return count;
}

}  // namespace vlmk
