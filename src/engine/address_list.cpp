/*
 * Splits an address list into entries as its bytes arrive. feed holds back the first three bytes
 * until a UTF-8 byte-order mark is ruled in or out. take then cuts the rest at CR and LF, extend
 * adds each piece to the unfinished entry while applying the NUL and length rules, and complete
 * hands the entry to the sink. The state kept between feeds (afterCr_, lineOpen_, pending_) lets a
 * CR LF pair, or an entry, be split across pieces.
 */
#include "engine/address_list.h"

namespace vlmk {
namespace {

constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

}  // namespace

ListEntryTooLong::ListEntryTooLong(std::size_t line, std::size_t cap)
    : ListLineRefused(line, "an entry longer than " + std::to_string(cap) + " bytes") {}

ListEntryHasNul::ListEntryHasNul(std::size_t line)
    : ListLineRefused(line, "an entry holding a NUL byte") {}

AddressListReader::AddressListReader(EntrySink sink, std::size_t maxEntryBytes, bool refuseNul)
    : sink_(std::move(sink)), cap_(maxEntryBytes), refuseNul_(refuseNul) {}

void AddressListReader::feed(std::string_view bytes) {
    if (!headDone_) {
        // The mark counts only at the very start, so the first three bytes
        // are held until they are all there.
        std::size_t want = kByteOrderMark.size() - head_.size();
        head_.append(bytes.substr(0, want));
        // min covers a piece shorter than the bytes still wanted.
        bytes.remove_prefix(std::min(want, bytes.size()));
        if (head_.size() < kByteOrderMark.size()) return;
        headDone_ = true;
        // Three bytes that are not the mark are ordinary entry bytes.
        if (head_ != kByteOrderMark) take(head_);
        std::string().swap(head_);
    }
    take(bytes);
}

void AddressListReader::finish() {
    // A file shorter than three bytes still has its bytes held here at the end.
    if (!headDone_) {
        headDone_ = true;
        take(head_);
    }
    if (lineOpen_) complete();
    lineOpen_ = false;
}

void AddressListReader::take(std::string_view bytes) {
    while (!bytes.empty()) {
        // An LF that completes a CR LF pair split across feeds is dropped: feeding "a\r" then
        // "\nb" gives "a" and "b".
        if (afterCr_ && bytes.front() == '\n') bytes.remove_prefix(1);
        afterCr_ = false;
        if (bytes.empty()) break;
        std::size_t end = bytes.find_first_of("\r\n");
        extend(bytes.substr(0, end));
        if (end == std::string_view::npos) {
            lineOpen_ = true;
            break;
        }
        complete();
        // After a CR the line is over; after a lone LF what follows is still
        // the same line, an entry even when nothing follows.
        lineOpen_ = bytes[end] == '\n';
        afterCr_ = bytes[end] == '\r';
        bytes.remove_prefix(end + 1);
    }
}

void AddressListReader::extend(std::string_view piece) {
    if (piece.empty()) return;
    if (refuseNul_ && piece.find('\0') != std::string_view::npos) {
        // entries_ counts completed entries, so the one being built is line entries_ + 1.
        throw ListEntryHasNul(entries_ + 1);
    }
    // Checked before appending, so no more than the cap is ever held.
    if (cap_ != 0 && pending_.size() + piece.size() > cap_) {
        throw ListEntryTooLong(entries_ + 1, cap_);
    }
    pending_.append(piece);
}

void AddressListReader::complete() {
    std::string entry;
    entry.swap(pending_);
    ++entries_;
    sink_(std::move(entry));
}

std::vector<std::string> SplitListLines(std::string_view bytes) {
    std::vector<std::string> entries;
    AddressListReader reader([&](std::string&& entry) { entries.push_back(std::move(entry)); });
    reader.feed(bytes);
    reader.finish();
    return entries;
}

}  // namespace vlmk
