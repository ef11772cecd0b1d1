// The percent-encode sets of the URL parser, as bits of one table.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace vlmk::url::detail {

enum EncodeSet : std::uint8_t {
    kC0ControlSet = 1,  // C0 controls and every byte above "~"
    kFragmentSet = 2,
    kQuerySet = 4,
    kPathSet = 8,
    kUserinfoSet = 16,
};

inline constexpr auto kEncodeSets = [] {
    std::array<std::uint8_t, 256> sets{};
    auto add = [&](std::uint8_t set, std::string_view characters) {
        for (unsigned char c : characters) sets[c] |= set;
    };
    for (int byte = 0; byte < 256; ++byte) {
        if (byte < 0x20 || byte > 0x7E) {
            sets[byte] = kC0ControlSet | kFragmentSet | kQuerySet | kPathSet | kUserinfoSet;
        }
    }
    add(kFragmentSet, " \"<>`");
    // "'": the browser encodes it in the query of every address, where the
    // Standard does so for special ones only.
    add(kQuerySet, " \"#<>'");
    // "|": the browser's addition to the Standard's set.
    add(kPathSet, " \"#<>?^`{}|");
    // "'": the browser's addition to the Standard's set.
    add(kUserinfoSet, " \"#<>?^`{}|/:;=@[\\]'");
    return sets;
}();

inline bool inSet(unsigned char byte, EncodeSet set) { return (kEncodeSets[byte] & set) != 0; }

inline void appendPercentEncoded(std::string& out, unsigned char byte) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    const char encoded[3] = {'%', kHex[byte >> 4], kHex[byte & 15]};
    out.append(encoded, 3);
}

// Appends `text` to `out`, each byte in `set` percent-encoded.
inline void appendEncoded(std::string& out, std::string_view text, EncodeSet set) {
    std::size_t plain = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const auto byte = static_cast<unsigned char>(text[i]);
        if (!inSet(byte, set)) continue;
        out.append(text.data() + plain, i - plain);
        appendPercentEncoded(out, byte);
        plain = i + 1;
    }
    out.append(text.data() + plain, text.size() - plain);
}

}  // namespace vlmk::url::detail
