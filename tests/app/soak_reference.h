// The rows a run of one entry alone gives: the engine's run over a list of
// that one entry, one document at a time with nothing read ahead, the link
// types fixed. Remembered for the life of the process.
#pragma once

#include <string>
#include <vector>

namespace vlmk::test {

const std::vector<std::string>& referenceRows(const std::string& entry, bool href, bool src);

}  // namespace vlmk::test
