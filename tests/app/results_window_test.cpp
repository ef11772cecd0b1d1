// The results list's commands in the window: the four buttons, the Delete
// key and the double-click on ListView2, and the save dialog's options.
#include <gtest/gtest.h>

#include <QApplication>
#include <QFileDialog>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include "app/form1.h"
#include "app/message_dialog.h"
#include "app/qt_clipboard.h"
#include "app/qt_services.h"
#include "gui_fakes.h"
#include "platform/failure.h"
#include "support/test_support.h"

namespace vlmk {
namespace {

using Rows = std::vector<std::string>;

Rows rowsOf(ReportListView& list) {
    Rows rows;
    for (int i = 1; i <= list.count(); ++i) rows.push_back(list.textAt(i));
    return rows;
}

struct ResultsWindow : test::TestWindow {
    explicit ResultsWindow(const Rows& rows) {
        for (const std::string& row : rows) form().ListView2->append(row);
        form().ListView2->flush();
        form().resize(form().size());
        form().show();
    }
    ReportListView& list() { return *form().ListView2; }
    // The centre of row `position`, or a point below the last row.
    QPoint rowPoint(int position) {
        const QRect rect = list().visualRect(list().rows().index(position - 1));
        return rect.center();
    }
    QPoint belowTheRows() {
        return QPoint(10, rowPoint(list().count()).y() + 3 * list().rowHeight(0));
    }
};

TEST(ResultsWindow, ButtonsRunTheirCommands) {
    test::TempDir dir;
    ResultsWindow window({"a/", "b/", "c/"});
    window.dialogs.saveAnswers = {dir.file("out.txt"), dir.file("out.csv")};
    QTest::mouseClick(window.form().PushButton6, Qt::LeftButton);
    QTest::mouseClick(window.form().PushButton1, Qt::LeftButton);
    EXPECT_EQ(test::readFile(dir.file("out.txt")), "a/\r\nb/\r\nc/\r\n");
    EXPECT_EQ(test::readFile(dir.file("out.csv")), "a/,b/,c/,\r\n");
    EXPECT_EQ(window.form().mode(), PointerMode::kDefault);

    QTest::mouseClick(window.form().PushButton2, Qt::LeftButton);
    EXPECT_EQ(window.clipboard.text(), "a/\r\nb/\r\nc/\r\n");
    ASSERT_EQ(window.dialogs.boxes.size(), 1u);
    EXPECT_EQ(window.dialogs.boxes[0].caption, window.form().appTitle());

    QTest::mouseClick(window.form().PushButton9, Qt::LeftButton);
    EXPECT_EQ(window.list().count(), 0);
}

TEST(ResultsWindow, DeleteWithOrWithoutModifiersRemovesTheSelectedRow) {
    struct Case {
        const char* name;
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
        bool removes;
    };
    const Case cases[] = {
        {"Delete", Qt::Key_Delete, Qt::NoModifier, true},
        {"Shift+Delete", Qt::Key_Delete, Qt::ShiftModifier, true},
        {"Ctrl+Delete", Qt::Key_Delete, Qt::ControlModifier, true},
        {"Alt+Delete", Qt::Key_Delete, Qt::AltModifier, true},
        {"keypad Delete", Qt::Key_Delete, Qt::KeypadModifier, true},
        {"Backspace", Qt::Key_Backspace, Qt::NoModifier, false},
        {"a letter", Qt::Key_D, Qt::NoModifier, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ResultsWindow window({"1", "2", "3", "4", "5"});
        window.list().select(3);
        window.list().setFocus();
        QTest::keyClick(&window.list(), c.key, c.modifiers);
        EXPECT_EQ(rowsOf(window.list()),
                  (c.removes ? Rows{"1", "2", "4", "5"} : Rows{"1", "2", "3", "4", "5"}));
        EXPECT_EQ(window.list().selectedPosition(), 3);
    }
    // Repeated Deletes go on down the list, then up from its end.
    ResultsWindow window({"1", "2", "3"});
    window.list().select(2);
    for (const Rows& rows : {Rows{"1", "3"}, Rows{"1"}, Rows{}}) {
        QTest::keyClick(&window.list(), Qt::Key_Delete);
        EXPECT_EQ(rowsOf(window.list()), rows);
    }
}

TEST(ResultsWindow, DoubleClickAnywhereRemovesTheSelectedRow) {
    ResultsWindow window({"1", "2", "3"});
    QWidget* viewport = window.list().viewport();
    window.list().select(1);
    // A click below the last row keeps the selection; a double-click there
    // removes the selected row.
    QTest::mouseClick(viewport, Qt::LeftButton, {}, window.belowTheRows());
    EXPECT_EQ(window.list().selectedPosition(), 1);
    QTest::mouseDClick(viewport, Qt::LeftButton, {}, window.belowTheRows());
    EXPECT_EQ(rowsOf(window.list()), (Rows{"2", "3"}));
    EXPECT_EQ(window.list().selectedPosition(), 1);

    // A double-click on a row removes that row (its first click selected it).
    QTest::mouseClick(viewport, Qt::LeftButton, {}, window.rowPoint(2));
    QTest::mouseDClick(viewport, Qt::LeftButton, {}, window.rowPoint(2));
    EXPECT_EQ(rowsOf(window.list()), (Rows{"2"}));

    // Not while the hourglass shows.
    window.form().setMode(PointerMode::kBusy);
    QTest::mouseDClick(viewport, Qt::LeftButton, {}, window.rowPoint(1));
    QTest::keyClick(&window.list(), Qt::Key_Delete);
    EXPECT_EQ(rowsOf(window.list()), (Rows{"2"}));
    window.form().setMode(PointerMode::kDefault);
}

// The saves and the copy read rows without a string each; a row that lies
// across two blocks of the list's storage reads whole.
TEST(ResultsWindow, RowsReadInPlaceAreWhole) {
    test::ensureApplication();
    ReportListView list;
    const Rows rows{std::string(700'000, 'a'), std::string(700'000, 'b') + "\xD0\x96", "", "c"};
    for (const std::string& row : rows) list.append(row);
    std::string out = "x";
    for (int i = 1; i <= list.count(); ++i) list.appendTextAt(i, out);
    EXPECT_EQ(out, "x" + rows[0] + rows[1] + rows[2] + rows[3]);
    EXPECT_THROW(list.appendTextAt(5, out), Failure);
}

TEST(ResultsWindow, TheSystemClipboardTakesTheText) {
    test::ensureApplication();
    QtClipboard clipboard;
    for (const std::string& text : {std::string("a/\r\n\xC3\xA9/\r\n"), std::string(),
                                    std::string(3 << 20, 'x') + "\xD0\x96"}) {
        EXPECT_TRUE(clipboard.setText(text));
        EXPECT_EQ(clipboard.text(), text);
    }
    EXPECT_TRUE(clipboard.clear());
    EXPECT_EQ(clipboard.text(), "");
}

// The copy's message breaks its lines with CR alone; the box shows them.
TEST(ResultsWindow, MessageLinesBrokenByCarriageReturnsShow) {
    test::ensureApplication();
    QWidget parent;
    QtDialogs dialogs(&parent);
    QString shown;
    QTimer::singleShot(0, [&] {
        auto* box = qobject_cast<MessageDialog*>(QApplication::activeModalWidget());
        ASSERT_NE(box, nullptr);
        shown = box->textLabel()->text();
        box->accept();
    });
    dialogs.message(kCopiedMessage, "Title", MessageButtons::Ok, MessageIcon::None);
    EXPECT_EQ(shown.toStdString(),
              "Results have been copied to the clipboard.\n\nClick a text area where you "
              "normally type and press Ctrl+V to paste the clipboard.");
}

// Qt's own save dialog, without its overwrite prompt or a default
// extension, showing the filter captions as given.
TEST(ResultsWindow, TheSaveDialog) {
    test::ensureApplication();
    QWidget parent;
    QtDialogs dialogs(&parent);
    bool seen = false;
    QTimer::singleShot(0, [&] {
        auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
        ASSERT_NE(dialog, nullptr);
        seen = true;
        EXPECT_TRUE(dialog->testOption(QFileDialog::DontUseNativeDialog));
        EXPECT_TRUE(dialog->testOption(QFileDialog::DontConfirmOverwrite));
        EXPECT_TRUE(dialog->testOption(QFileDialog::HideNameFilterDetails));
        EXPECT_EQ(dialog->acceptMode(), QFileDialog::AcceptSave);
        EXPECT_TRUE(dialog->defaultSuffix().isEmpty());
        EXPECT_EQ(dialog->windowTitle(), QStringLiteral("Save"));
        EXPECT_EQ(dialog->nameFilters().size(), 2);
        dialog->reject();
    });
    EXPECT_EQ(dialogs.saveFile({kSaveTitle, kSaveFilter, "", ""}), std::nullopt);
    EXPECT_TRUE(seen);
}

}  // namespace
}  // namespace vlmk
