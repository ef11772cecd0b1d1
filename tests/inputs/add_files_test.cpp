// "Add HTML File(s)" and "Add All HTML Files In Folder".
#include "inputs/add_files.h"

#include <gtest/gtest.h>

#include <cerrno>

#include "inputs_fixture.h"
#include "support/test_support.h"

namespace vlmk {
namespace {

using Paths = std::vector<std::string>;

// With no open answer scripted, the dialog returns nothing. The prefilled row stays and no message
// box appears. The request must carry the title, the HTML filter, an empty starting name and
// folder, and multi-select turned on.
TEST(AddFiles, DialogSettingsAndCancel) {
    test::InputsFixture f;
    f.list.rows = {"kept"};
    PushButton4_Click(f.host());
    ASSERT_EQ(f.dialogs.fileRequests.size(), 1u);
    const FileDialogRequest& request = f.dialogs.fileRequests.front();
    EXPECT_EQ(request.title, "Add File(s) - Use Ctrl & Shift to select multiple files");
    EXPECT_EQ(request.filter, "HTML File (*.htm*)|*.htm*");
    EXPECT_EQ(request.fileName, "");
    EXPECT_EQ(request.folder, "");
    EXPECT_TRUE(f.dialogs.multiSelects.front());
    EXPECT_EQ(f.list.rows, Paths{"kept"});
    EXPECT_TRUE(f.dialogs.boxes.empty());
}

// A one-element answer is a full path kept exactly as returned, doubled slash included. A longer
// answer is a folder followed by names relative to it. Each name is joined to the folder with a
// single slash, so the root "/" gives "/x.htm", and doubled slashes inside the folder are cleaned.
TEST(AddFiles, SelectionsBecomeEntries) {
    const struct {
        const char* name;
        Paths chosen;
        Paths added;
    } cases[] = {
        {"one file exactly as returned", {"/a//b.htm"}, {"/a//b.htm"}},
        {"several in the dialog's order",
         {"/docs", "c.htm", "a.HTML", "b.txt"},
         {"/docs/c.htm", "/docs/a.HTML", "/docs/b.txt"}},
        {"in the root folder", {"/", "x.htm", "y.htm"}, {"/x.htm", "/y.htm"}},
        {"doubled slashes cleaned", {"/d//e", "f.htm", "g.htm"}, {"/d/e/f.htm", "/d/e/g.htm"}},
        {"names are bytes",
         {"/d", "caf\xC3\xA9.htm", "raw\xFF.htm"},
         {"/d/caf\xC3\xA9.htm", "/d/raw\xFF.htm"}},
        {"files of several folders keep their own",
         {"/x", "d/a.htm", "other/o.htm", "b.htm"},
         {"/x/d/a.htm", "/x/other/o.htm", "/x/b.htm"}},
        {"folders that share only the root", {"/", "a/x.htm", "b/y.htm"}, {"/a/x.htm", "/b/y.htm"}},
    };
    for (const auto& c : cases) {
        test::InputsFixture f;
        f.list.rows = {"/d/c.htm"};  // duplicates are allowed
        f.dialogs.openAnswers = {c.chosen};
        PushButton4_Click(f.host());
        // The prefilled row stays first and the new entries follow in the dialog's order.
        Paths expected{"/d/c.htm"};
        expected.insert(expected.end(), c.added.begin(), c.added.end());
        EXPECT_EQ(f.list.rows, expected) << c.name;
        // No case, not even the raw non-UTF-8 bytes, produces a failure report.
        EXPECT_TRUE(f.reporter.reports.empty()) << c.name;
    }
}

TEST(AddFiles, TooManyFilesAddsNothingThenASmallerSelectionWorks) {
    test::InputsFixture f;
    // Folder (6) + 2999 names of 10 + 2999 NULs: 32,995 characters.
    Paths many{"/docs/"};
    for (int i = 0; i < 2999; ++i) many.push_back(std::to_string(10000 + i) + "f.htm");
    // Exactly 30,000: a folder of 27,000 characters, 2 names of 1,499 and
    // two NULs; one more character (of two bytes) is too many.
    Paths limit{"/" + std::string(26999, 'x')};
    limit.push_back(std::string(1495, 'n') + ".htm");
    limit.push_back(std::string(1495, 'm') + ".htm");
    Paths overLimit = limit;
    overLimit[0] += "\xC3\xA9";
    // Each click consumes the next answer in turn: too many files, one character over the limit,
    // exactly at the limit, then a small selection.
    f.dialogs.openAnswers = {many, overLimit, limit, {"/docs", "a.htm", "b.htm"}};

    PushButton4_Click(f.host());
    EXPECT_TRUE(f.list.rows.empty());
    // An oversized selection adds no entry at all, rather than a partial list, and shows exactly
    // one OK-only box with no icon, captioned with the host's title.
    ASSERT_EQ(f.dialogs.boxes.size(), 1u);
    EXPECT_EQ(f.dialogs.boxes[0].text,
              "You've selected too many files to add.\r\rPlease try adding via the \"Add All\" "
              "button.");
    EXPECT_EQ(f.dialogs.boxes[0].caption, "Vellumark");
    EXPECT_EQ(f.dialogs.boxes[0].buttons, MessageButtons::Ok);
    EXPECT_EQ(f.dialogs.boxes[0].icon, MessageIcon::None);

    // The second answer exceeds the limit by a single character, so it is refused as well and a
    // second box appears.
    PushButton4_Click(f.host());
    EXPECT_TRUE(f.list.rows.empty());
    EXPECT_EQ(f.dialogs.boxes.size(), 2u);

    // At exactly the limit both long names are added; the small selection then appends two more
    // without any further box.
    PushButton4_Click(f.host());
    EXPECT_EQ(f.list.rows.size(), 2u);
    PushButton4_Click(f.host());
    EXPECT_EQ(f.list.rows.size(), 4u);
    // The rows are the two long names, then "/docs/a.htm", then this one.
    EXPECT_EQ(f.list.rows[3], "/docs/b.htm");
    EXPECT_EQ(f.dialogs.boxes.size(), 2u);
    EXPECT_TRUE(f.reporter.reports.empty());
}

// A list whose appends fail for one text.
class RefusingList : public test::VectorRowList {
public:
    // Throws only for the text equal to `refused`; every other text goes through to the base list.
    void append(std::string_view text) override {
        if (text == refused) throw Failure("Out of memory");
        VectorRowList::append(text);
    }
    std::string refused;
};

// The host is assembled by hand because `hostOver` only swaps the file system, while this test
// also needs its own list.
TEST(AddFiles, FailedAppendIsReportedAndTheNextNameStillComes) {
    test::InputsFixture f;
    RefusingList list;
    list.refused = "/d/b.htm";
    InputsHost host{.list = list,
                    .dialogs = f.dialogs,
                    .reporter = f.reporter,
                    .settings = f.settings,
                    .pointer = f.pointer,
                    .events = f.events,
                    .files = f.disk,
                    .textFile = f.slot,
                    .appTitle = f.title};
    f.dialogs.openAnswers = {{"/d", "a.htm", "b.htm", "c.htm"}};
    PushButton4_Click(host);
    // The failure on b.htm drops only that entry; c.htm is still appended after the report, so one
    // bad append does not end the loop.
    EXPECT_EQ(list.rows, (Paths{"/d/a.htm", "/d/c.htm"}));
    // Exactly one report is expected: the thrown message, then the command's location, then a
    // request for a screenshot.
    EXPECT_EQ(
        f.reporter.reports,
        Paths{"Out of memory\r\nin Vellumark2021/08/31.Form1.PushButton4_Click at line 132\r\r"
              "Please email screenshot of this message to support@vellumark.example"});
}

class AddFolder : public ::testing::Test {
protected:
    void SetUp() override {
        // Each test gets a fresh temporary folder with HTML files of both extensions, a text file,
        // an HTML file in a subfolder and a tilde-prefixed HTML file.
        for (const char* name : {"b.htm", "A.html", "note.txt", "sub/c.htm", "~lock.htm"}) {
            test::writeFileAt(dir_.file(name), "x");
        }
    }
    test::TempDir dir_;
    test::InputsFixture f;
};

// With no folder answer scripted, the dialog cancels. The remembered LastFolder is offered as the
// starting folder and left unchanged, and the pointer mode is never set.
TEST_F(AddFolder, CancelKeepsTheRememberedFolderAndAddsNothing) {
    f.settings.values["LastFolder"] = "/remembered";
    PushButton8_Click(f.host());
    ASSERT_EQ(f.dialogs.fileRequests.size(), 1u);
    EXPECT_EQ(f.dialogs.fileRequests[0].title, "Please select folder:");
    EXPECT_EQ(f.dialogs.fileRequests[0].folder, "/remembered");
    EXPECT_EQ(f.settings.values["LastFolder"], "/remembered");
    EXPECT_TRUE(f.list.rows.empty());
    EXPECT_TRUE(f.pointer.history.empty());
}

// The text file and the tilde-prefixed name are skipped. The top folder's files come before the
// subfolder's, and A.html comes before b.htm.
TEST_F(AddFolder, ChosenFolderIsRememberedAndItsTreeAddedWhileBusy) {
    f.dialogs.folderAnswers = {dir_.path(), std::nullopt};
    PushButton8_Click(f.host());
    EXPECT_EQ(f.list.rows,
              (Paths{dir_.file("A.html"), dir_.file("b.htm"), dir_.file("sub/c.htm")}));
    EXPECT_EQ(f.settings.values["LastFolder"], dir_.path());
    // The pointer mode goes to 11 for the scan and back to 0 afterwards, and the event loop is
    // yielded to at least once while it runs.
    EXPECT_EQ(f.pointer.history, (std::vector<int>{11, 0}));
    EXPECT_GT(f.events.yields, 0);

    // The next run starts there; cancelling it keeps it.
    PushButton8_Click(f.host());
    // The `nullopt` answer is a cancel, and the dialog now opens at the folder just stored.
    EXPECT_EQ(f.dialogs.fileRequests[1].folder, dir_.path());
    EXPECT_EQ(f.settings.values["LastFolder"], dir_.path());
    EXPECT_EQ(f.list.rows.size(), 3u);
    EXPECT_TRUE(f.reporter.reports.empty());
}

// A failing settings write produces one report carrying the command's own step value. The scan
// still adds all three files, and the pointer still ends at 0.
TEST_F(AddFolder, FolderIsStoredBeforeTheScanAndAFailedStoreIsReported) {
    f.settings.failWrites = true;
    f.dialogs.folderAnswers = {dir_.path()};
    PushButton8_Click(f.host());
    EXPECT_EQ(f.reporter.reports,
              Paths{composeReport("Permission denied",
                                  "in Vellumark2021/08/31.Form1.PushButton8_Click ", 334)});
    EXPECT_EQ(f.list.rows.size(), 3u) << "the scan goes on";
    EXPECT_EQ(f.pointer.current, 0);
}

// Files of one folder cannot be listed (an I/O error, say).
class FilesFail : public test::FakeFileSystem {
public:
    std::vector<FileEntry> files(const std::string& folder,
                                 const std::string& pattern) const override {
        // Only the listing of "/t/bad" throws; every other folder falls through to the fake's
        // normal listing.
        if (folder == "/t/bad") throw FileSystemFailure(EIO, "Input/output error");
        return FakeFileSystem::files(folder, pattern);
    }
};

TEST(AddFolderListing, FailureIsReportedAndTheOtherFoldersStillCome) {
    test::InputsFixture f;
    FilesFail files;
    for (const char* file :
         {"/t/a.htm", "/t/bad/x.htm", "/t/good/y.htm", "/t/good/~y.htm", "/t/good/z.htm"}) {
        files.addFile(file);
    }
    files.addFile("/t/good/hidden.htm", 34);  // hidden, not read-only: left out
    files.addFile("/t/good/ro.htm", 35);      // hidden and read-only: added
    InputsHost host = f.hostOver(files);
    f.dialogs.folderAnswers = {"/t"};
    PushButton8_Click(host);
    // The failing folder's file is missing, but the top file and the good folder's files still
    // come, with ro.htm sorted before y.htm and z.htm and ~y.htm left out.
    EXPECT_EQ(f.list.rows, (Paths{"/t/a.htm", "/t/good/ro.htm", "/t/good/y.htm", "/t/good/z.htm"}));
    EXPECT_EQ(f.reporter.reports,
              Paths{composeReport("Input/output error",
                                  "in Vellumark2021/08/31.Form1.PushButton8_Click ", 120)});
    // The pointer mode is restored to 0 even though a listing failed.
    EXPECT_EQ(f.pointer.current, 0);
}

}  // namespace
}  // namespace vlmk
