// Reading an address-list file: one entry per line.
//
// A line ends at CR or at a CR LF pair; within a line every LF also separates
// entries. A line end just before the end of the file adds no further line,
// but an LF there gives an empty entry at the end; a blank line gives an
// empty entry. A UTF-8 byte-order mark at the very start of the file is not
// part of the first entry. Entries are the bytes of the file: a line that
// names a file names it byte for byte, whether or not it is valid UTF-8
// (what shows an entry converts it for display).
//
// So every entry stands on its own line as an editor shows it (CR, LF and
// CR LF each end one), and entry n is line n.
#pragma once

#include <cstddef>
#include <functional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace vlmk {

// A line the reader refuses; what() says why, without the line.
class ListLineRefused : public std::runtime_error {
public:
    ListLineRefused(std::size_t line, const std::string& why)
        : std::runtime_error(why), line_(line) {}
    std::size_t line() const { return line_; }

private:
    std::size_t line_;
};

// An entry longer than the reader's cap.
class ListEntryTooLong : public ListLineRefused {
public:
    ListEntryTooLong(std::size_t line, std::size_t cap);
};

// An entry holding a NUL byte, which no file name or address can hold.
class ListEntryHasNul : public ListLineRefused {
public:
    explicit ListEntryHasNul(std::size_t line);
};

// Reads a list fed in pieces of any size, so a list of unknown length (a
// pipe, a device) is read in bounded memory: it holds one unfinished entry,
// and the bytes of the mark while the first three bytes are not all there.
class AddressListReader {
public:
    using EntrySink = std::function<void(std::string&& entry)>;

    // `maxEntryBytes`: 0 for no cap; otherwise an entry of more bytes (as in
    // the file) makes feed() or finish() throw ListEntryTooLong naming its
    // line, without holding more than the cap of it. `refuseNul`: an entry
    // holding a NUL byte makes feed() or finish() throw ListEntryHasNul
    // naming its line, as soon as the byte is fed. The entries before a
    // refused one have been handed over.
    explicit AddressListReader(EntrySink sink, std::size_t maxEntryBytes = 0,
                               bool refuseNul = false);

    // Hands every entry completed by `bytes` to the sink, in file order.
    void feed(std::string_view bytes);
    // The end of the file: hands over the last entry, if there is one.
    void finish();
    // Entries handed over so far.
    std::size_t entries() const { return entries_; }

private:
    void take(std::string_view bytes);
    void extend(std::string_view piece);
    void complete();

    EntrySink sink_;
    std::size_t cap_;
    bool refuseNul_;
    std::string head_;  // the first bytes, until the mark is ruled in or out
    bool headDone_ = false;
    std::string pending_;    // bytes of the unfinished entry
    bool lineOpen_ = false;  // a byte since the last line end (CR or CR LF)
    bool afterCr_ = false;   // the last byte was a CR: an LF now belongs to it
    std::size_t entries_ = 0;
};

// The entries of a whole address list, in file order, with no cap.
std::vector<std::string> SplitListLines(std::string_view bytes);

}  // namespace vlmk
