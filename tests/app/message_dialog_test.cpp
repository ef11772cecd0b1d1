// Message boxes: every line of the text stands whole up to the screen's
// width; only a line wider than the screen is wrapped.
#include "app/message_dialog.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QFontMetrics>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QTest>
#include <QTimer>
#include <functional>

#include "app/qt_services.h"
#include "engine/report.h"
#include "gui_fakes.h"

namespace vlmk {
namespace {

// Splits on '\n' alone, so an empty text gives one empty line and a trailing newline gives a final
// empty line; the tests count lines this way.
QStringList linesOf(const QString& text) { return text.split(QLatin1Char('\n')); }

TEST(FitLines, OnlyLinesWiderThanTheWidthAreBroken) {
    test::ensureApplication();
    // Widths come from the application font, so each case's width is the advance of a real string
    // and the cases hold for whatever font the platform gives.
    const QFontMetrics metrics(QApplication::font());
    // `words` is exactly the advance of "alpha beta", so that line fits with nothing to spare and
    // any following " gamma" must go to a new line.
    const int words = metrics.horizontalAdvance(QStringLiteral("alpha beta"));
    // `letters` fits exactly four letters, so "abcdabcdab" is cut into 4, 4 and 2 letters.
    const int letters = metrics.horizontalAdvance(QStringLiteral("abcd"));
    struct Case {
        const char* name;
        QString text;
        int width;
        QString fitted;
    };
    const Case cases[] = {
        {"lines that fit stay, empty ones too", "alpha beta\n\nbeta", words, "alpha beta\n\nbeta"},
        {"broken after the last space that fits", "alpha beta gamma", words, "alpha beta\ngamma"},
        {"several breaks in one line", "alpha beta alpha beta alpha", words,
         "alpha beta\nalpha beta\nalpha"},
        {"a word wider than the width is cut", "abcdabcdab", letters, "abcd\nabcd\nab"},
        {"a space right after what fits", "abcd efgh", letters, "abcd\nefgh"},
        {"even one character too wide", "abc", 1, "a\nb\nc"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString fitted = fitLines(c.text, metrics, c.width);
        EXPECT_EQ(fitted.toStdString(), c.fitted.toStdString());
        // Width 1 is skipped here because every single character is wider than it, yet fitLines
        // still puts one per line, so the width check could not hold.
        if (c.width > 1) {
            for (const QString& line : linesOf(fitted)) {
                EXPECT_LE(metrics.horizontalAdvance(line), c.width) << line.toStdString();
            }
        }
    }
}

// Runs `act` on the message box once it is open.
void whenShown(std::function<void(MessageDialog&)> act) {
    // A zero-delay timer fires once the modal box's own event loop runs, after message() has
    // opened it; so whenShown must be called before the call that shows the box.
    QTimer::singleShot(0, [act] {
        auto* box = qobject_cast<MessageDialog*>(QApplication::activeModalWidget());
        ASSERT_NE(box, nullptr);
        act(*box);
        // Closes the box if `act` left it open, so message() returns and the test does not hang;
        // the error-report test relies on this, and expects that reject to answer Ok.
        if (box->isVisible()) box->reject();
    });
}

// Lines of the label as laid out: its height over the font's line spacing.
int shownLines(const QLabel& label) {
    // The size hint's height less the frame and margin on both sides, over the line spacing,
    // rounded; for example a 66-pixel hint with margin 1 and frame 0 leaves 64, which at 16-pixel
    // spacing is 4 lines.
    return qRound(
        static_cast<double>(label.sizeHint().height() - 2 * (label.frameWidth() + label.margin())) /
        label.fontMetrics().lineSpacing());
}

// The error report's layout is its four lines; a description wider than
// Qt's own message box would allow (500 pixels) must not wrap it.
TEST(MessageDialog, TheErrorReportKeepsItsLinesWhole) {
    test::ensureApplication();
    QWidget parent;
    QtDialogs dialogs(&parent);
    const std::string description =
        "The process cannot access the file because it is being used by another process "
        "(sharing violation)";
    const std::string report = composeReport(description, kPushButton7Location, 124);
    const QString expected = QString::fromStdString(displayText(report));
    // The description is one of the four lines, so any wrap of it would show up as a fifth line.
    ASSERT_EQ(linesOf(expected).size(), 4);
    QString shown;
    int lines = 0;
    int widest = 0;
    QSize labelSize;
    QRect screen;
    QString caption;
    bool warningIcon = false;
    // Everything is copied out inside the callback because the box is gone once message() returns;
    // the checks run after that.
    whenShown([&](MessageDialog& box) {
        QLabel& label = *box.textLabel();
        shown = label.text();
        lines = shownLines(label);
        for (const QString& line : linesOf(shown))
            widest = std::max(widest, label.fontMetrics().horizontalAdvance(line));
        labelSize = label.size();
        screen = box.screen()->availableGeometry();
        caption = box.windowTitle();
        warningIcon = box.findChild<QLabel*>(QStringLiteral("messageIcon")) != nullptr;
    });
    EXPECT_EQ(
        dialogs.message(report, "Application Error", MessageButtons::Ok, MessageIcon::Warning),
        Answer::Ok);
    EXPECT_EQ(shown.toStdString(), expected.toStdString());
    EXPECT_EQ(lines, 4);
    // The label must be at least as wide as its widest line, or the end of that line would not be
    // drawn.
    EXPECT_GE(labelSize.width(), widest) << "a line is cut off";
    // Guards the test itself: the description must really be wider than 500 pixels, or a 500-pixel
    // wrap could not show.
    EXPECT_GT(widest, 500);
    EXPECT_LE(labelSize.width(), screen.width());
    EXPECT_EQ(caption.toStdString(), "Application Error");
    EXPECT_TRUE(warningIcon);
}

TEST(MessageDialog, OnlyALineWiderThanTheScreenIsWrapped) {
    test::ensureApplication();
    QWidget parent;
    QtDialogs dialogs(&parent);
    std::string description;
    // Sixty "wordN " pieces and "end" make one line meant to be wider than any screen; the ASSERT
    // after the call confirms it was wrapped.
    for (int i = 0; i < 60; ++i) description += "word" + std::to_string(i) + " ";
    description += "end";
    const std::string report = composeReport(description, kGetUrlsLocation, 132);
    const QStringList written = linesOf(QString::fromStdString(displayText(report)));
    QStringList shown;
    int limit = 0;
    int widest = 0;
    int lines = 0;
    int boxWidth = 0;
    int screenWidth = 0;
    whenShown([&](MessageDialog& box) {
        QLabel& label = *box.textLabel();
        shown = linesOf(label.text());
        limit = box.lineWidthLimit();
        for (const QString& line : shown)
            widest = std::max(widest, label.fontMetrics().horizontalAdvance(line));
        lines = shownLines(label);
        boxWidth = box.width();
        screenWidth = box.screen()->availableGeometry().width();
    });
    dialogs.message(report, "Application Error", MessageButtons::Ok, MessageIcon::Warning);
    ASSERT_GT(shown.size(), written.size()) << "the description is wider than the screen";
    // The report's lines after the description are three, so every shown line before the last
    // three is a piece of the wrapped description.
    const qsizetype descriptionLines = shown.size() - 3;
    // Joining the pieces with single spaces gives the written line back, since its words are
    // single-spaced and a break drops the space it falls on.
    EXPECT_EQ(shown.mid(0, descriptionLines).join(QLatin1Char(' ')), written.front());
    EXPECT_EQ(shown.mid(descriptionLines), written.mid(1)) << "the other lines stay whole";
    EXPECT_LE(widest, limit);
    // The label's laid-out lines equal its text lines, so Qt's own word wrap added no further
    // breaks.
    EXPECT_EQ(lines, shown.size());
    EXPECT_LE(boxWidth, screenWidth);
}

// Escape gives Ok in an OK box, No in a Yes/No box and Cancel wherever a Cancel button exists.
TEST(MessageDialog, ButtonsAnswerAndEscapeMeansTheBoxWasClosed) {
    test::ensureApplication();
    QWidget parent;
    QtDialogs dialogs(&parent);
    struct Case {
        const char* name;
        MessageButtons buttons;
        QDialogButtonBox::StandardButton press;  // NoButton: Escape
        Answer answer;
    };
    const Case cases[] = {
        {"OK", MessageButtons::Ok, QDialogButtonBox::Ok, Answer::Ok},
        {"Escape in an OK box", MessageButtons::Ok, QDialogButtonBox::NoButton, Answer::Ok},
        {"Yes", MessageButtons::YesNo, QDialogButtonBox::Yes, Answer::Yes},
        {"No", MessageButtons::YesNo, QDialogButtonBox::No, Answer::No},
        {"Escape in a question", MessageButtons::YesNo, QDialogButtonBox::NoButton, Answer::No},
        {"Cancel", MessageButtons::OkCancel, QDialogButtonBox::Cancel, Answer::Cancel},
        {"Escape with Cancel", MessageButtons::YesNoCancel, QDialogButtonBox::NoButton,
         Answer::Cancel},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Starts true so that the check after the call fails if the callback never ran.
        bool iconShown = true;
        whenShown([&](MessageDialog& box) {
            iconShown = box.findChild<QLabel*>(QStringLiteral("messageIcon")) != nullptr;
            if (c.press == QDialogButtonBox::NoButton) {
                QTest::keyClick(&box, Qt::Key_Escape);
            } else {
                // The box's button box yields the standard button for this case, which is clicked
                // like a user would.
                box.findChild<QDialogButtonBox*>()->button(c.press)->click();
            }
        });
        EXPECT_EQ(dialogs.message("Question?", "Vellumark", c.buttons, MessageIcon::None),
                  c.answer);
        EXPECT_FALSE(iconShown);
    }
}

}  // namespace
}  // namespace vlmk
