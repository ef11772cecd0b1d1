/*
 * Helpers for the window's look: twips turned into pixels, a bold Arial font, background filling,
 * a group box painted flat with an etched border, the icon from the resources, and a cursor file's
 * hot spot read from its header.
 */
#include "app/window_look.h"

#include <QCheckBox>
#include <QFile>
#include <QPainter>
#include <QPixmap>

namespace vlmk {

// Rounds to the nearest pixel for non-negative twips: 22 gives 59 / 30 = 1 and 23 gives 61 / 30 =
// 2.
int px(int twips) { return (twips * 2 + 15) / 30; }

QRect twipsRect(int left, int top, int width, int height) {
    return QRect(px(left), px(top), px(width), px(height));
}

QFont arialBold(double points) {
    QFont font(QStringLiteral("Arial"));
    font.setStyleHint(QFont::SansSerif);
    font.setPointSizeF(points);
    font.setBold(true);
    return font;
}

void setBackground(QWidget* widget, const QColor& colour) {
    QPalette palette = widget->palette();
    palette.setColor(QPalette::Window, colour);
    if (qobject_cast<QCheckBox*>(widget) != nullptr) palette.setColor(QPalette::Button, colour);
    widget->setPalette(palette);
    // Without auto-fill, the palette's Window colour is never painted behind the widget.
    widget->setAutoFillBackground(true);
}

void Frame::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    const QColor background = palette().color(QPalette::Window);
    painter.fillRect(rect(), background);
    const QFontMetrics metrics = fontMetrics();
    // The box starts half a text line down, so its top border runs through the middle of the
    // caption.
    const QRect box = rect().adjusted(0, metrics.height() / 2, -1, -1);
    painter.setPen(palette().color(QPalette::Mid));
    painter.drawRect(box.adjusted(0, 0, -1, -1));
    painter.setPen(palette().color(QPalette::Light));
    // A Mid rectangle with a Light one a pixel to its lower right draws the etched line.
    painter.drawRect(box.adjusted(1, 1, 0, 0));
    const QRect caption(7, 0, metrics.horizontalAdvance(title()) + 4, metrics.height());
    // Blanks the border behind the caption text.
    painter.fillRect(caption, background);
    painter.setPen(palette().color(QPalette::WindowText));
    painter.drawText(caption, Qt::AlignCenter, title());
}

QIcon applicationIcon() { return QIcon(QStringLiteral(":/vellumark/vellumark.png")); }

QPoint cursorHotSpot(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return {-1, -1};
    const QByteArray head = file.read(14);
    if (head.size() < 14) return {-1, -1};
    auto word = [&](int at) {
        return static_cast<int>(static_cast<unsigned char>(head[at])) |
               static_cast<int>(static_cast<unsigned char>(head[at + 1])) << 8;
    };
    if (word(0) != 0 || word(2) != 2) return {-1, -1};
    return {word(10), word(12)};
}

}  // namespace vlmk
