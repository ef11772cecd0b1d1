// Fuzzes the address-list reader: fed in pieces of any size, with or
// without a cap on an entry's length and the refusal of NUL bytes, it hands
// over the entries of SplitListLines in order, each free of line ends and
// made of the list's own bytes, and the cap or a NUL byte stops it at the
// first entry that has one. The first byte picks the piece size, the cap and
// whether NUL bytes are refused.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "engine/address_list.h"

namespace {

// Whether `entry` is a run of the list's bytes, after the byte-order mark.
bool fromTheList(std::string_view list, std::string_view entry) {
    if (list.starts_with("\xEF\xBB\xBF")) list.remove_prefix(3);
    return list.find(entry) != std::string_view::npos;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    const std::string_view input(reinterpret_cast<const char*>(data + 1), size - 1);
    const std::size_t pieceSize = 1 + (data[0] & 0x0F);
    const bool refuseNul = (data[0] & 0x10) != 0;
    const std::size_t cap = (data[0] & 0x80) ? 1 + ((data[0] >> 5) & 0x03) * 3 : 0;

    const std::vector<std::string> whole = vlmk::SplitListLines(input);
    if (!input.empty() && input != "\xEF\xBB\xBF" && whole.empty()) std::abort();
    for (const std::string& entry : whole) {
        if (entry.find_first_of("\r\n") != std::string::npos) std::abort();
        if (!fromTheList(input, entry)) std::abort();
    }

    std::vector<std::string> pieces;
    vlmk::AddressListReader reader([&](std::string&& entry) { pieces.push_back(entry); }, cap,
                                   refuseNul);
    try {
        for (std::size_t at = 0; at < input.size(); at += pieceSize) {
            reader.feed(input.substr(at, pieceSize));
        }
        reader.finish();
    } catch (const vlmk::ListLineRefused& error) {
        // Only a capped or refusing reader stops, at a line that exists and
        // holds what it refuses, after handing over exactly the entries
        // before it.
        if (error.line() == 0 || error.line() > whole.size()) std::abort();
        if (pieces.size() != error.line() - 1) std::abort();
        const std::string& refused = whole[error.line() - 1];
        const bool tooLong = cap != 0 && refused.size() > cap;
        const bool hasNul = refuseNul && refused.find('\0') != std::string::npos;
        if (!tooLong && !hasNul) std::abort();
        pieces.resize(whole.size());
        for (std::size_t i = error.line() - 1; i < whole.size(); ++i) pieces[i] = whole[i];
    }
    if (pieces != whole) std::abort();
    if (reader.entries() > whole.size()) std::abort();
    // Nothing refused gets through.
    if (reader.entries() == whole.size()) {
        for (const std::string& entry : whole) {
            if (cap != 0 && entry.size() > cap) std::abort();
            if (refuseNul && entry.find('\0') != std::string::npos) std::abort();
        }
    }
    return 0;
}
