// The input list's mouse and drop events, turned into the calls of the
// input-list commands: presses, moves and releases drive the reordering,
// a double-click anywhere in the list removes the selected entry, and
// "text/uri-list" drops add files and folders (accepted at once, their
// entries added by a queued call once the drop event has returned).
#pragma once

#include <QEvent>
#include <functional>
#include <memory>
#include <string>

#include "app/report_list_view.h"
#include "host/pointer.h"
#include "inputs/inputs_host.h"
#include "inputs/list_editing.h"

namespace vlmk {

// The pointer's place from QCursor::pos().
class QtPointerPosition : public PointerPosition {
public:
    int screenX() const override;
    int screenY() const override;
};

class InputListEvents {
public:
    // `host` gives the commands' host at the moment of an event; `screen`
    // must outlive this object. The drag pointer is `programFolder`/drag.ico.
    InputListEvents(ReportListView& list, std::function<InputsHost()> host,
                    const PointerPosition& screen, std::string programFolder);
    ~InputListEvents();

    // Handles an event of the list's viewport; true when it was consumed
    // (the view's own handling must not see it).
    bool handle(QEvent* event);

    InputListEditor& editor() { return *editor_; }

private:
    class DragPointer;

    ReportListView& list_;
    std::function<InputsHost()> host_;
    std::unique_ptr<DragPointer> dragPointer_;
    std::unique_ptr<InputListEditor> editor_;
};

}  // namespace vlmk
