// Fuzzes the scanner (whole and in blocks, which must agree), link
// resolution, NormalizeAddress and the address-list reader on arbitrary
// bytes. The first byte picks the pass, the block size and the split between
// the document and an entry text.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "engine/address_list.h"
#include "engine/scanner.h"

namespace {

struct Rows : vlmk::RowSink {
    std::vector<std::string> rows;
    void append(std::string_view row) override {
        // A row always holds at least the joining "/" or an "http" prefix.
        if (row.empty()) std::abort();
        rows.emplace_back(row);
    }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    std::string_view input(reinterpret_cast<const char*>(data + 1), size - 1);
    std::size_t split = std::min<std::size_t>(data[0] & 0x3F, input.size());
    std::string_view entry = input.substr(0, split);
    std::string_view document = input.substr(split);

    vlmk::DocumentAddresses addresses;
    vlmk::NormalizeAddress(entry, addresses);
    if (addresses.documentAddress.empty()) std::abort();

    Rows whole;
    vlmk::LinkPattern pattern = (data[0] & 0x40) ? vlmk::LinkPattern::Src : vlmk::LinkPattern::Href;
    vlmk::ScanPass(document, pattern, addresses.baseAddress, whole);

    // The same document fed in blocks gives the same rows.
    Rows blocks;
    vlmk::BlockScanner scanner(addresses.baseAddress);
    scanner.addPass(pattern, blocks);
    const std::size_t blockSize = 1 + (data[0] >> 7) * 6 + split % 5;
    for (std::size_t at = 0; at < document.size(); at += blockSize) {
        std::size_t n = std::min(blockSize, document.size() - at);
        std::memcpy(scanner.space(), document.data() + at, n);
        scanner.commit(n);
    }
    scanner.finish();
    if (blocks.rows != whole.rows) std::abort();

    // The list reader gives an entry for any bytes but a lone byte-order
    // mark, and the same entries when fed in pieces.
    std::vector<std::string> entries = vlmk::SplitListLines(input);
    if (!input.empty() && input != "\xEF\xBB\xBF" && entries.empty()) std::abort();
    std::vector<std::string> pieces;
    vlmk::AddressListReader reader([&](std::string&& entry) { pieces.push_back(entry); });
    for (std::size_t at = 0; at < input.size(); at += blockSize)
        reader.feed(input.substr(at, blockSize));
    reader.finish();
    if (pieces != entries) std::abort();
    return 0;
}
