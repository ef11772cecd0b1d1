// The mouse pointer as the list-editing commands use it: where it stands on
// the screen, and which pointer a list shows.
#pragma once

namespace vlmk {

// The pointer's position on the screen in pixels, from its top-left corner.
class PointerPosition {
public:
    virtual ~PointerPosition() = default;
    virtual int screenX() const = 0;
    virtual int screenY() const = 0;
};

// The pointer a list shows while the mouse is over it, and whether pressing
// and moving on an entry may start a drag of that entry out of the list.
class ListPointer {
public:
    virtual ~ListPointer() = default;
    // Shows the drag pointer (the image of drag.ico, or the system's drag
    // pointer when it cannot be read).
    virtual void showDragPointer() = 0;
    // Gives the list back the pointer of its window (no pointer of its own).
    virtual void unsetPointer() = 0;
    // Pressing and moving never starts a drag of an entry out of the list.
    virtual void disableDragOut() = 0;
};

}  // namespace vlmk
