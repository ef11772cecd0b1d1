// The truth rule the window's two options are read with from their stored
// text.
#pragma once

#include <string_view>

namespace vlmk {

// Reads a stored text as a truth value: a number is true when it is not 0,
// and the words True and False (any letter case) read as such; blanks
// around it are ignored. Throws vlmk::Failure("Type mismatch") for any other
// text.
bool readTruth(std::string_view text);

}  // namespace vlmk
