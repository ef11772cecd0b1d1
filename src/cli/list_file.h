// Reading an -l list as the run goes: a block at a time, with or without
// waiting for whoever writes it.
#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/address_list.h"

namespace vlmk {

// The longest entry a list may hold, in bytes; a longer one is an error, so
// a list without line ends (a device, a binary file) cannot take all memory.
inline constexpr std::size_t kMaxListEntryBytes = std::size_t{1} << 20;

// One list of the command line. Its entries are the lines of the address-list
// format (engine/address_list.h) as bytes; an empty line names no document
// and is dropped; a line holding a NUL byte or longer than kMaxListEntryBytes
// is an error. Holds one block of the list and one unfinished entry.
//
// Every failure is a vlmk::Failure whose text names the list: "NAME: reason"
// or "NAME, line N: reason".
class ListFile {
public:
    using EntrySink = std::function<void(std::string&& entry)>;

    // The list `name` ("-": the descriptor `input`, which stays the
    // caller's). A FIFO is opened when it is first read with waiting (its
    // writer may come later); anything else is opened now. Throws when it
    // cannot be opened or is a folder.
    ListFile(const std::string& name, int input);
    ~ListFile();
    ListFile(const ListFile&) = delete;
    ListFile& operator=(const ListFile&) = delete;

    enum class Read {
        Nothing,  // nothing could be read without waiting
        Block,    // a block was read (it may complete no entry)
        Ended,    // the list has ended: its last entry was handed over
    };

    // Reads one block and hands each entry it completes to `sink`, in order.
    // With `wait` false it returns Nothing at once when nothing can be read
    // without waiting for the list's writer (or when a FIFO is not open yet);
    // with `wait` true it waits, whatever the descriptor's flags. After Ended
    // it reads nothing more. Throws on a read error or a refused line, after
    // handing over the entries before it.
    Read read(bool wait, const EntrySink& sink);

private:
    void open();

    std::string name_;
    int fd_ = -1;
    bool owned_ = false;  // fd_ is this object's to close
    std::vector<char> block_;
    std::size_t readBytes_;  // asked for by the next read
    std::unique_ptr<AddressListReader> reader_;
    const EntrySink* sink_ = nullptr;  // during read()
};

}  // namespace vlmk
