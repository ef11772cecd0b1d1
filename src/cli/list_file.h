// Reading the entries of an -l list.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace vlmk {

// The longest entry a list may hold, in bytes; a longer one is an error, so
// a list without line ends (a device, a binary file) cannot take all memory.
inline constexpr std::size_t kMaxListEntryBytes = std::size_t{1} << 20;

// Appends the non-empty entries of the list `file` ("-": the descriptor
// `input`) to `entries`, in order; an empty entry names no document. The list
// is read to its end with blocking reads, whatever the descriptor's flags: a
// FIFO waits for its writer, standard input for its end. Holds at most one
// unfinished entry beside the entries.
// Throws vlmk::Failure with a one-line text naming the list ("FILE: reason",
// "FILE, line N: ...") when it cannot be opened or read, is a folder, or
// holds an entry longer than kMaxListEntryBytes.
void AddListEntries(const std::string& file, int input, std::vector<std::string>& entries);

}  // namespace vlmk
