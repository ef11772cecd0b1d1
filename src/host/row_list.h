// A list of rows as the commands see it: the input list and the results
// list, addressed by position 1 to count().
#pragma once

#include <string>
#include <string_view>

#include "engine/run_host.h"

namespace vlmk {

class RowList : public InputList {
public:
    // count() and textAt(position) come from InputList; textAt throws
    // vlmk::Failure for a position that does not exist.
    // Appends the text of the row at `position` to `out`: what textAt
    // returns, without a string of its own (long loops over rows use it).
    // Throws like textAt.
    virtual void appendTextAt(int position, std::string& out) const { out += textAt(position); }
    virtual void append(std::string_view text) = 0;
    // Replaces the text of the row at `position`; throws vlmk::Failure for a
    // position that does not exist.
    virtual void setTextAt(int position, std::string_view text) = 0;
    // Removes the row at `position`; throws vlmk::Failure for a position that
    // does not exist.
    virtual void remove(int position) = 0;
    virtual void clear() = 0;
    // The position of the selected row, or 0 when no row is selected.
    virtual int selectedPosition() const = 0;
    // Makes the row at `position` the only selected row (0: none selected);
    // throws vlmk::Failure for another position that does not exist.
    virtual void select(int position) = 0;
    // The position of the row under the point (x, y) of the list's own
    // coordinates (its viewport), or 0 when the point is over no row.
    virtual int positionAt(int x, int y) const = 0;
    // Scrolls the list as little as needed for the row at `position` to be
    // visible; throws vlmk::Failure for a position that does not exist.
    virtual void scrollTo(int position) = 0;
};

// The description of a failure to address a row that does not exist.
inline constexpr const char* kNoSuchRow = "Index out of bounds";

}  // namespace vlmk
