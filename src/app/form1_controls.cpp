// The window's controls at their places, with their captions, fonts,
// colours and tab order, and the connections of their signals.
#include <QCheckBox>
#include <QGroupBox>
#include <QHeaderView>
#include <QPushButton>
#include <QScrollBar>

#include "app/form1.h"
#include "app/window_look.h"

namespace vlmk {

// Builds every child in a fixed order: the two lists, the buttons, the "Link Types" frame with its
// two check boxes, then the tab chain and the signal connections, which need all those members
// already set. Every control is parented to the window or to Frame1, so Qt deletes them with the
// window.
void Form1::buildControls() {
    setObjectName(QStringLiteral("Form1"));
    // No maximize hint is given, so the title bar offers only minimize and close, in keeping with
    // the fixed size set next.
    setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                   Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                   Qt::WindowCloseButtonHint);
    setFixedSize(px(8040), px(7320));
    setFont(arialBold(9));
    setBackground(this, Qt::white);
    // Without tracking, Qt sends mouseMoveEvent only while a mouse button is held, and the hover
    // rule needs every move over the background.
    setMouseTracking(true);

    // Creates one ReportListView with its name, place and tooltip. Each of its four parts gets
    // tracking and the window's event filter and is added to listParts_, the list that eventFilter
    // searches before putting back the default pointer.
    auto makeList = [this](const char* name, QRect geometry, const char* tip) {
        auto* list = new ReportListView(this);
        list->setObjectName(QLatin1String(name));
        list->setGeometry(geometry);
        list->setToolTip(QString::fromUtf8(tip));
        // The whole list, header and scroll bars too, follows the list's
        // hover rule.
        for (QWidget* part : {list->viewport(), list->horizontalHeader()->viewport(),
                              static_cast<QWidget*>(list->verticalScrollBar()),
                              static_cast<QWidget*>(list->horizontalScrollBar())}) {
            part->setMouseTracking(true);
            part->installEventFilter(this);
            listParts_.push_back(part);
        }
        return list;
    };
    // ListView1 sits at the top and ListView2 lower down, below the Start button at 4125; both
    // share the same width and height.
    ListView1 = makeList("ListView1", twipsRect(120, 120, 7800, 1575), kListView1Tip);
    ListView2 = makeList("ListView2", twipsRect(120, 4640, 7800, 1575), kListView2Tip);

    // Made once and captured by reference in makeButton, so every button gets a copy of this one
    // font, which stays alive for the whole function.
    const QFont buttonFont = arialBold(11.25);
    auto makeButton = [&](const char* name, const char* caption, QRect geometry) {
        auto* button = new QPushButton(QString::fromUtf8(caption), this);
        button->setObjectName(QLatin1String(name));
        button->setGeometry(geometry);
        button->setFont(buttonFont);
        // Only the Button role is changed, on a copy of the button's palette, which gives a white
        // face while every other role stays as inherited.
        QPalette palette = button->palette();
        palette.setColor(QPalette::Button, Qt::white);
        button->setPalette(palette);
        button->setMouseTracking(true);
        // The filter gives buttons the custom pointer and swallows plain moves, so they never fall
        // through to the window's mouseMoveEvent.
        button->installEventFilter(this);
        return button;
    };
    PushButton5 = makeButton("PushButton5", "Add URL", twipsRect(120, 2290, 3840, 405));
    PushButton13 = makeButton("PushButton13", "Load URL List From Text File",
                              twipsRect(4080, 2290, 3840, 405));
    PushButton11 = makeButton("PushButton11", "Clear List", twipsRect(120, 2800, 3840, 405));
    PushButton7 =
        makeButton("PushButton7", "Start Extracting Links", twipsRect(120, 4125, 7800, 405));
    PushButton6 =
        makeButton("PushButton6", "Save Results As Text File", twipsRect(120, 6300, 3840, 405));
    PushButton1 =
        makeButton("PushButton1", "Save As Comma Delimited", twipsRect(4080, 6300, 3840, 405));
    PushButton9 = makeButton("PushButton9", "Clear Results", twipsRect(4080, 6810, 3840, 405));
    PushButton2 =
        makeButton("PushButton2", "Copy Results To Clipboard", twipsRect(120, 6810, 3840, 405));
    PushButton3 =
        makeButton("PushButton3", "Load Sample/Example Files", twipsRect(4080, 2800, 3840, 405));
    PushButton4 = makeButton("PushButton4", "Add HTML File(s)", twipsRect(120, 1780, 3840, 405));
    PushButton8 =
        makeButton("PushButton8", "Add All HTML Files In Folder", twipsRect(4080, 1780, 3840, 405));

    // The check boxes are children of Frame1, so their rectangles are relative to it. Frame1
    // itself is filtered so that moves over it restore the default pointer.
    Frame1 = new Frame(QStringLiteral("Link Types"), this);
    Frame1->setObjectName(QStringLiteral("Frame1"));
    Frame1->setGeometry(twipsRect(120, 3270, 7800, 735));
    setBackground(Frame1, Qt::white);
    Frame1->setMouseTracking(true);
    Frame1->installEventFilter(this);
    // Check2 is created first but placed at x 1680, to the right of Check1 at 240. The tab chain
    // below keeps this creation order, not the left-to-right order.
    Check2 = new QCheckBox(QStringLiteral("SRCs"), Frame1);
    Check2->setObjectName(QStringLiteral("Check2"));
    Check2->setGeometry(twipsRect(1680, 300, 1335, 255));
    setBackground(Check2, Qt::white);
    Check1 = new QCheckBox(QStringLiteral("HREFs"), Frame1);
    Check1->setObjectName(QStringLiteral("Check1"));
    Check1->setGeometry(twipsRect(240, 300, 1335, 255));
    setBackground(Check1, Qt::white);

    const QList<QWidget*> tabOrder = {ListView1,    ListView2,   PushButton5, PushButton13,
                                      PushButton11, PushButton7, PushButton6, PushButton1,
                                      PushButton9,  PushButton2, PushButton3, PushButton4,
                                      PushButton8,  Check2,      Check1};
    // Links each widget to the next. With 15 widgets, i runs from 1 to 14, which makes 14 pairs,
    // from ListView1→ListView2 to Check2→Check1.
    for (qsizetype i = 1; i < tabOrder.size(); ++i) setTabOrder(tabOrder[i - 1], tabOrder[i]);

    // Each lambda has the window as its context object, so the connection ends when the window is
    // destroyed. No lambda uses the clicked flag.
    connect(PushButton7, &QPushButton::clicked, this, [this] { PushButton7_Click(); });
    connect(PushButton3, &QPushButton::clicked, this, [this] { PushButton3_Click(); });
    // results_ is read when the button is clicked, not when it is connected here, so it must be
    // set before the first click.
    connect(PushButton6, &QPushButton::clicked, this, [this] { results_->PushButton6_Click(); });
    connect(PushButton1, &QPushButton::clicked, this, [this] { results_->PushButton1_Click(); });
    connect(PushButton2, &QPushButton::clicked, this, [this] { results_->PushButton2_Click(); });
    connect(PushButton9, &QPushButton::clicked, this, [this] { results_->PushButton9_Click(); });
    // The results list's double-click (anywhere in it) and key presses.
    ListView2->installEventFilter(this);
    connect(PushButton4, &QPushButton::clicked, this, [this] { PushButton4_Click(); });
    connect(PushButton5, &QPushButton::clicked, this, [this] { PushButton5_Click(); });
    connect(PushButton8, &QPushButton::clicked, this, [this] { PushButton8_Click(); });
    connect(PushButton11, &QPushButton::clicked, this, [this] { PushButton11_Click(); });
    connect(PushButton13, &QPushButton::clicked, this, [this] { PushButton13_Click(); });
    // toggled, not clicked: the value is stored at every change, also when
    // start-up sets it.
    connect(Check1, &QCheckBox::toggled, this, [this] { Check1_Click(); });
    connect(Check2, &QCheckBox::toggled, this, [this] { Check2_Click(); });
}

}  // namespace vlmk
