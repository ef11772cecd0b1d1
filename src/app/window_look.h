// How the window looks: the twips layout, its fonts and colours, the flat
// frame of "Link Types", the drawn application icon, and the hot spot of a
// pointer file.
#pragma once

#include <QColor>
#include <QFont>
#include <QGroupBox>
#include <QIcon>
#include <QPoint>
#include <QRect>
#include <QString>

namespace vlmk {

// Positions and sizes are laid out in twips; 15 make one pixel.
int px(int twips);
QRect twipsRect(int left, int top, int width, int height);

QFont arialBold(double points);

// Fills the widget's background with `colour` (a check box's Button role
// too, which it fills its background with).
void setBackground(QWidget* widget, const QColor& colour);

// A frame drawn flat in its background colour, the caption on its top
// border; the style's own group box tints its inside.
class Frame : public QGroupBox {
public:
    using QGroupBox::QGroupBox;

protected:
    void paintEvent(QPaintEvent* event) override;
};

// The program's icon, the picture the desktop entry names.
QIcon applicationIcon();

// The hot spot of a cursor file (type 2 of the icon file format): the
// first entry's "planes" and "bit count" words hold it. (-1, -1) when the
// file is not a cursor file.
QPoint cursorHotSpot(const QString& path);

}  // namespace vlmk
