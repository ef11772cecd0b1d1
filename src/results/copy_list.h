// Putting a list on the clipboard: `CopyListToClipboard` over any list, and
// the two clipboard operations with their retries.
#pragma once

#include <string>

#include "host/clipboard.h"
#include "host/row_list.h"
#include "results/list_text.h"
#include "results/pacer.h"

namespace vlmk {

// Attempts of each clipboard operation before it is given up.
inline constexpr int kClipboardAttempts = 1000;

// Empties the clipboard, trying up to kClipboardAttempts times while it
// fails. Never fails towards its caller.
void ClearClipboard(Clipboard& clipboard);

// Places `text` on the clipboard as plain text, trying up to
// kClipboardAttempts times while it fails. Returns whether it was placed.
bool SetClipboardText(Clipboard& clipboard, const std::string& text);

// The list's text (ComposeListText) on the clipboard, after emptying it. A
// list without rows returns at once and leaves the clipboard untouched.
// Returns false exactly when the text could not be placed; throws what the
// list throws, before the clipboard is touched.
bool CopyListToClipboard(const ListTable& list, Clipboard& clipboard, CommandPacer& pacer);

// A row list as a table of one column whose every row counts as ticked (the
// results list has no check boxes).
class RowListTable : public ListTable {
public:
    explicit RowListTable(const RowList& rows) : rows_(rows) {}
    int rowCount() const override { return rows_.count(); }
    int columnCount() const override { return 1; }
    std::string cellText(int row, int column) const override;
    void appendCellText(int row, int column, std::string& out) const override;
    bool ticked(int row) const override;

private:
    const RowList& rows_;
};

}  // namespace vlmk
