// The program's message box: caption, optional icon, text and buttons, sized
// so that every line of the text stands whole as written. Only a line wider
// than the screen is wrapped, at the screen's width: after its last space
// that fits, or inside a word that is wider than the screen by itself.
#pragma once

#include <QDialog>
#include <QDialogButtonBox>
#include <QMessageBox>

class QFontMetrics;
class QLabel;

namespace vlmk {

// `text` ("\n" between lines) with every line wider than `width` pixels in
// `metrics` broken into lines no wider than that; lines that fit are kept
// as they are. A break at a space drops that space.
QString fitLines(const QString& text, const QFontMetrics& metrics, int width);

// A modal box; exec() returns when a button was chosen or the box was
// closed (Escape or the title bar: chosen() is then NoButton).
class MessageDialog : public QDialog {
    Q_OBJECT

public:
    // The first of `buttons` in the order OK, Yes, No, Cancel is the
    // default (Enter).
    MessageDialog(QMessageBox::Icon icon, const QString& caption, const QString& text,
                  QDialogButtonBox::StandardButtons buttons, QWidget* parent);

    QLabel* textLabel() const { return text_; }
    QDialogButtonBox::StandardButton chosen() const { return chosen_; }
    // The width a line of text may take on this box's screen.
    int lineWidthLimit() const;

private:
    QLabel* text_ = nullptr;
    QLabel* icon_ = nullptr;
    QDialogButtonBox* buttons_ = nullptr;
    QDialogButtonBox::StandardButton chosen_ = QDialogButtonBox::NoButton;
};

}  // namespace vlmk
