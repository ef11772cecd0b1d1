/*
 * Wraps the clipboard operations in retry loops that swallow exceptions, and presents a RowList as
 * a ListTable. CopyListToClipboard composes the whole text first, so anything the list throws
 * escapes before the clipboard is cleared.
 */
#include "results/copy_list.h"

#include "platform/failure.h"

namespace vlmk {

void ClearClipboard(Clipboard& clipboard) {
    for (int attempt = 1; attempt <= kClipboardAttempts; ++attempt) {
        try {
            // A false return and an exception both lead to the next attempt, up to
            // kClipboardAttempts in all.
            if (clipboard.clear()) return;
        } catch (const std::exception&) {
            // A failure is never reported; the next attempt may succeed.
        }
    }
}

bool SetClipboardText(Clipboard& clipboard, const std::string& text) {
    for (int attempt = 1; attempt <= kClipboardAttempts; ++attempt) {
        try {
            if (clipboard.setText(text)) return true;
        } catch (const std::exception&) {
        }
    }
    return false;
}

bool CopyListToClipboard(const ListTable& list, Clipboard& clipboard, CommandPacer& pacer) {
    if (list.rowCount() == 0) return true;
    std::string text = ComposeListText(list, pacer);
    ClearClipboard(clipboard);
    return SetClipboardText(clipboard, text);
}

std::string RowListTable::cellText(int row, int column) const {
    // Only column 1 exists; any other column raises the same kNoSuchRow failure.
    if (column != 1) throw Failure(kNoSuchRow);
    return rows_.textAt(row);
}

void RowListTable::appendCellText(int row, int column, std::string& out) const {
    if (column != 1) throw Failure(kNoSuchRow);
    rows_.appendTextAt(row, out);
}

bool RowListTable::ticked(int row) const {
    // Every existing row counts as ticked; a row outside 1 to count(), such as 0, throws.
    if (row < 1 || row > rows_.count()) throw Failure(kNoSuchRow);
    return true;
}

}  // namespace vlmk
