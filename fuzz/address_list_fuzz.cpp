// Fuzzes the address-list reader: fed in pieces of any size, with or
// without a cap on an entry's length, it hands over the entries of
// SplitListLines in order, each free of line ends and valid UTF-8, and the
// cap stops it at the first entry that exceeds it. The first byte picks the
// piece size and the cap.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "engine/address_list.h"
#include "engine/characters.h"

namespace {

bool validUtf8(std::string_view text) {
    for (std::size_t at = 0; at < text.size();) {
        const vlmk::Utf8Character c = vlmk::DecodeUtf8At(text, at);
        if (c.codePoint < 0) return false;
        at += c.length;
    }
    return true;
}

bool ascii(std::string_view text) {
    for (const char c : text) {
        if (static_cast<unsigned char>(c) >= 0x80) return false;
    }
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    const std::string_view input(reinterpret_cast<const char*>(data + 1), size - 1);
    const std::size_t pieceSize = 1 + (data[0] & 0x0F);
    const std::size_t cap = (data[0] & 0x80) ? 1 + ((data[0] >> 4) & 0x07) * 3 : 0;

    const std::vector<std::string> whole = vlmk::SplitListLines(input);
    if (!input.empty() && input != "\xEF\xBB\xBF" && whole.empty()) std::abort();
    for (const std::string& entry : whole) {
        if (entry.find_first_of("\r\n") != std::string::npos) std::abort();
        if (!validUtf8(entry)) std::abort();
    }

    std::vector<std::string> pieces;
    vlmk::AddressListReader reader([&](std::string&& entry) { pieces.push_back(entry); }, cap);
    try {
        for (std::size_t at = 0; at < input.size(); at += pieceSize) {
            reader.feed(input.substr(at, pieceSize));
        }
        reader.finish();
    } catch (const vlmk::ListEntryTooLong& error) {
        // Only a capped reader stops, at a line that exists, after handing
        // over exactly the entries before it.
        if (cap == 0 || error.line() == 0 || error.line() > whole.size()) std::abort();
        if (pieces.size() != error.line() - 1) std::abort();
        // An ASCII entry past the first has as many bytes in the file.
        const std::string& refused = whole[error.line() - 1];
        if (error.line() > 1 && ascii(refused) && refused.size() <= cap) std::abort();
        pieces.resize(whole.size());
        for (std::size_t i = error.line() - 1; i < whole.size(); ++i) pieces[i] = whole[i];
    }
    if (pieces != whole) std::abort();
    if (reader.entries() > whole.size()) std::abort();
    // Nothing longer than the cap gets through.
    if (cap != 0 && reader.entries() == whole.size()) {
        for (const std::string& entry : whole) {
            if (ascii(entry) && entry.size() > cap) std::abort();
        }
    }
    return 0;
}
