/*
 * Builds the program's message box and breaks text lines too wide for the screen. The constructor
 * lays out the icon, text label and button box on a grid, makes one button the default, and
 * records the clicked standard button before closing. Only after the style is applied does it
 * measure the label's font and run the text through fitLines, with the width from lineWidthLimit:
 * the screen's available width less margins, frame allowance and the icon column. fitLines uses
 * fittingLength's binary search to find how much of an over-wide line fits, then cuts at a space
 * or inside the word.
 */
#include "app/message_dialog.h"

#include <QFontMetrics>
#include <QGridLayout>
#include <QGuiApplication>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QStyle>
#include <algorithm>

namespace vlmk {
namespace {

// Room left for the window frame the desktop draws around the box.
constexpr int kFrameAllowance = 16;

// The longest start of `line` no wider than `width` (at least one
// character, never half of a surrogate pair).
qsizetype fittingLength(const QString& line, const QFontMetrics& metrics, int width) {
    // Binary search: `low` always fits (or is the floor of 1) and `high` bounds it; rounding
    // `middle` up ends the loop. Example: if "abcd" fits and "abcde" does not in "abcdef", middle
    // 4 fits (low 4), middle 5 fails (high 4), giving 4.
    qsizetype low = 1;
    qsizetype high = line.size();
    while (low < high) {
        const qsizetype middle = (low + high + 1) / 2;
        if (metrics.horizontalAdvance(line.left(middle)) <= width) {
            low = middle;
        } else {
            high = middle - 1;
        }
    }
    // A low surrogate at `low` is the first character cut off, so the kept part would end with its
    // high surrogate; stepping back keeps the pair together.
    if (low < line.size() && low > 1 && line.at(low).isLowSurrogate()) --low;
    return low;
}

// Any other icon, such as Question, gets the question pixmap; the constructor never asks for
// NoIcon.
QStyle::StandardPixmap iconPixmap(QMessageBox::Icon icon) {
    switch (icon) {
        case QMessageBox::Information:
            return QStyle::SP_MessageBoxInformation;
        case QMessageBox::Warning:
            return QStyle::SP_MessageBoxWarning;
        case QMessageBox::Critical:
            return QStyle::SP_MessageBoxCritical;
        default:
            return QStyle::SP_MessageBoxQuestion;
    }
}

}  // namespace

QString fitLines(const QString& text, const QFontMetrics& metrics, int width) {
    QStringList out;
    for (QString line : text.split(QLatin1Char('\n'))) {
        // Each pass removes at least one character, since `fits` is at least 1; a lone character
        // wider than `width` stays as it is, so the loop ends.
        while (metrics.horizontalAdvance(line) > width && line.size() > 1) {
            const qsizetype fits = fittingLength(line, metrics, width);
            // The last space within what fits, or the one right after it.
            const qsizetype space = line.lastIndexOf(QLatin1Char(' '), fits);
            // A space at index 0 would give an empty line, so that case is cut inside the word
            // instead.
            if (space > 0) {
                out << line.left(space);
                line.remove(0, space + 1);
            } else {
                out << line.left(fits);
                line.remove(0, fits);
            }
        }
        out << line;
    }
    return out.join(QLatin1Char('\n'));
}

MessageDialog::MessageDialog(QMessageBox::Icon icon, const QString& caption, const QString& text,
                             QDialogButtonBox::StandardButtons buttons, QWidget* parent)
    : QDialog(parent) {
    setObjectName(QStringLiteral("MessageDialog"));
    setWindowTitle(caption);
    setWindowModality(Qt::ApplicationModal);
    auto* layout = new QGridLayout(this);
    // The box takes its layout's size, so with word wrap off it grows to the longest line.
    layout->setSizeConstraint(QLayout::SetFixedSize);

    if (icon != QMessageBox::NoIcon) {
        icon_ = new QLabel(this);
        icon_->setObjectName(QStringLiteral("messageIcon"));
        const int size = style()->pixelMetric(QStyle::PM_MessageBoxIconSize, nullptr, this);
        icon_->setPixmap(style()->standardIcon(iconPixmap(icon), nullptr, this).pixmap(size, size));
        icon_->setAlignment(Qt::AlignTop | Qt::AlignHCenter);
        layout->addWidget(icon_, 0, 0);
    }
    text_ = new QLabel(this);
    text_->setObjectName(QStringLiteral("messageText"));
    text_->setTextFormat(Qt::PlainText);
    text_->setWordWrap(false);
    text_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    text_->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    layout->addWidget(text_, 0, 1);

    buttons_ = new QDialogButtonBox(buttons, Qt::Horizontal, this);
    buttons_->setCenterButtons(
        style()->styleHint(QStyle::SH_MessageBox_CenterButtons, nullptr, this));
    layout->addWidget(buttons_, 1, 0, 1, 2);
    // The first button present becomes default and takes focus; the break keeps the later ones
    // from taking over.
    for (QDialogButtonBox::StandardButton which :
         {QDialogButtonBox::Ok, QDialogButtonBox::Yes, QDialogButtonBox::No,
          QDialogButtonBox::Cancel}) {
        if (QPushButton* button = buttons_->button(which)) {
            button->setDefault(true);
            button->setFocus();
            break;
        }
    }
    // No and Cancel reject, Ok and Yes accept; closing otherwise leaves `chosen_` at NoButton.
    connect(buttons_, &QDialogButtonBox::clicked, this, [this](QAbstractButton* button) {
        chosen_ = buttons_->standardButton(button);
        done(chosen_ == QDialogButtonBox::Cancel || chosen_ == QDialogButtonBox::No ? Rejected
                                                                                    : Accepted);
    });

    // Polishing applies the style first, so the font metrics and layout margins measured next are
    // the ones shown.
    ensurePolished();
    text_->ensurePolished();
    text_->setText(fitLines(text, text_->fontMetrics(), lineWidthLimit()));
}

// The screen is the parent's, else the box's own, else the primary one, else a width of 1024.
// Example: 1920 available, margins 11 and 11, allowance 16, icon 32 and spacing 6 leave 1844.
int MessageDialog::lineWidthLimit() const {
    const QScreen* screen = parentWidget() != nullptr ? parentWidget()->screen() : this->screen();
    if (screen == nullptr) screen = QGuiApplication::primaryScreen();
    const int screenWidth = screen != nullptr ? screen->availableGeometry().width() : 1024;
    const QMargins margins = layout()->contentsMargins();
    int taken = margins.left() + margins.right() + kFrameAllowance;
    if (icon_ != nullptr) {
        const auto* grid = static_cast<const QGridLayout*>(layout());
        // A negative spacing counts as none.
        taken += icon_->sizeHint().width() + std::max(0, grid->horizontalSpacing());
    }
    // At least 1, so fitLines always gets a positive width.
    return std::max(1, screenWidth - taken);
}

}  // namespace vlmk
