// The main window: layout, start-up sequence, settings of the two options,
// pointer modes and hover rules.
#include "app/form1.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <QBuffer>
#include <QCheckBox>
#include <QDir>
#include <QGroupBox>
#include <QHeaderView>
#include <QHelpEvent>
#include <QImage>
#include <QPushButton>
#include <QSettings>
#include <QTest>
#include <QToolTip>
#include <cstdlib>

#include "app/qt_services.h"
#include "gui_fakes.h"
#include "platform/command_output.h"
#include "samples/samples.h"
#include "support/test_support.h"

namespace vlmk {
namespace {

using test::ScriptedDialogs;

// A Linux-style reply line; as the fixture's default ping output it makes the connectivity check
// see a reply and stay silent.
constexpr const char* kReply = "64 bytes from 127.0.0.1: icmp_seq=1 ttl=64 time=0.045 ms\n";

// Builds the expected text of an application-error box: the description, then the Form_Load
// location with the failed step, then the support line that ends in the support address.
std::string reportText(std::string_view description, int step) {
    return std::string(description) + "\nin Vellumark2021/08/31.Form1.Form_Load at line " +
           std::to_string(step) + "\n\nPlease email screenshot of this message to " +
           std::string(kSupportAddress);
}

// What the settings file holds for a key, read past the store under test;
// nullopt when the key is not there.
std::optional<std::string> storedValue(const char* key) {
    // Opens the same user-scope INI store and group the program writes to, so the test reads what
    // was actually stored rather than what the window holds.
    QSettings settings(QSettings::IniFormat, QSettings::UserScope, "Quillfen");
    settings.beginGroup("Vellumark");
    if (!settings.contains(key)) return std::nullopt;
    return settings.value(key).toString().toStdString();
}

void storeValue(const char* key, const char* value) {
    QSettings settings(QSettings::IniFormat, QSettings::UserScope, "Quillfen");
    settings.beginGroup("Vellumark");
    settings.setValue(key, value);
    // sync() writes the value out before the window under test opens its own store, so the window
    // reads it.
    settings.sync();
}

// Gives every test a settings sandbox, a program folder with two sample files, and recording fakes
// for dialogs, shell, clipboard, ping, draw and process end.
class Form1Test : public ::testing::Test {
protected:
    // The flag goes to the settings sandbox; the default sandbox carries the loopback ping host,
    // while Form1EmptyStoreTest starts from an empty store.
    explicit Form1Test(bool loopbackSettings = true) : sandbox_(loopbackSettings) {
        test::writeFileAt(program_.path() + "/Samples/one.htm", "<a href='x.htm'>");
        test::writeFileAt(program_.path() + "/Samples/two.html", "<a href='y.htm'>");
    }

    // Builds the window once, on first use. Tests that need a fresh window reset form_ first,
    // because the options are read only during start-up.
    Form1& form() {
        if (!form_) {
            Form1Services services;
            services.dialogs = &dialogs_;
            services.shell = &shell_;
            services.clipboard = &clipboard_;
            services.programFolder = program_.path();
            // The ping fake records every host it is asked for and answers with pingOutput_, so a
            // test can set the reply and check whether a ping happened.
            services.ping = [this](const std::string& host) {
                pinged_.push_back(host);
                return pingOutput_;
            };
            // The draw comes from drawn_, 50 by default, so the home page stays closed unless a
            // test sets 7.
            services.drawHomePageNumber = [this] { return drawn_; };
            // Ending the process only counts, so a test can see whether it was asked for.
            services.endProcess = [this] { ++ended_; };
            form_ = std::make_unique<Form1>(std::move(services));
        }
        return *form_;
    }

    // Runs the start-up sequence before handing the window out.
    Form1& loaded() {
        form().Form_Load();
        return *form_;
    }

    test::SettingsSandbox sandbox_;
    test::TempDir program_;
    ScriptedDialogs dialogs_;
    test::RecordingShell shell_;
    test::MemoryClipboard clipboard_;
    std::vector<std::string> pinged_;
    std::string pingOutput_ = kReply;
    int drawn_ = 50;
    int ended_ = 0;
    std::unique_ptr<Form1> form_;
};

TEST_F(Form1Test, ControlsSitAtTheirPlacesWithTheirCaptions) {
    struct Control {
        const char* name;
        QRect geometry;  // pixels, relative to the parent
        const char* caption;
    };
    // Listed in the expected tab order. The two boxes sit inside the frame, so their geometry is
    // relative to the frame.
    const Control controls[] = {
        {"ListView1", {8, 8, 520, 105}, nullptr},
        {"ListView2", {8, 309, 520, 105}, nullptr},
        {"PushButton5", {8, 153, 256, 27}, "Add URL"},
        {"PushButton13", {272, 153, 256, 27}, "Load URL List From Text File"},
        {"PushButton11", {8, 187, 256, 27}, "Clear List"},
        {"PushButton7", {8, 275, 520, 27}, "Start Extracting Links"},
        {"PushButton6", {8, 420, 256, 27}, "Save Results As Text File"},
        {"PushButton1", {272, 420, 256, 27}, "Save As Comma Delimited"},
        {"PushButton9", {272, 454, 256, 27}, "Clear Results"},
        {"PushButton2", {8, 454, 256, 27}, "Copy Results To Clipboard"},
        {"PushButton3", {272, 187, 256, 27}, "Load Sample/Example Files"},
        {"PushButton4", {8, 119, 256, 27}, "Add HTML File(s)"},
        {"PushButton8", {272, 119, 256, 27}, "Add All HTML Files In Folder"},
        {"Frame1", {8, 218, 520, 49}, "Link Types"},
        {"Check2", {112, 20, 89, 17}, "SRCs"},
        {"Check1", {16, 20, 89, 17}, "HREFs"},
    };
    Form1& window = loaded();
    EXPECT_EQ(window.size(), QSize(536, 488));
    // Equal minimum and maximum sizes are what keeps the window at 536 by 488.
    EXPECT_EQ(window.minimumSize(), window.maximumSize()) << "the window must not be resizable";
    EXPECT_FALSE(window.windowFlags() & Qt::WindowMaximizeButtonHint);
    EXPECT_TRUE(window.windowFlags() & Qt::WindowMinimizeButtonHint);

    QList<QWidget*> named;
    for (const Control& control : controls) {
        SCOPED_TRACE(control.name);
        auto* widget = window.findChild<QWidget*>(control.name);
        ASSERT_NE(widget, nullptr);
        named << widget;
        EXPECT_EQ(widget->geometry(), control.geometry);
        // Captions are checked for buttons, which include the check boxes, and for the group box;
        // the lists have none.
        if (auto* button = qobject_cast<QAbstractButton*>(widget)) {
            EXPECT_EQ(button->text().toStdString(), control.caption);
        } else if (auto* frame = qobject_cast<QGroupBox*>(widget)) {
            EXPECT_EQ(frame->title().toStdString(), control.caption);
        }
    }
    EXPECT_EQ(window.Check1->parentWidget(), window.Frame1);
    EXPECT_EQ(window.Check2->parentWidget(), window.Frame1);

    // Tab order: the controls in the order of the table (the frame takes no
    // focus).
    named.removeAll(window.Frame1);
    QList<QWidget*> chain;
    QWidget* widget = window.ListView1;
    // Walks the focus chain from ListView1 until it comes back round, keeping each table control
    // at its first visit and skipping any other widget.
    do {
        if (named.contains(widget) && !chain.contains(widget)) chain << widget;
        widget = widget->nextInFocusChain();
    } while (widget != window.ListView1);
    EXPECT_EQ(chain, named);
}

TEST_F(Form1Test, TextsFontsAndColoursAreTheDesignOnes) {
    Form1& window = loaded();
    EXPECT_EQ(window.ListView1->toolTip().toStdString(),
              "Drag and drop files here. Double-click item to remove it. Move | line to right "
              "and out of window to reveal full names.");
    EXPECT_EQ(window.ListView2->toolTip().toStdString(),
              "Double-click item to remove it. Move | line to right and out of window to reveal "
              "full names.");

    // One list, the frame and one box stand for the 9-point bold Arial controls.
    for (QWidget* widget :
         {static_cast<QWidget*>(window.ListView1), static_cast<QWidget*>(window.Frame1),
          static_cast<QWidget*>(window.Check1)}) {
        SCOPED_TRACE(widget->objectName().toStdString());
        EXPECT_EQ(widget->font().family(), "Arial");
        EXPECT_DOUBLE_EQ(widget->font().pointSizeF(), 9.0);
        EXPECT_TRUE(widget->font().bold());
    }
    for (QPushButton* button : window.findChildren<QPushButton*>()) {
        SCOPED_TRACE(button->objectName().toStdString());
        EXPECT_EQ(button->font().family(), "Arial");
        EXPECT_DOUBLE_EQ(button->font().pointSizeF(), 11.25);
        EXPECT_TRUE(button->font().bold());
        EXPECT_EQ(button->palette().color(QPalette::Button), QColor(Qt::white));
    }
    // Eleven buttons; this also stops the loop above from passing on an empty list.
    EXPECT_EQ(window.findChildren<QPushButton*>().size(), 11);

    for (QWidget* widget :
         {static_cast<QWidget*>(&window), static_cast<QWidget*>(window.Frame1),
          static_cast<QWidget*>(window.Check1), static_cast<QWidget*>(window.Check2)}) {
        SCOPED_TRACE(widget->objectName().toStdString());
        EXPECT_EQ(widget->palette().color(widget->backgroundRole()), QColor(Qt::white));
    }

    // What a look at the window shows: white behind the frame and the boxes.
    window.show();
    const QImage picture = window.grab().toImage();
    // (4, 300) is the margin left of every control, and (300, 245) lies inside the frame right of
    // the boxes. (96, 246) is inside Check1: the frame starts 8 px across and 218 px down, so this
    // is frame point (88, 28), within Check1's 16–105 by 20–37.
    for (const QPoint& point : {QPoint(4, 300), QPoint(300, 245), QPoint(96, 28 + 218)}) {
        EXPECT_EQ(QColor(picture.pixel(point)), QColor(Qt::white)) << point.x() << "," << point.y();
    }
}

TEST_F(Form1Test, ListsShowTheirTipOverRowsAndOverEmptySpace) {
    Form1& window = loaded();
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    window.ListView1->append("/tmp/a.htm");
    for (ReportListView* list : {window.ListView1, window.ListView2}) {
        // y 5 lies over ListView1's one appended row and y 80 over empty space below it; both
        // lists must show their tip at both points.
        for (const QPoint& at : {QPoint(20, 5), QPoint(20, 80)}) {
            // Hiding first keeps a tip left by the previous event from passing the check.
            QToolTip::hideText();
            QHelpEvent help(QEvent::ToolTip, at, list->viewport()->mapToGlobal(at));
            QCoreApplication::sendEvent(list->viewport(), &help);
            EXPECT_EQ(QToolTip::text(), list->toolTip())
                << list->objectName().toStdString() << " at " << at.y();
        }
    }
    QToolTip::hideText();
}

TEST_F(Form1Test, SkinFileTurnsWindowFrameAndBoxesButtonFace) {
    // A skin file at this path turns the window, the frame and both boxes to the button face
    // colour, while the buttons stay white.
    test::writeFileAt(program_.path() + "/x/o.cjs", "skin");
    Form1& window = loaded();
    const QColor face = QGuiApplication::palette().color(QPalette::Button);
    // If the platform face were white, this test could not tell the two looks apart.
    ASSERT_NE(face, QColor(Qt::white));
    for (QWidget* widget :
         {static_cast<QWidget*>(&window), static_cast<QWidget*>(window.Frame1),
          static_cast<QWidget*>(window.Check1), static_cast<QWidget*>(window.Check2)}) {
        SCOPED_TRACE(widget->objectName().toStdString());
        EXPECT_EQ(widget->palette().color(widget->backgroundRole()), face);
    }
    EXPECT_EQ(window.PushButton7->palette().color(QPalette::Button), QColor(Qt::white));
    EXPECT_TRUE(dialogs_.boxes.empty());
}

class Form1EmptyStoreTest : public Form1Test {
protected:
    // Starts from a settings store with nothing in it.
    Form1EmptyStoreTest() : Form1Test(false) {}
};

TEST_F(Form1EmptyStoreTest, FirstStartTicksHrefsAndRecordsTheSamples) {
    // A draw of 7 would open the home page if one were set.
    drawn_ = 7;
    Form1& window = loaded();

    EXPECT_TRUE(dialogs_.boxes.empty()) << dialogs_.texts().front();
    // With no stored host, the check falls back to the default host.
    EXPECT_EQ(pinged_, std::vector<std::string>{kDefaultPingHost});
    // No home page is set, so the seventh draw opens nothing.
    EXPECT_TRUE(shell_.addresses.empty());

    EXPECT_TRUE(window.Check1->isChecked());
    EXPECT_FALSE(window.Check2->isChecked());
    EXPECT_EQ(storedValue("Check1"), "1");
    EXPECT_EQ(storedValue("Check2"), std::nullopt) << "a box that stays clear is not written";

    const std::optional<std::string> snapshot = storedValue("Snapshot");
    ASSERT_TRUE(snapshot.has_value());
    // The snapshot is kept scrambled as settings text. Turned back into bytes and unscrambled with
    // the program's key, it lists the sample files joined by '|'.
    EXPECT_EQ(UnscrambleText(settingsTextToBytes(*snapshot), kScrambleKey),
              program_.path() + "/Samples/one.htm|" + program_.path() + "/Samples/two.html");

    EXPECT_EQ(window.windowTitle(), "Vellumark");
    // The window wears the installed icon (compared as a pixmap holds it).
    const QImage icon = QImage(QStringLiteral(VLMK_SOURCE_DIR "/data/icons/vellumark.png"))
                            .convertToFormat(QImage::Format_ARGB32_Premultiplied);
    ASSERT_EQ(icon.size(), QSize(256, 256));
    // Both images are converted to the same premultiplied format so the pixel comparison does not
    // depend on how the pixmap stores them.
    EXPECT_EQ(window.windowIcon().pixmap(256).toImage().convertToFormat(icon.format()), icon);
    EXPECT_EQ(window.appTitle(), "Vellumark");
    EXPECT_EQ(window.ListView1->model()->headerData(0, Qt::Horizontal), "HTML File(s)");
    EXPECT_EQ(window.ListView2->model()->headerData(0, Qt::Horizontal), "Result(s)");
    EXPECT_EQ(window.ListView1->columnWidth(0), 467);
    EXPECT_EQ(window.ListView2->columnWidth(0), 467);
    EXPECT_EQ(window.ListView1->count(), 0);
    EXPECT_EQ(window.ListView2->count(), 0);
    EXPECT_EQ(window.mode(), PointerMode::kDefault);
}

TEST_F(Form1Test, StoredSnapshotIsNotRecordedAgain) {
    // A snapshot that is stored and not empty is left as it is.
    storeValue("Snapshot", "kept");
    loaded();
    EXPECT_EQ(storedValue("Snapshot"), "kept");
}

TEST_F(Form1Test, EmptySnapshotIsRecordedAgain) {
    // An empty snapshot counts as absent, so start-up writes a new one.
    storeValue("Snapshot", "");
    loaded();
    EXPECT_NE(storedValue("Snapshot").value_or(""), "");
}

TEST_F(Form1Test, OptionsComeFromTheStoredValues) {
    struct Case {
        const char* check1;
        const char* check2;
        bool href;
        bool src;
        int failedStep;  // 0: no report
    };
    // Values parse as true or false in any case, or as numbers where any nonzero value ("-1", " 2
    // ", "1e3") ticks and zero ("0.0") clears. Text that is neither, or is empty, gives a Type
    // mismatch report: Check1's at step 138 and Check2's at step 140. The box that failed stays
    // clear, and start-up goes on to read the other box.
    const Case cases[] = {
        {"0", "1", false, true, 0},        {"True", "false", true, false, 0},
        {"-1", "0.0", true, false, 0},     {" 2 ", "1e3", true, true, 0},
        {"FALSE", "TRUE", false, true, 0}, {"1", "x", true, false, 140},
        {"yes", "1", false, true, 138},    {"", "0", false, false, 138},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.check1) + " / " + c.check2);
        storeValue("Check1", c.check1);
        storeValue("Check2", c.check2);
        dialogs_.boxes.clear();
        form_.reset();
        Form1& window = loaded();
        EXPECT_EQ(window.Check1->isChecked(), c.href);
        EXPECT_EQ(window.Check2->isChecked(), c.src);
        if (c.failedStep == 0) {
            EXPECT_TRUE(dialogs_.boxes.empty());
        } else {
            ASSERT_EQ(dialogs_.boxes.size(), 1u);
            const ScriptedDialogs::Box& box = dialogs_.boxes.front();
            EXPECT_EQ(box.text, reportText("Type mismatch", c.failedStep));
            EXPECT_EQ(box.caption, "Application Error");
            EXPECT_EQ(box.icon, MessageIcon::Warning);
            EXPECT_EQ(box.buttons, MessageButtons::Ok);
        }
        // A box that start-up ticked stores its value back.
        if (c.src) {
            EXPECT_EQ(storedValue("Check2"), "1");
        }
    }
}

TEST_F(Form1Test, EveryChangeOfAnOptionIsStoredAtOnce) {
    // Stored as clear so that the first click ticks it.
    storeValue("Check1", "0");
    Form1& window = loaded();
    ASSERT_FALSE(window.Check1->isChecked());

    window.show();
    QTest::mouseClick(window.Check1, Qt::LeftButton);
    EXPECT_EQ(storedValue("Check1"), "1");
    QTest::mouseClick(window.Check2, Qt::LeftButton);
    EXPECT_EQ(storedValue("Check2"), "1");
    // A change made in code is stored just as a click is.
    window.Check2->setChecked(false);
    EXPECT_EQ(storedValue("Check2"), "0");
    QTest::mouseClick(window.Check1, Qt::LeftButton);
    EXPECT_EQ(storedValue("Check1"), "0");
    EXPECT_TRUE(dialogs_.boxes.empty());
}

TEST_F(Form1EmptyStoreTest, SettingsThatCannotBeWrittenAreReportedAndStartUpGoesOn) {
    // A folder where the settings file should be: every write fails.
    ASSERT_TRUE(QDir().mkpath(QString::fromStdString(sandbox_.file())));
    Form1& window = loaded();
    const std::vector<std::string> texts = dialogs_.texts();
    // Two reports are expected: the start-up write fails at step 110 and Check1_Click fails at
    // step 100. Neither stops start-up: Check1 stays ticked and the title is set.
    ASSERT_EQ(texts.size(), 2u);
    EXPECT_NE(texts[0].find("\nin Vellumark2021/08/31.Form1.Form_Load at line 110\n"),
              std::string::npos)
        << texts[0];
    EXPECT_NE(texts[1].find("\nin Vellumark2021/08/31.Form1.Check1_Click at line 100\n"),
              std::string::npos)
        << texts[1];
    EXPECT_TRUE(window.Check1->isChecked());
    EXPECT_EQ(window.windowTitle(), "Vellumark");
}

TEST_F(Form1Test, ConnectivityCheckWarnsUnlessPingShowsAReply) {
    struct Case {
        const char* host;
        std::string output;
        bool pinged;
        bool warned;
    };
    // A reply shows either as a Linux line or as a "Reply from" line, while packet loss, empty
    // output and the command-start failure text all warn. Hosts that start with '-', hold a space
    // or newline, or are empty are never pinged, so they warn as well.
    const Case cases[] = {
        {"127.0.0.1", kReply, true, false},
        {"127.0.0.1", "Reply from 127.0.0.1: BYTES=32 time<1ms TTL=128\r\n", true, false},
        {"127.0.0.1", "1 packets transmitted, 0 received, 100% packet loss\n", true, true},
        {"127.0.0.1", "", true, true},
        {"127.0.0.1", kCommandStartFailure, true, true},
        {"-f", kReply, false, true},
        {"127.0.0.1 -f", kReply, false, true},
        {"127.0.0.1\n", kReply, false, true},
        {"", kReply, false, true},
    };
    // The check runs on a window that has not loaded and reads PingHost at each call, so one
    // window serves every case.
    Form1& window = form();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.host + (" / " + c.output));
        storeValue("PingHost", c.host);
        pingOutput_ = c.output;
        pinged_.clear();
        dialogs_.boxes.clear();
        window.CheckOnline();
        EXPECT_EQ(pinged_.size(), c.pinged ? 1u : 0u);
        if (c.pinged) {
            EXPECT_EQ(pinged_.front(), c.host);
        }
        ASSERT_EQ(dialogs_.boxes.size(), c.warned ? 1u : 0u);
        if (c.warned) {
            const ScriptedDialogs::Box& box = dialogs_.boxes.front();
            EXPECT_EQ(box.text, "You must be online to use this software accurately.");
            EXPECT_EQ(box.caption, "Vellumark");
            EXPECT_EQ(box.icon, MessageIcon::None);
            EXPECT_EQ(box.buttons, MessageButtons::Ok);
        }
    }
}

TEST(ConnectivityCheck, RealPingOfTheLoopbackAddressIsOnline) {
    // Skipped when neither usual path holds an executable ping.
    if (access("/usr/bin/ping", X_OK) != 0 && access("/bin/ping", X_OK) != 0) {
        GTEST_SKIP() << "no ping program";
    }
    test::SettingsSandbox sandbox;  // PingHost 127.0.0.1
    ScriptedDialogs dialogs;
    test::RecordingShell shell;
    // No ping fake is given here, so the check pings the sandbox's loopback host for real. An
    // empty box list means a reply was read.
    Form1Services services;
    services.dialogs = &dialogs;
    services.shell = &shell;
    services.endProcess = [] {};
    Form1 window(std::move(services));
    window.CheckOnline();
    EXPECT_TRUE(dialogs.boxes.empty());
}

TEST_F(Form1Test, HomePageOpensOnTheSeventhDrawOnlyWhenSet) {
    struct Case {
        std::optional<const char*> homePage;  // nullopt: not stored
        int drawn;
        std::vector<std::string> opened;
    };
    // Only a stored, non-empty page together with a draw of exactly 7 opens anything.
    const Case cases[] = {
        {std::nullopt, 7, {}},
        {std::nullopt, 6, {}},
        {"", 7, {}},
        {"http://127.0.0.1:9/", 7, {"http://127.0.0.1:9/"}},
        {"http://127.0.0.1:9/", 1, {}},
    };
    for (const Case& c : cases) {
        // Each case points the user-scope INI path at its own file, named by the case's index, so
        // a HomePage stored by one case is not seen by the next.
        QSettings::setPath(
            QSettings::IniFormat, QSettings::UserScope,
            QString::fromStdString(program_.path() + "/settings" + std::to_string(&c - cases)));
        if (c.homePage) storeValue("HomePage", *c.homePage);
        shell_.addresses.clear();
        drawn_ = c.drawn;
        // The window is built once; VisitHomePage reads the page and the draw at each call.
        form().VisitHomePage();
        EXPECT_EQ(shell_.addresses, c.opened) << c.homePage.value_or("(unset)") << " " << c.drawn;
    }
}

TEST(ShellOpener, RefusesAnythingButWebAddresses) {
    test::ensureApplication();
    QtShellOpener shell;
    // Covers empty text, other schemes, an option-like string, a scheme with no host and a host
    // with no scheme; each must be refused.
    for (const char* address : {"", "file:///etc/passwd", "javascript:alert(1)", "--help",
                                "mailto:a@b.example", "http://", "vellumark.example"}) {
        EXPECT_FALSE(shell.openAddress(address)) << address;
    }
}

// A cursor file: the icon-file header with type 2, one entry whose
// "planes" and "bit count" words hold the hot spot, and a PNG image.
std::string cursorFile(int hotX, int hotY) {
    // A 32 by 32 black image, saved as PNG into memory, is the cursor's picture.
    QImage image(32, 32, QImage::Format_ARGB32);
    image.fill(Qt::black);
    QByteArray png;
    {
        QBuffer buffer(&png);
        buffer.open(QIODevice::WriteOnly);
        image.save(&buffer, "PNG");
    }
    std::string file;
    // word writes 16 bits low byte first; dword writes two words, low half first.
    auto word = [&](int value) {
        file.push_back(static_cast<char>(value & 0xFF));
        file.push_back(static_cast<char>(value >> 8 & 0xFF));
    };
    auto dword = [&](int value) {
        word(value & 0xFFFF);
        word(value >> 16 & 0xFFFF);
    };
    // A reserved zero, type 2 and a count of one make up the 6-byte header.
    word(0);
    word(2);
    word(1);
    file += std::string("\x20\x20\x00\x00", 4);
    // The hot spot goes where an icon entry keeps its planes and bit count.
    word(hotX);
    word(hotY);
    // The entry ends with the image's byte size and its offset: 6 header bytes plus 16 entry bytes
    // put the PNG at 22.
    dword(static_cast<int>(png.size()));
    dword(22);
    file.append(png.constData(), static_cast<std::size_t>(png.size()));
    return file;
}

TEST_F(Form1Test, HandImageServesModeNinetyNineWhenQtCanReadIt) {
    struct Case {
        const char* name;
        std::optional<std::string> file;  // nullopt: no HAND-M.CUR
        bool loaded;
    };
    const Case cases[] = {
        {"readable", cursorFile(5, 3), true},
        {"unreadable", std::string("not a cursor"), false},
        {"missing", std::nullopt, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        test::TempDir folder;
        // Each case gets its own program folder holding a sample file, so one case's cursor file
        // cannot reach another.
        test::writeFileAt(folder.path() + "/Samples/a.htm", "");
        if (c.file) test::writeFileAt(folder.path() + "/HAND-M.CUR", *c.file);
        dialogs_.boxes.clear();
        form_.reset();
        Form1Services services;
        services.dialogs = &dialogs_;
        services.shell = &shell_;
        services.programFolder = folder.path();
        services.ping = [](const std::string&) { return std::string(kReply); };
        services.endProcess = [] {};
        Form1 window(std::move(services));
        window.Form_Load();
        EXPECT_TRUE(dialogs_.boxes.empty());
        EXPECT_EQ(window.handImageLoaded(), c.loaded);
        // Mode 99 shows the loaded image with the hot spot from the file, and the pointing hand
        // when the file is missing or unreadable.
        window.setMode(PointerMode::kCustom);
        if (c.loaded) {
            EXPECT_EQ(window.cursor().shape(), Qt::BitmapCursor);
            EXPECT_EQ(window.cursor().hotSpot(), QPoint(5, 3));
        } else {
            EXPECT_EQ(window.cursor().shape(), Qt::PointingHandCursor);
        }
    }
}

TEST_F(Form1Test, HoverShowsTheHandOverButtonsAndNeverReplacesTheHourglass) {
    Form1& window = loaded();
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    auto moveOver = [&](QWidget* widget, QPoint at = {}) {
        const QPoint local = at.isNull() ? widget->rect().center() : at;
        QTest::mouseMove(&window, widget->mapTo(&window, local));
        QCoreApplication::processEvents();
    };
    // (4, 215) is bare window: left of every control, between the button row that ends at 214 and
    // the frame at 218. (300, 40) lies inside the frame, right of both boxes.
    const QPoint background(4, 215);
    const QPoint frameInside(300, 40);

    // Every button gives 99; background, frame and both lists give 0.
    for (QPushButton* button : window.findChildren<QPushButton*>()) {
        // Moving to the background first makes each button's hand a change from mode 0.
        moveOver(&window, background);
        ASSERT_EQ(window.mode(), PointerMode::kDefault);
        moveOver(button);
        EXPECT_EQ(window.mode(), PointerMode::kCustom) << button->objectName().toStdString();
        EXPECT_EQ(window.cursor().shape(), Qt::PointingHandCursor);
    }
    struct Step {
        QWidget* target;
        QPoint at;
        int before;
        int after;
    };
    // Each step sets the mode first, so every move must change it: 0 to 99 over a button and 99 to
    // 0 elsewhere. The exception is busy mode 11, which no move changes.
    const Step steps[] = {
        {window.PushButton7, {}, 0, 99},
        {&window, background, 99, 0},
        {window.PushButton1, {}, 0, 99},
        {window.Frame1, frameInside, 99, 0},
        {window.PushButton2, {}, 0, 99},
        {window.ListView1->viewport(), {}, 99, 0},
        {window.PushButton3, {}, 0, 99},
        {window.ListView2->viewport(), {}, 99, 0},
        {window.PushButton5, {}, 0, 99},
        {window.ListView1->horizontalHeader()->viewport(), {}, 99, 0},  // the header too
        // Busy: nothing changes it.
        {window.PushButton4, {}, 11, 11},
        {&window, background, 11, 11},
        {window.ListView2->viewport(), {}, 11, 11},
        {window.Frame1, frameInside, 11, 11},
        // After the busy command, the first move over a button shows the hand.
        {window.PushButton4, {}, 0, 99},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.target->objectName().toStdString() + " from " +
                     std::to_string(step.before));
        window.setMode(step.before);
        moveOver(step.target, step.at);
        EXPECT_EQ(window.mode(), step.after);
    }
    // The busy mode shows the wait cursor and the default mode shows the arrow.
    window.setMode(PointerMode::kBusy);
    EXPECT_EQ(window.cursor().shape(), Qt::WaitCursor);
    window.setMode(PointerMode::kDefault);
    EXPECT_EQ(window.cursor().shape(), Qt::ArrowCursor);
}

TEST_F(Form1Test, ClosingTheIdleWindowEndsTheProgramTheOrdinaryWay) {
    Form1& window = loaded();
    window.show();
    window.close();
    EXPECT_FALSE(window.isVisible());
    EXPECT_EQ(ended_, 0);  // only a close in the middle of a run ends it at once
}

TEST_F(Form1Test, WindowIsCentredWhenFirstShown) {
    Form1& window = loaded();
    window.show();
    const QRect screen = window.screen()->availableGeometry();
    // A tolerance of one pixel allows for an odd leftover that centring cannot split evenly.
    EXPECT_LE(std::abs(window.geometry().center().x() - screen.center().x()), 1);
    EXPECT_LE(std::abs(window.geometry().center().y() - screen.center().y()), 1);
}

}  // namespace
}  // namespace vlmk
