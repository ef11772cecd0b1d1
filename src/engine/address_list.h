// Reading an address-list file: one entry per line.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace vlmk {

// The entries of an address list, in file order. A line ends at CR or at a
// CR LF pair; within a line every LF also separates entries. A line end
// just before the end of the file adds no further line, but an LF there
// gives an empty entry at the end; a blank line gives an empty entry. Bytes
// that are not valid UTF-8 become their windows-1252 characters.
std::vector<std::string> SplitListLines(std::string_view bytes);

}  // namespace vlmk
