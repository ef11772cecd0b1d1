// The input list in the window: the buttons reach their commands, the
// viewport's mouse events drive removal and reordering, drops add files,
// and Qt's file dialogs show the filters as given.
#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QFileDialog>
#include <QFileSystemModel>
#include <QMimeData>
#include <QMouseEvent>
#include <QPushButton>
#include <QSettings>
#include <QTest>
#include <QTimer>
#include <filesystem>

#include "app/form1.h"
#include "app/qt_services.h"
#include "gui_fakes.h"
#include "inputs/add_files.h"
#include "support/test_support.h"

namespace vlmk {
namespace {

using Rows = std::vector<std::string>;

// Collects the text of every row in order, asking positions 1 through count(); for example, a list
// of three rows reads textAt(1), textAt(2) and textAt(3).
Rows rowsOf(const RowList& list) {
    Rows rows;
    for (int position = 1; position <= list.count(); ++position) {
        rows.push_back(list.textAt(position));
    }
    return rows;
}

// Builds the window from services_, which point at the fakes below. The window itself is made only
// on the first call to form(), so a test may still change services_ (such as yieldClock) before
// the window exists.
class InputListTest : public ::testing::Test {
protected:
    // The ping answers at once with a loopback reply, the home page number is fixed at 1, and
    // ending the process does nothing, so a test never leaves the machine or the test binary.
    InputListTest() {
        services_.dialogs = &dialogs_;
        services_.shell = &shell_;
        services_.clipboard = &clipboard_;
        services_.screen = &screen_;
        services_.programFolder = program_.path();
        services_.ping = [](const std::string&) { return std::string("64 bytes from 127.0.0.1"); };
        services_.drawHomePageNumber = [] { return 1; };
        services_.endProcess = [] {};
    }

    // Creates the window on first use, runs its load step and shows it. After form_.reset(), the
    // next call builds a new window over the same sandboxed settings, which is how a restart is
    // simulated.
    Form1& form() {
        if (!form_) {
            form_ = std::make_unique<Form1>(services_);
            form_->Form_Load();
            form_->show();
        }
        return *form_;
    }
    ReportListView& list() { return *form().ListView1; }
    QWidget* viewport() { return list().viewport(); }

    // The middle of the row at `position` in the viewport.
    QPoint rowPoint(int position) {
        // The flush comes first so the rows appended just before are in the view's model when
        // their rectangle is asked for. Positions are 1-based and model rows 0-based, so position
        // 2 maps to model row 1.
        list().flush();
        const QRect rect = list().visualRect(list().model()->index(position - 1, 0));
        return rect.center();
    }
    // Builds the event by hand so the held buttons can be chosen freely, such as a move reporting
    // no button, which a lost release leaves behind. Moves carry no button of their own; presses
    // and releases carry the left one.
    void send(QEvent::Type type, QPoint at, Qt::MouseButtons buttons) {
        const Qt::MouseButton button = type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton;
        QMouseEvent event(type, at, viewport()->mapToGlobal(at), button, buttons, Qt::NoModifier);
        QApplication::sendEvent(viewport(), &event);
    }
    void press(QPoint at) { QTest::mousePress(viewport(), Qt::LeftButton, {}, at); }
    void move(QPoint at) { QTest::mouseMove(viewport(), at); }
    void release(QPoint at) { QTest::mouseRelease(viewport(), Qt::LeftButton, {}, at); }
    // What the system sends for a double-click: a click, then the
    // double-click event and its release.
    void doubleClick(QPoint at) {
        QTest::mouseClick(viewport(), Qt::LeftButton, {}, at);
        QTest::mouseDClick(viewport(), Qt::LeftButton, {}, at);
        QTest::mouseRelease(viewport(), Qt::LeftButton, {}, at);
    }
    // Flushes after appending so the rows are in the view before rowPoint measures them.
    void fill(const Rows& rows) {
        for (const std::string& row : rows) list().append(row);
        list().flush();
    }

    // Declared first, so the QApplication exists and the settings point at a temporary folder
    // before anything else is built. form_ is declared last, so it is destroyed first, while the
    // fakes its services point at still exist.
    test::SettingsSandbox sandbox_;
    test::TempDir program_;
    test::TempDir files_;
    test::ScriptedDialogs dialogs_;
    test::RecordingShell shell_;
    test::MemoryClipboard clipboard_;
    test::FakePointerPosition screen_;
    Form1Services services_;
    std::unique_ptr<Form1> form_;
};

// The answers are used in click order. The first open answer is a folder followed by names, each
// joined onto that folder. The input box gives "example". The list file gives its CRLF lines. The
// chosen folder yields every file below it, subfolders included.
TEST_F(InputListTest, ButtonsReachTheirCommands) {
    const std::string listFile = files_.file("list.txt");
    test::writeFile(listFile, "http://127.0.0.1:1/a\r\nhttp://127.0.0.1:1/b\r\n");
    test::writeFileAt(files_.file("tree/x.htm"), "x");
    test::writeFileAt(files_.file("tree/sub/y.html"), "x");
    dialogs_.openAnswers = {{files_.path(), "p.htm", "q.htm"}, {listFile}};
    dialogs_.inputs = {"example"};
    dialogs_.folderAnswers = {files_.file("tree")};

    form().PushButton4->click();
    form().PushButton5->click();
    form().PushButton13->click();
    form().PushButton8->click();
    EXPECT_EQ(rowsOf(list()), (Rows{files_.file("p.htm"), files_.file("q.htm"), "example",
                                    "http://127.0.0.1:1/a", "http://127.0.0.1:1/b",
                                    files_.file("tree/x.htm"), files_.file("tree/sub/y.html")}));
    EXPECT_EQ(form().mode(), PointerMode::kDefault);
    // Only the text prompt opened a box; no message box was shown for any of the adds.
    EXPECT_EQ(dialogs_.boxes.size(), 1u) << "only the input box";

    // This button clears the whole list.
    form().PushButton11->click();
    EXPECT_EQ(list().count(), 0);
}

// A list file of one 100 MB line, no line end anywhere: one entry.
TEST_F(InputListTest, HugeOneLineListFileBecomesOneEntry) {
    // 100 << 20 is 104,857,600 bytes. The list reader must take the whole line as one entry and
    // show no message box. The file is removed at the end so it does not take up that space for
    // the rest of the run.
    const std::string listFile = files_.file("one-line.txt");
    const std::size_t length = std::size_t{100} << 20;
    test::writeFile(listFile, std::string(length, 'a'));
    dialogs_.openAnswers = {{listFile}};
    form().PushButton13->click();
    list().flush();
    ASSERT_EQ(list().count(), 1);
    EXPECT_EQ(list().textAt(1).size(), length);
    EXPECT_TRUE(dialogs_.boxes.empty()) << dialogs_.texts().front();
    EXPECT_EQ(form().mode(), PointerMode::kDefault);
    form().PushButton11->click();
    EXPECT_EQ(list().count(), 0);
    std::filesystem::remove(listFile);
}

// Destroying the window and building a new one shows the folder was stored in the settings file,
// not just held in memory. The second click finds no folder answer left, so it is cancelled, but
// its request still records the folder it opened in.
TEST_F(InputListTest, RememberedFolderSurvivesARestart) {
    dialogs_.folderAnswers = {files_.path()};
    form().PushButton8->click();
    form_.reset();
    QSettings settings(QSettings::IniFormat, QSettings::UserScope, "Quillfen");
    EXPECT_EQ(settings.value("Vellumark/LastFolder").toString().toStdString(), files_.path());
    form().PushButton8->click();  // cancelled
    ASSERT_EQ(dialogs_.fileRequests.size(), 2u);
    EXPECT_EQ(dialogs_.fileRequests[1].folder, files_.path());
}

TEST_F(InputListTest, DoubleClickBelowTheLastRowRemovesTheSelectedEntry) {
    fill({"A", "B", "C"});
    // Two pixels above the viewport's bottom edge lies below the three rows, so positionAt reports
    // 0 (no row). The assertion makes sure of this.
    const QPoint below(10, viewport()->height() - 2);
    ASSERT_EQ(list().positionAt(below.x(), below.y()), 0);
    press(rowPoint(2));
    release(rowPoint(2));
    ASSERT_EQ(list().selectedPosition(), 2);
    // A press below the rows keeps the selection, and the double-click
    // there removes the selected entry.
    press(below);
    release(below);
    EXPECT_EQ(list().selectedPosition(), 2);
    doubleClick(below);
    EXPECT_EQ(rowsOf(list()), (Rows{"A", "C"}));
    EXPECT_EQ(list().selectedPosition(), 2);
    doubleClick(rowPoint(1));  // on a row: that row, once selected, goes
    EXPECT_EQ(rowsOf(list()), Rows{"C"});
    // The Delete key removes nothing in this list.
    list().select(1);
    QTest::keyClick(&list(), Qt::Key_Delete);
    EXPECT_EQ(rowsOf(list()), Rows{"C"});

    // While the window is busy, neither a double-click nor the clear button may change the list.
    form().setMode(PointerMode::kBusy);
    doubleClick(rowPoint(1));
    form().PushButton11->click();
    EXPECT_EQ(rowsOf(list()), Rows{"C"}) << "nothing is removed while busy";
}

TEST_F(InputListTest, DraggingAnEntryCarriesItsText) {
    // drag.ico is looked up in the program folder, so copying it there switches the drag pointer
    // to its bitmap.
    std::filesystem::copy_file(VLMK_SOURCE_DIR "/data/drag.ico", program_.file("drag.ico"));
    fill({"A", "B", "C", "D"});
    press(rowPoint(1));
    EXPECT_TRUE(list().testAttribute(Qt::WA_SetCursor));
    EXPECT_EQ(list().cursor().shape(), Qt::BitmapCursor) << "the image of drag.ico";
    // Each move swaps the dragged entry with the row under the pointer: A B C D becomes B A C D,
    // then B C A D, then B C D A. The selection follows the entry to position 4.
    for (int position : {2, 3, 4}) move(rowPoint(position));
    EXPECT_EQ(rowsOf(list()), (Rows{"B", "C", "D", "A"}));
    EXPECT_EQ(list().selectedPosition(), 4);
    release(rowPoint(4));
    EXPECT_FALSE(list().testAttribute(Qt::WA_SetCursor)) << "the list's pointer is unset";

    // Moves without a button held change nothing.
    send(QEvent::MouseMove, rowPoint(1), Qt::NoButton);
    EXPECT_EQ(rowsOf(list()), (Rows{"B", "C", "D", "A"}));

    // Without drag.ico, Qt's drag pointer.
    std::filesystem::remove(program_.file("drag.ico"));
    // A direct move from row 1 to row 4 swaps just those two rows, so B C D A becomes A C D B.
    press(rowPoint(1));
    EXPECT_EQ(list().cursor().shape(), Qt::DragMoveCursor);
    move(rowPoint(4));
    release(rowPoint(4));
    EXPECT_EQ(rowsOf(list()), (Rows{"A", "C", "D", "B"}));
}

// A release that never reached the list (another window took the pointer)
// must not leave the drag running: a move with no button held ends it.
TEST_F(InputListTest, AMoveWithNoButtonEndsADragWhoseReleaseWasLost) {
    // Pressing row 1 and moving to row 2 swaps A and B. The move with no button then ends the drag
    // without moving anything. A later move reporting the left button, with no press before it,
    // must not start a new drag.
    fill({"A", "B", "C"});
    press(rowPoint(1));
    move(rowPoint(2));
    ASSERT_EQ(rowsOf(list()), (Rows{"B", "A", "C"}));
    send(QEvent::MouseMove, rowPoint(3), Qt::NoButton);
    EXPECT_EQ(rowsOf(list()), (Rows{"B", "A", "C"}));
    EXPECT_FALSE(list().testAttribute(Qt::WA_SetCursor)) << "the list's pointer is unset";
    send(QEvent::MouseMove, rowPoint(1), Qt::NoButton);
    send(QEvent::MouseMove, rowPoint(3), Qt::LeftButton);  // a stray move with a button
    EXPECT_EQ(rowsOf(list()), (Rows{"B", "A", "C"}));
}

// In busy mode a press on the list does not set the list's own pointer, so the window's wait
// cursor still shows over it.
TEST_F(InputListTest, HourglassStillShowsOverTheListAfterADrag) {
    fill({"A", "B"});
    form().setMode(PointerMode::kBusy);
    press(rowPoint(1));
    release(rowPoint(1));
    EXPECT_FALSE(list().testAttribute(Qt::WA_SetCursor));
    EXPECT_EQ(form().cursor().shape(), Qt::WaitCursor);
}

// Plain text and a uri-list holding only web links are refused, both on entering and on dropping.
// A local list is accepted. Its file URI with %FF is decoded to the raw byte name, and its folder
// is added as every file below it, whatever the extension. The http entry beside them is skipped.
TEST_F(InputListTest, DropsAddLocalFilesAndRefuseTheRest) {
    test::writeFileAt(files_.file("dir/a.txt"), "x");
    test::writeFileAt(files_.file("dir/sub/b.png"), "x");
    const std::string rawName = files_.file("raw\xFF.htm");
    test::writeFile(rawName, "x");
    auto dragOver = [&](const QMimeData& data) {
        QDragEnterEvent event(QPoint(5, 5), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(viewport(), &event);
        return event.isAccepted();
    };
    // The entries come after the drop event has returned.
    auto drop = [&](const QMimeData& data) {
        QDropEvent event(QPointF(5, 5), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(viewport(), &event);
        EXPECT_EQ(list().count(), 0) << "nothing added inside the drop event";
        QCoreApplication::processEvents();
        return event.isAccepted();
    };

    QMimeData text;
    text.setText("/etc/passwd");
    EXPECT_FALSE(dragOver(text));
    QMimeData web;
    web.setData("text/uri-list", "http://127.0.0.1/page.htm\r\n");
    EXPECT_FALSE(dragOver(web));
    EXPECT_FALSE(drop(web));

    QMimeData local;
    const std::string uris = "file://" + files_.path() + "/raw%FF.htm\r\nfile://" + files_.path() +
                             "/dir\r\nhttp://127.0.0.1/x\r\n";
    local.setData("text/uri-list", QByteArray::fromStdString(uris));
    EXPECT_TRUE(dragOver(local));
    EXPECT_TRUE(drop(local));
    EXPECT_EQ(rowsOf(list()),
              (Rows{rawName, files_.file("dir/a.txt"), files_.file("dir/sub/b.png")}));
}

// The clock starts at 1000. The first yield turns the event loop and runs the queued timer. A
// yield made at once, or at 1000 + budget - 1, returns false and runs nothing. At exactly 1000 +
// budget it turns the loop again.
TEST_F(InputListTest, YieldKeepsToItsBudget) {
    std::int64_t now = 0;
    services_.yieldClock = [&] { return now; };
    form();
    now = 1000;  // well past any turn of the start-up
    int ran = 0;
    QTimer::singleShot(0, [&] { ++ran; });
    EXPECT_TRUE(form().yieldToEvents());
    EXPECT_EQ(ran, 1);
    QTimer::singleShot(0, [&] { ++ran; });
    EXPECT_FALSE(form().yieldToEvents()) << "a second call at once does not turn the loop";
    now += Form1::kYieldBudget.count() - 1;
    EXPECT_FALSE(form().yieldToEvents()) << "nor one within the budget";
    EXPECT_EQ(ran, 1);
    now += 1;
    EXPECT_TRUE(form().yieldToEvents()) << "the budget used up";
    EXPECT_EQ(ran, 2);
}

// Rows a run hands the results list reach its view at most ten times a
// second, while the list's own count and texts have every row at once.
TEST_F(InputListTest, RunRowsReachTheViewTenTimesASecond) {
    std::int64_t now = 0;
    services_.yieldClock = [&] { return now; };
    Form1& window = form();
    now = 1000;
    RowListModel& rows = window.ListView2->rows();
    rows.append("a");
    EXPECT_TRUE(window.yieldToEvents());
    EXPECT_EQ(rows.rowCount(), 1);
    rows.append("b");
    now += Form1::kYieldBudget.count();
    EXPECT_TRUE(window.yieldToEvents());
    EXPECT_EQ(rows.rowCount(), 1) << "announced again within the interval";
    EXPECT_EQ(window.ListView2->count(), 2);
    EXPECT_EQ(window.ListView2->textAt(2), "b");
    now = 1000 + Form1::kAnnounceInterval.count();
    EXPECT_TRUE(window.yieldToEvents());
    EXPECT_EQ(rows.rowCount(), 2);
}

// Qt's own file dialogs, answered from inside their event loop.
class FileDialogs : public ::testing::Test {
protected:
    // Runs `act` on the dialog once it is open. When something else is the
    // modal window then, it is closed (so its loop ends) and the test fails.
    void whenOpen(std::function<void(QFileDialog&)> act) {
        // The zero-delay timer fires from inside the dialog's own modal loop, because the call
        // that opens the dialog does not return until it closes. If no file dialog is open, FAIL()
        // returns from the lambda before act is reached.
        QTimer::singleShot(0, [act] {
            QWidget* modal = QApplication::activeModalWidget();
            auto* dialog = qobject_cast<QFileDialog*>(modal);
            if (dialog == nullptr) {
                if (auto* box = qobject_cast<QDialog*>(modal)) {
                    box->reject();
                } else if (modal != nullptr) {
                    modal->close();
                }
                FAIL() << "no file dialog open";
            }
            act(*dialog);
        });
    }
    test::SettingsSandbox sandbox_;
    test::TempDir dir_;
    // The parent must be constructed before dialogs_, which keeps a pointer to it; the declaration
    // order guarantees this.
    QWidget parent_;
    QtDialogs dialogs_{&parent_};
};

// The pattern gets a letter class for each letter, so .HTM matches as well as .htm. The combo box
// still shows the captions as given. Choosing "All Files (*.*)" filters with "*", so names without
// a dot show too.
TEST_F(FileDialogs, FiltersShowTheirCaptionsAndAllFilesMeansEveryName) {
    EXPECT_EQ(qtNameFilters("HTML File (*.htm*)|*.htm*"),
              QStringLiteral("HTML File (*.htm*) (*.[hH][tT][mM]*)"));
    test::writeFile(dir_.file("a.htm"), "x");
    QStringList captions;
    QStringList filters;
    whenOpen([&](QFileDialog& dialog) {
        auto* types = dialog.findChild<QComboBox*>(QStringLiteral("fileTypeCombo"));
        for (int i = 0; types != nullptr && i < types->count(); ++i) captions << types->itemText(i);
        dialog.selectNameFilter(dialog.nameFilters().last());
        filters = dialog.findChild<QFileSystemModel*>()->nameFilters();
        dialog.reject();
    });
    FileDialogRequest request{"Add File(s) - Use Ctrl & Shift to select multiple files",
                              "Text Files (*.txt)|*.txt|All Files (*.*)|*.*", dir_.path(), "",
                              false};
    EXPECT_TRUE(dialogs_.openFiles(request, false).empty());
    EXPECT_EQ(captions, (QStringList{"Text Files (*.txt)", "All Files (*.*)"}));
    EXPECT_EQ(filters, QStringList{"*"});
}

// When several files are chosen, the result is the folder followed by each name, in the order
// typed. The request leaves its fifth field at its default.
TEST_F(FileDialogs, SeveralChosenFilesComeAsFolderAndNames) {
    for (const char* name : {"b.htm", "a.htm"}) test::writeFile(dir_.file(name), "x");
    whenOpen([&](QFileDialog& dialog) {
        dialog.selectFile(QStringLiteral("\"b.htm\" \"a.htm\""));
        static_cast<QDialog&>(dialog).accept();
    });
    const std::vector<std::string> parts =
        dialogs_.openFiles({"t", "HTML File (*.htm*)|*.htm*", dir_.path(), ""}, true);
    EXPECT_EQ(parts, (std::vector<std::string>{dir_.path(), "b.htm", "a.htm"}));

    whenOpen([&](QFileDialog& dialog) {
        dialog.selectFile(QString::fromStdString(dir_.file("missing.txt")));
        static_cast<QDialog&>(dialog).accept();
    });
    // A single selection returns the full typed path, even for a file that does not exist.
    FileDialogRequest typed{"t", "Text Files (*.txt)|*.txt", dir_.path(), "", false};
    EXPECT_EQ(dialogs_.openFiles(typed, false), std::vector<std::string>{dir_.file("missing.txt")});
}

// Files chosen in several folders: each keeps its own, as a path below the
// deepest folder they share.
TEST(SelectionParts, TheSharedFolderThenEachPathBelowIt) {
    const struct {
        const char* name;
        Rows paths;
        Rows parts;
    } cases[] = {
        {"one folder: names", {"/x/b.htm", "/x/a.htm"}, {"/x", "b.htm", "a.htm"}},
        {"the root: names", {"/a.htm", "/b.htm"}, {"/", "a.htm", "b.htm"}},
        {"sibling folders", {"/x/d/a.htm", "/x/other/o.htm"}, {"/x", "d/a.htm", "other/o.htm"}},
        {"deeper later", {"/x/a.htm", "/x/y/z/b.htm"}, {"/x", "a.htm", "y/z/b.htm"}},
        {"shallower later",
         {"/x/y/a.htm", "/x/b.htm", "/x/y/c.htm"},
         {"/x", "y/a.htm", "b.htm", "y/c.htm"}},
        {"a name that begins like the folder",
         {"/x/d/a.htm", "/x/dd/b.htm"},
         {"/x", "d/a.htm", "dd/b.htm"}},
        {"only the root shared", {"/a/x.htm", "/b/y.htm"}, {"/", "a/x.htm", "b/y.htm"}},
        {"names are bytes", {"/x/\xFF/a.htm", "/x/b\xFF.htm"}, {"/x", "\xFF/a.htm", "b\xFF.htm"}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(selectionParts(c.paths), c.parts) << c.name;
    }
}

// Names typed in the dialog's name box may lead to other folders than the
// one shown: "Add HTML File(s)" adds each file where it is.
TEST_F(FileDialogs, FilesFromTwoFoldersAreAddedWhereTheyAre) {
    // The dialog shows folder d, so "../other/o.htm" resolves from d to other/o.htm. Absolute
    // paths stay as typed. The rows keep the order the names were typed in.
    test::writeFileAt(dir_.file("d/a.htm"), "x");
    test::writeFileAt(dir_.file("other/o.htm"), "x");
    auto quoted = [](const std::string& name) {
        std::string text = "\"";
        text += name;
        text += '"';
        return text;
    };
    const struct {
        const char* name;
        std::string typed;
        Rows added;
    } cases[] = {
        {"a name and a relative path",
         "\"a.htm\" \"../other/o.htm\"",
         {dir_.file("d/a.htm"), dir_.file("other/o.htm")}},
        {"two absolute paths",
         quoted(dir_.file("other/o.htm")) + " " + quoted(dir_.file("d/a.htm")),
         {dir_.file("other/o.htm"), dir_.file("d/a.htm")}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        test::VectorRowList list;
        test::RecordingReporter reporter;
        test::MemorySettingsStore settings;
        test::FakePointerMode pointer;
        test::CountingEventLoop events;
        test::FakeFileSystem files;
        TextFileSlot slot;
        const std::string title = "Vellumark";
        // Only the dialogs are Qt's real ones; the list, settings, pointer, event loop and file
        // system are fakes. The checks read what the add command put in the fake list and
        // reporter.
        const InputsHost host{.list = list,
                              .dialogs = dialogs_,
                              .reporter = reporter,
                              .settings = settings,
                              .pointer = pointer,
                              .events = events,
                              .files = files,
                              .textFile = slot,
                              .appTitle = title};
        whenOpen([&](QFileDialog& dialog) {
            dialog.setDirectory(QString::fromStdString(dir_.file("d")));
            dialog.selectFile(QString::fromStdString(c.typed));
            static_cast<QDialog&>(dialog).accept();
        });
        PushButton4_Click(host);
        EXPECT_EQ(list.rows, c.added);
        EXPECT_TRUE(reporter.reports.empty());
    }
}

}  // namespace
}  // namespace vlmk
