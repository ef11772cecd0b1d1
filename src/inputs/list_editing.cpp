/*
 * Handlers of InputListEditor over the shared list. Positions are 1-based, and 0 means no entry.
 * dragItem_ is set by ItemClick and moved by MouseMove as texts are exchanged. removed() shifts it
 * after a removal, and Clear resets it. buttonDown_, set by MouseDown and cleared by MouseUp,
 * decides whether MouseMove does anything.
 */
#include "inputs/list_editing.h"

namespace vlmk {

void InputListEditor::PushButton11_Click() {
    Procedure proc(reporter_, kPushButton11Location);
    proc.step(100, [&] {
        // While the pointer is kBusy a folder walk is appending, so the list is left alone.
        if (pointer_.mode() != PointerMode::kBusy) {
            list_.clear();
            // Reset because no position is valid after clearing.
            dragItem_ = 0;
        }
    });
}

void InputListEditor::ListView1_DblClick() {
    // No report of its own: a failure ends the handler quietly.
    try {
        if (pointer_.mode() == PointerMode::kBusy) return;
        if (list_.count() == 0) return;
        const int selected = list_.selectedPosition();
        // 0 means nothing is selected.
        if (selected == 0) return;
        list_.remove(selected);
        removed(selected);
        const int count = list_.count();
        // With 5 entries, removing 2 selects the new entry 2 (formerly 3); removing 5 leaves 4
        // entries and selects 4.
        if (count > 0) list_.select(selected <= count ? selected : count);
    } catch (const std::exception&) {
    }
}

void InputListEditor::removed(int position) {
    // For a dragged entry 4, removing 2 makes it 3, while removing 4 clears it.
    if (dragItem_ == position) {
        dragItem_ = 0;
    } else if (dragItem_ > position) {
        --dragItem_;
    }
}

void InputListEditor::ListView1_MouseDown() { buttonDown_ = true; }

void InputListEditor::ListView1_ItemClick() {
    listPointer_.showDragPointer();
    listPointer_.disableDragOut();
    dragItem_ = list_.selectedPosition();
}

void InputListEditor::ListView1_MouseMove(int x, int y) {
    if (!buttonDown_) return;
    try {
        const int hover = list_.positionAt(x, y);
        // dragItem_ > count guards against a position left stale by a change to the list.
        if (hover == 0 || dragItem_ == 0 || dragItem_ > list_.count()) return;
        const std::string dragged = list_.textAt(dragItem_);
        const std::string hovered = list_.textAt(hover);
        // This also covers hovering over the dragged entry itself.
        if (dragged == hovered) return;
        list_.setTextAt(dragItem_, hovered);
        list_.setTextAt(hover, dragged);
        list_.select(hover);
        // The drag follows its text to the new position, so further moves keep carrying it.
        dragItem_ = hover;
        const int screenY = screen_.screenY();
        // The test uses screen pixels from PointerPosition, not the list coordinates x and y.
        if (screenY < kScrollUpBelow) {
            if (hover >= 2) list_.scrollTo(hover - 1);
        } else if (screenY >= kScrollDownFrom) {
            if (hover + 1 <= list_.count()) list_.scrollTo(hover + 1);
        }
    } catch (const std::exception&) {
    }
}

void InputListEditor::ListView1_MouseUp() {
    buttonDown_ = false;
    listPointer_.unsetPointer();
}

}  // namespace vlmk
