// The window's pointer modes and hover rule, its keys and mouse events, the
// events of the lists it handles itself, and the turns of the event loop a
// long command takes.
#include <QCloseEvent>
#include <QCoreApplication>
#include <QGroupBox>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPixmap>
#include <QPushButton>
#include <QScreen>
#include <algorithm>

#include "app/form1.h"
#include "app/input_list_events.h"
#include "app/window_look.h"

namespace vlmk {
namespace {

// The key code the list's key handler is given: the Windows virtual-key
// code of the key (Delete, the keypad's too, is 46), 0 for keys it does not
// tell apart.
int windowsKeyCode(int key) {
    switch (key) {
        case Qt::Key_Delete:
            return 46;
        case Qt::Key_Backspace:
            return 8;
        case Qt::Key_Insert:
            return 45;
        case Qt::Key_Return:
        case Qt::Key_Enter:
            return 13;
        default:
            break;
    }
    if ((key >= Qt::Key_0 && key <= Qt::Key_9) || (key >= Qt::Key_A && key <= Qt::Key_Z)) {
        return key;
    }
    return 0;
}

}  // namespace

void Form1::loadHandCursor(const std::string& path) {
    const QString file = QString::fromStdString(path);
    const QPixmap image(file);
    if (image.isNull()) return;  // Qt cannot read it: the pointing hand stays
    const QPoint hotSpot = cursorHotSpot(file);
    handCursor_ = QCursor(image, hotSpot.x(), hotSpot.y());
    handImageLoaded_ = true;
    if (pointerMode_ == PointerMode::kCustom) setCursor(handCursor_);
}

void Form1::setMode(int mode) {
    pointerMode_ = mode;
    switch (mode) {
        case PointerMode::kBusy:
            setCursor(Qt::WaitCursor);
            break;
        case PointerMode::kCustom:
            setCursor(handCursor_);
            break;
        default:
            unsetCursor();
            break;
    }
}

void Form1::hover(int mode) {
    if (pointerMode_ != PointerMode::kBusy && pointerMode_ != mode) setMode(mode);
}

bool Form1::yieldToEvents() {
    if (lastYield_ && services_.yieldClock() - *lastYield_ < kYieldBudget.count()) return false;
    ListView1->flush();
    // Announcing rows makes the list re-measure every row it has, so a run
    // shows its rows ten times a second rather than at every turn. Commands
    // in between still meet every row: they read the store, and any change
    // announces the pending rows first.
    const std::int64_t now = services_.yieldClock();
    if (!lastAnnounce_ || now - *lastAnnounce_ >= kAnnounceInterval.count()) {
        ListView2->rows().flush();
        lastAnnounce_ = now;
    }
    progress_->refresh();
    QCoreApplication::processEvents(QEventLoop::AllEvents);
    lastYield_ = services_.yieldClock();
    return true;
}

bool Form1::eventFilter(QObject* watched, QEvent* event) {
    if (watched == ListView2 || watched == ListView2->viewport()) {
        if (results2Event(watched, event)) return true;
    }
    if (event->type() != QEvent::MouseMove) {
        if (inputListEvents_ && watched == ListView1->viewport() &&
            inputListEvents_->handle(event)) {
            return true;
        }
        return QWidget::eventFilter(watched, event);
    }
    if (qobject_cast<QPushButton*>(watched) != nullptr) {
        hover(PointerMode::kCustom);
        // A button ignores a move with no mouse button down, which would
        // hand it on to the window background and its own hover rule.
        return static_cast<QMouseEvent*>(event)->buttons() == Qt::NoButton;
    }
    if (watched == Frame1 ||
        std::find(listParts_.begin(), listParts_.end(), watched) != listParts_.end()) {
        hover(PointerMode::kDefault);
    }
    if (inputListEvents_ && watched == ListView1->viewport() && inputListEvents_->handle(event)) {
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

bool Form1::results2Event(QObject* watched, QEvent* event) {
    if (watched == ListView2 && event->type() == QEvent::KeyPress) {
        const auto* key = static_cast<QKeyEvent*>(event);
        const Qt::KeyboardModifiers modifiers = key->modifiers();
        const int shift = (modifiers & Qt::ShiftModifier ? 1 : 0) |
                          (modifiers & Qt::ControlModifier ? 2 : 0) |
                          (modifiers & Qt::AltModifier ? 4 : 0);
        results_->ListView2_KeyDown(windowsKeyCode(key->key()), shift);
        return false;  // the key goes on to the list
    }
    if (watched != ListView2->viewport()) return false;
    switch (event->type()) {
        case QEvent::MouseButtonDblClick:
            // The first click has selected the row under the pointer, if any;
            // the list's own double-click handling would select again.
            results_->ListView2_DblClick();
            return true;
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonRelease: {
            // A click over no row leaves the selection as it was.
            const QPoint at = static_cast<const QMouseEvent*>(event)->position().toPoint();
            return ListView2->positionAt(at.x(), at.y()) == 0;
        }
        default:
            return false;
    }
}

void Form1::mouseMoveEvent(QMouseEvent* event) {
    hover(PointerMode::kDefault);
    QWidget::mouseMoveEvent(event);
}

// Keys the focused control leaves alone come here; a dialog is a window of
// its own, so its Escape never reaches this.
void Form1::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
        stopExtracting();
        event->accept();
        return;
    }
    QWidget::keyPressEvent(event);
}

void Form1::showEvent(QShowEvent* event) {
    if (!centred_) {
        centred_ = true;
        if (const QScreen* screen = this->screen()) {
            // The frame's size is not known before it is shown; the client
            // area is what gets centred.
            setGeometry(QRect(screen->availableGeometry().center() - rect().center(), size()));
        }
    }
    QWidget::showEvent(event);
}

// Closing ends the program. In the middle of a run it ends at once, since
// the run's loop and its worker threads are still live; otherwise Qt ends
// it the ordinary way (the clipboard is handed over, main() removes any
// temporary file).
void Form1::closeEvent(QCloseEvent* event) {
    event->accept();
    if (extracting()) services_.endProcess();
}

}  // namespace vlmk
