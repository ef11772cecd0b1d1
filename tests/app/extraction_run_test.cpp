// "Start Extracting Links" in the window: the engine's run over the window's
// lists, boxes, pointer and event loop.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <chrono>
#include <cstdlib>
#include <optional>
#include <thread>

#include "app/form1.h"
#include "gui_fakes.h"
#include "platform/tempfile.h"
#include "support/test_support.h"

namespace vlmk {
namespace {

using test::TestWindow;

std::vector<std::string> rowsOf(const RowList& list) {
    std::vector<std::string> rows;
    for (int position = 1; position <= list.count(); ++position)
        rows.push_back(list.textAt(position));
    return rows;
}

// Runs `action` at every turn of the event loop while it is set.
class EveryTurn {
public:
    explicit EveryTurn(std::function<void()> action) : action_(std::move(action)) {
        QObject::connect(&timer_, &QTimer::timeout, [this] { action_(); });
        timer_.start(0);
    }

private:
    std::function<void()> action_;
    QTimer timer_;
};

TEST(ExtractionRun, EmptyInputListSaysSo) {
    TestWindow window;
    Form1& form = window.form();
    form.Form_Load();
    form.PushButton7->click();
    ASSERT_EQ(window.dialogs.boxes.size(), 1u);
    const test::ScriptedDialogs::Box& box = window.dialogs.boxes.front();
    EXPECT_EQ(box.text, "No URLs added.");
    EXPECT_EQ(box.caption, "Vellumark");
    EXPECT_EQ(box.icon, MessageIcon::None);
    EXPECT_EQ(box.buttons, MessageButtons::Ok);
    EXPECT_EQ(form.ListView2->count(), 0);
    EXPECT_EQ(form.mode(), PointerMode::kDefault);
    EXPECT_FALSE(form.extracting());
}

TEST(ExtractionRun, LocalFilesGiveTheirRowsAndRunsAccumulate) {
    TestWindow window;
    Form1& form = window.form();
    form.Form_Load();
    const std::string first = window.program.file("first.htm");
    const std::string second = window.program.file("second.htm");
    test::writeFile(
        first, "<a href=\"http://x.example/p.html\"><img SRC='pic.gif'><a HREF=\"sub/b.htm\">");
    test::writeFile(second, "<script src=\"http://x.example/s.js\"></script><a href='/'>");
    form.ListView1->append(first);
    form.ListView1->append(second);
    form.Check2->setChecked(true);

    form.PushButton7->click();
    const std::vector<std::string> once = {
        "http://x.example/p.html", "/sub/b.htm", "/pic.gif/", "/", "http://x.example/s.js/",
    };
    EXPECT_EQ(rowsOf(*form.ListView2), once);
    EXPECT_EQ(window.dialogs.texts(), std::vector<std::string>{"Done."});
    EXPECT_EQ(window.dialogs.boxes.front().caption, "Vellumark");
    EXPECT_EQ(form.mode(), PointerMode::kDefault);

    form.Check2->setChecked(false);
    form.PushButton7->click();
    std::vector<std::string> twice = once;
    twice.insert(twice.end(), {"http://x.example/p.html", "/sub/b.htm", "/"});
    EXPECT_EQ(rowsOf(*form.ListView2), twice);
    EXPECT_EQ(window.dialogs.countOf("Done."), 2);
}

TEST(ExtractionRun, PagesFromALoopbackServer) {
    test::LoopbackServer server;
    TestWindow window;
    Form1& form = window.form();
    form.Form_Load();
    form.Check2->setChecked(true);
    const std::string alpha = server.url("/page/alpha.xhtml");
    const std::string missing = server.url("/missing.html");
    const std::string beta = server.url("/page/beta.xhtml");
    for (const std::string& entry : {alpha, missing, beta}) form.ListView1->append(entry);

    form.PushButton7->click();
    const std::string base = server.url("/page/");
    const std::vector<std::string> expected = {
        alpha, base + "alpha.xhtml-1.htm", base + "alpha.xhtml/two.htm", base + "alpha.xhtml.png/",
        beta,  base + "beta.xhtml-1.htm",  base + "beta.xhtml/two.htm",  base + "beta.xhtml.png/",
    };
    EXPECT_EQ(rowsOf(*form.ListView2), expected);
    const std::vector<std::string> boxes = {"URL not found", "Done."};
    EXPECT_EQ(window.dialogs.texts(), boxes);
}

TEST(ExtractionRun, SecondStartDuringARunIsIgnored) {
    test::LoopbackServer server;
    TestWindow window;
    Form1& form = window.form();
    form.Form_Load();
    form.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
    const std::string slow = server.url("/delay?ms=300&name=slow.xhtml");
    form.ListView1->append(slow);

    int turnsDuringRun = 0;
    std::vector<int> modes;
    EveryTurn during([&] {
        if (!form.extracting()) return;
        if (++turnsDuringRun == 1) {
            modes.push_back(form.mode());
            // Over a button while busy: the hourglass stays.
            QTest::mouseMove(&form, form.PushButton5->geometry().center());
            modes.push_back(form.mode());
            form.PushButton7->click();
        }
    });
    form.PushButton7->click();

    EXPECT_GT(turnsDuringRun, 0) << "the window must stay responsive while a page downloads";
    EXPECT_EQ(modes, (std::vector<int>{PointerMode::kBusy, PointerMode::kBusy}));
    EXPECT_EQ(window.dialogs.countOf("Done."), 1);
    EXPECT_EQ(form.ListView2->count(), 3) << "the list is processed once";
    EXPECT_EQ(form.mode(), PointerMode::kDefault);
    EXPECT_EQ(form.cursor().shape(), Qt::ArrowCursor);
}

// The caption tells where a run stands and is the product name again at its
// end; boxes keep the application title.
TEST(ExtractionRun, TheCaptionShowsTheRunsProgress) {
    test::LoopbackServer server;
    TestWindow window;
    Form1& form = window.form();
    form.Form_Load();
    form.show();
    form.ListView2->append("an earlier row");
    const std::string slow = server.url("/delay?ms=300&name=slow.xhtml");
    const std::string local = window.program.file("a.htm");
    test::writeFile(local, "<a href='1'><a href='2'>");
    for (const std::string& entry : {slow, local, server.url("/missing.html")})
        form.ListView1->append(entry);

    std::vector<std::string> during;
    EveryTurn watch([&] {
        const std::string caption = form.windowTitle().toStdString();
        if (during.empty() && caption == "Vellumark") return;  // before the first entry
        if (form.extracting() && (during.empty() || during.back() != caption)) {
            during.push_back(caption);
        }
    });
    std::vector<std::string> atBoxes;
    window.dialogs.onMessage = [&](const test::ScriptedDialogs::Box& box) {
        atBoxes.push_back(box.text + " | " + box.caption + " | " +
                          form.windowTitle().toStdString());
    };
    form.PushButton7->click();

    ASSERT_FALSE(during.empty());
    EXPECT_EQ(during.front(), "Vellumark - 1 of 3 - 0 links") << "while the first page downloads";
    const std::vector<std::string> boxes = {
        "URL not found | Vellumark | Vellumark - 3 of 3 - 5 links",
        "Done. | Vellumark | Vellumark - 3 of 3 - 5 links",
    };
    EXPECT_EQ(atBoxes, boxes);
    EXPECT_EQ(form.windowTitle().toStdString(), "Vellumark");
}

// Escape in the window stops the run once the document at hand is done: the
// entries after it are not read, and the run ends as any other.
TEST(ExtractionRun, EscapeStopsTheRunAfterTheDocumentAtHand) {
    test::LoopbackServer server;
    TestWindow window;
    Form1& form = window.form();
    // The downloads' temporary files go to a folder of their own.
    test::TempDir temp;
    test::ScopedVariable tempFolder("TEMP", temp.path());
    form.Form_Load();
    form.show();
    const std::string slow = server.url("/delay?ms=300&name=slow.xhtml");
    form.ListView1->append(slow);
    // Pages downloading ahead while the first one is at its turn.
    for (int i = 0; i < 3; ++i) {
        form.ListView1->append(server.url("/delay?ms=2000&name=later.xhtml"));
    }
    const std::string local = window.program.file("a.htm");
    test::writeFile(local, "<a href='1'>");
    form.ListView1->append(local);

    QTest::keyClick(form.ListView1, Qt::Key_Escape);  // no run: nothing to stop
    bool pressed = false;
    EveryTurn during([&] {
        if (form.extracting() && !pressed) {
            pressed = true;
            QTest::keyClick(form.ListView1, Qt::Key_Escape);
        }
    });
    form.PushButton7->click();

    EXPECT_TRUE(pressed);
    EXPECT_EQ(form.ListView2->count(), 3) << "the first page's rows, and none after it";
    EXPECT_EQ(form.ListView2->textAt(1), slow);
    EXPECT_EQ(window.dialogs.texts(), std::vector<std::string>{"Done."});
    EXPECT_EQ(form.mode(), PointerMode::kDefault);
    EXPECT_FALSE(form.extracting());
    for (const std::string& name : test::listFolder(temp.path())) {
        ADD_FAILURE() << "temporary file left behind: " << name;
    }

    // The next run reads every entry again.
    form.PushButton7->click();
    EXPECT_EQ(form.ListView2->count(), 3 + 4 * 3 + 1);
}

// What Clear Results does in the middle of a run: it must meet exactly the
// rows found so far, so every row found after it stays.
TEST(ExtractionRun, CommandsDuringARunSeeEveryRowFoundSoFar) {
    ExtractionSettings settings;
    settings.yieldBudget = std::chrono::microseconds(500);
    // A second passes between two readings of the window's clock, so every
    // yield of the run is a turn, however fast the machine delivers rows.
    std::int64_t milliseconds = 0;
    TestWindow window(settings, [&milliseconds] { return milliseconds += 1000; });
    Form1& form = window.form();
    form.Form_Load();
    constexpr int kLinks = 300000;
    std::string document;
    std::vector<std::string> expected;
    for (int i = 0; i < kLinks; ++i) {
        const std::string link = "http://h.example/p/" + std::to_string(i) + ".html";
        document += "<a href=\"" + link + "\">" + std::to_string(i) + "</a>\n";
        expected.push_back(link);
    }
    const std::string path = window.program.file("big.htm");
    test::writeFile(path, document);
    form.ListView1->append(path);

    int turns = 0;
    int cleared = -1;
    std::vector<int> counts;
    EveryTurn during([&] {
        if (!form.extracting()) return;
        ++turns;
        counts.push_back(form.ListView2->count());
        if (cleared < 0 && form.ListView2->count() > kLinks / 3) {
            cleared = form.ListView2->count();
            form.ListView2->clear();
        }
    });
    form.PushButton7->click();

    ASSERT_GT(cleared, 0) << "no turn of the event loop during the run";
    EXPECT_LT(cleared, kLinks);
    const std::vector<std::string> rest(expected.begin() + cleared, expected.end());
    EXPECT_EQ(rowsOf(*form.ListView2), rest);
    EXPECT_GT(turns, 2);
}

TEST(ExtractionRun, ClosingTheWindowDuringARunEndsTheProcess) {
    test::LoopbackServer server;
    TestWindow window;
    Form1& form = window.form();
    form.Form_Load();
    form.show();
    form.ListView1->append(server.url("/delay?ms=200&name=a.xhtml"));
    bool closed = false;
    EveryTurn during([&] {
        if (form.extracting() && !closed) {
            closed = true;
            form.close();
        }
    });
    form.PushButton7->click();
    EXPECT_TRUE(closed);
    EXPECT_EQ(window.ended, 1);
}

// The end the window's close brings: temporary files gone, status 0, even
// with other threads still at work.
TEST(ExtractionRunDeathTest, EndingTheProcessRemovesTheTemporaryFiles) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The child runs this test again from the start; it finds the folder
    // the parent made in the environment.
    std::optional<test::TempDir> folder;
    std::optional<test::ScopedVariable> handedOver;
    if (std::getenv("VLMK_END_TEST_TEMP") == nullptr) {
        folder.emplace();
        handedOver.emplace("VLMK_END_TEST_TEMP", folder->path());
    }
    const std::string temp = std::getenv("VLMK_END_TEST_TEMP");
    test::ScopedVariable tempFolder("TEMP", temp);
    EXPECT_EXIT(
        {
            CreateTempFile(1);
            CreateTempFile(1);
            std::thread([] { std::this_thread::sleep_for(std::chrono::hours(1)); }).detach();
            endProcessNow();
        },
        ::testing::ExitedWithCode(0), "");
    EXPECT_TRUE(test::listFolder(temp).empty());
}

}  // namespace
}  // namespace vlmk
