#include "results/results_commands.h"

#include <algorithm>

#include "results/copy_list.h"

namespace vlmk {

void ResultsCommands::PushButton2_Click() {
    Procedure proc(host_.reporter, kPushButton2Location);
    bool placed = false;
    bool read = proc.step(106, [&] {
        RowListTable table(host_.list);
        CommandPacer pacer(host_.events, settings_.yieldBudget);
        placed = CopyListToClipboard(table, host_.clipboard, pacer);
    });
    // Only what reached the clipboard is announced (an empty list included).
    if (!read || !placed) return;
    proc.step(108, [&] {
        host_.dialogs.message(kCopiedMessage, host_.appTitle, MessageButtons::Ok,
                              MessageIcon::None);
    });
}

void ResultsCommands::PushButton9_Click() {
    Procedure proc(host_.reporter, kPushButton9Location);
    proc.step(100, [&] { host_.list.clear(); });
}

void ResultsCommands::ListView2_DblClick() { removeSelected(); }

void ResultsCommands::ListView2_KeyDown(int keyCode, int shift) {
    (void)shift;
    if (keyCode == kDeleteKey) removeSelected();
}

void ResultsCommands::removeSelected() {
    // List events have no error report of their own; a failure here ends
    // the removal and nothing else.
    try {
        if (host_.pointer.mode() == PointerMode::kBusy) return;
        if (host_.list.count() == 0) return;
        int selected = host_.list.selectedPosition();
        if (selected == 0) return;
        host_.list.remove(selected);
        // The row that took its place, or the new last row, so repeated
        // removals go on down the list.
        int count = host_.list.count();
        if (count > 0) host_.list.select(std::min(selected, count));
    } catch (const std::exception&) {
    }
}

}  // namespace vlmk
