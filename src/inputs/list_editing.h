// Editing the input list: "Clear List", removal by double-click, and
// reordering by dragging an entry over the others (exchanging texts).
//
// The host calls the handlers in the order the mouse produces them:
// ListView1_MouseDown at every press, ListView1_ItemClick right after a
// press on an entry (the view has selected it by then), ListView1_MouseMove
// for moves (list coordinates), ListView1_MouseUp at the release,
// ListView1_DblClick for a double-click anywhere in the list.
#pragma once

#include "host/pointer.h"
#include "inputs/inputs_host.h"

namespace vlmk {

inline constexpr const char* kPushButton11Location =
    "in Vellumark2021/08/31.Form1.PushButton11_Click ";

// Screen rows (pixels from the top of the screen) above which and from
// which on a move that exchanged scrolls the list by one entry.
inline constexpr int kScrollUpBelow = 305;
inline constexpr int kScrollDownFrom = 365;

class InputListEditor {
public:
    InputListEditor(RowList& list, PointerMode& pointer, Reporter& reporter,
                    const PointerPosition& screen, ListPointer& listPointer)
        : list_(list),
          pointer_(pointer),
          reporter_(reporter),
          screen_(screen),
          listPointer_(listPointer) {}

    // "Clear List": empties the list unless the pointer is busy.
    void PushButton11_Click();
    // Removes the selected entry unless the pointer is busy, then selects
    // the entry that took its place (or the new last one), so repeated
    // double-clicks remove one entry after another.
    void ListView1_DblClick();

    void ListView1_MouseDown();
    // Shows the drag pointer, switches the list's drag-out off and records
    // the selected entry as the one dragged.
    void ListView1_ItemClick();
    // While a button is held: when the entry under (x, y) and the dragged
    // entry have different texts, exchanges them, selects the dragged text
    // at its new place and scrolls one entry when the pointer is near the
    // top or bottom of the screen.
    void ListView1_MouseMove(int x, int y);
    // Ends the drag; the list's own pointer is unset.
    void ListView1_MouseUp();

    bool buttonDown() const { return buttonDown_; }
    // The dragged entry's position, or 0 when there is none or its entry
    // was removed (then nothing is exchanged until the next entry click).
    int dragItem() const { return dragItem_; }

private:
    // Keeps dragItem_ on its entry when the entry at `position` is removed.
    void removed(int position);

    RowList& list_;
    PointerMode& pointer_;
    Reporter& reporter_;
    const PointerPosition& screen_;
    ListPointer& listPointer_;
    bool buttonDown_ = false;
    int dragItem_ = 0;
};

}  // namespace vlmk
