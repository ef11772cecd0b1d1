// The rows seen so far in a run (--unique): each distinct row stored once,
// end to end in one block, with an open-addressing table of their hashes, so
// memory grows with the distinct rows and a look-up costs no allocation.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace vlmk {

class RowSet {
public:
    // Adds `row`; true when it was not there yet.
    bool insert(std::string_view row);
    std::size_t size() const { return ends_.size(); }

private:
    struct Slot {
        std::uint32_t tag = 0;    // high bits of the hash
        std::uint32_t index = 0;  // row number + 1; 0: empty
    };
    std::string_view rowAt(std::uint32_t index) const;
    void grow();

    std::string bytes_;
    std::vector<std::size_t> ends_;
    std::vector<Slot> slots_;
};

}  // namespace vlmk
