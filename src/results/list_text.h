// The clipboard text of a list: the composition `CopyListToClipboard` hands
// to the clipboard, over any list with columns and check states.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "engine/characters.h"
#include "results/pacer.h"

namespace vlmk {

// A list as the copy reads it. Rows 1 to rowCount(), columns 1 to
// columnCount(): column 1 is the row's own text, column c > 1 its sub-item
// c - 1.
class ListTable {
public:
    virtual ~ListTable() = default;
    virtual int rowCount() const = 0;
    virtual int columnCount() const = 0;
    // The cell's text (UTF-8); throws vlmk::Failure for a row or column that
    // does not exist (rows may go while the copy gives the event loop turns).
    virtual std::string cellText(int row, int column) const = 0;
    // Appends the cell's text to `out` (long loops use it, so a table may
    // spare making a string per cell); throws like cellText.
    virtual void appendCellText(int row, int column, std::string& out) const {
        out += cellText(row, column);
    }
    // Whether the row's check state is set; throws like cellText.
    virtual bool ticked(int row) const = 0;
};

// The text of the ticked rows, in list order, one line per row: every cell
// but the last padded with spaces to its column's width (the widest cell of
// the column over all rows, ticked or not, in characters) and followed by a
// tab; the line's trailing spaces removed (tabs stay); CR LF after every
// line. Rows and columns are counted once, at the start. The pacer ticks
// before each cell of the width pass and before each row and cell of the
// text pass. Throws what the table throws.
//
// The last column's width is never measured: its padding would only be
// removed again with the line's trailing spaces.
std::string ComposeListText(const ListTable& table, CommandPacer& pacer);

}  // namespace vlmk
