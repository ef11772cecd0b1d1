#include "app/input_list_events.h"

#include <QCursor>
#include <QDropEvent>
#include <QMimeData>
#include <QMouseEvent>
#include <QPixmap>
#include <QTimer>

#include "inputs/drop.h"

namespace vlmk {
namespace {

constexpr const char* kUriListFormat = "text/uri-list";

std::string uriList(const QMimeData* data) {
    if (data == nullptr || !data->hasFormat(QLatin1String(kUriListFormat))) return {};
    return data->data(QLatin1String(kUriListFormat)).toStdString();
}

}  // namespace

int QtPointerPosition::screenX() const { return QCursor::pos().x(); }
int QtPointerPosition::screenY() const { return QCursor::pos().y(); }

// The list's pointer: drag.ico while an entry is dragged (Qt's drag-move
// pointer when the file cannot be read), the window's pointer otherwise.
class InputListEvents::DragPointer : public ListPointer {
public:
    DragPointer(ReportListView& list, std::string programFolder)
        : list_(list), programFolder_(std::move(programFolder)) {}

    void showDragPointer() override {
        // Read at every entry click, so a file put there later is used.
        const QPixmap image(QString::fromStdString(programFolder_ + "/drag.ico"));
        list_.setCursor(image.isNull() ? QCursor(Qt::DragMoveCursor) : QCursor(image));
    }
    void unsetPointer() override { list_.unsetCursor(); }
    void disableDragOut() override { list_.setDragEnabled(false); }

private:
    ReportListView& list_;
    std::string programFolder_;
};

InputListEvents::InputListEvents(ReportListView& list, std::function<InputsHost()> host,
                                 const PointerPosition& screen, std::string programFolder)
    : list_(list),
      host_(std::move(host)),
      dragPointer_(std::make_unique<DragPointer>(list, std::move(programFolder))) {
    const InputsHost h = host_();
    editor_ =
        std::make_unique<InputListEditor>(h.list, h.pointer, h.reporter, screen, *dragPointer_);
    list_.setDragEnabled(false);
    list_.setAcceptDrops(true);
    list_.viewport()->setAcceptDrops(true);
}

InputListEvents::~InputListEvents() = default;

bool InputListEvents::handle(QEvent* event) {
    switch (event->type()) {
        case QEvent::MouseButtonPress: {
            const QPoint at = static_cast<QMouseEvent*>(event)->position().toPoint();
            editor_->ListView1_MouseDown();
            // The entry click comes at the press, so the pressed entry is the
            // one dragged; a press over no entry keeps the selection.
            if (const int position = list_.positionAt(at.x(), at.y())) {
                list_.setFocus(Qt::MouseFocusReason);
                list_.select(position);
                editor_->ListView1_ItemClick();
            }
            return true;
        }
        case QEvent::MouseMove: {
            if (!editor_->buttonDown()) return false;
            const auto* move = static_cast<QMouseEvent*>(event);
            if (move->buttons() == Qt::NoButton) {
                // The release went elsewhere (another window took the
                // pointer): the drag ended there, and this move exchanges
                // nothing.
                editor_->ListView1_MouseUp();
                return false;
            }
            const QPoint at = move->position().toPoint();
            editor_->ListView1_MouseMove(at.x(), at.y());
            return true;
        }
        case QEvent::MouseButtonRelease:
            editor_->ListView1_MouseUp();
            return true;
        case QEvent::MouseButtonDblClick:
            editor_->ListView1_DblClick();
            return true;
        case QEvent::DragEnter:
        case QEvent::DragMove: {
            auto* drag = static_cast<QDropEvent*>(event);
            if (ListView1_OLEDragOver(uriList(drag->mimeData()))) {
                drag->acceptProposedAction();
            } else {
                drag->ignore();
            }
            return true;
        }
        case QEvent::Drop: {
            auto* drop = static_cast<QDropEvent*>(event);
            const std::vector<std::string> paths = LocalPathsFromUriList(uriList(drop->mimeData()));
            if (paths.empty()) {
                drop->ignore();
                return true;
            }
            drop->acceptProposedAction();
            // The drop is answered at once, so the file manager's drag ends;
            // the entries (a whole tree perhaps, with its turns of the event
            // loop) are added right after, outside Qt's drop handling.
            QTimer::singleShot(0, &list_, [paths, host = host_] {
                try {
                    ListView1_OLEDragDrop(paths, host());
                } catch (...) {
                    // The handler reports its own failures; nothing else may
                    // end the program from inside an event.
                }
            });
            return true;
        }
        default:
            return false;
    }
}

}  // namespace vlmk
