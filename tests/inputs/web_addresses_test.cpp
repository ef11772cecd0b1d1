// "Add URL", "Load URL List From Text File" and LoadListFromFile.
#include "inputs/web_addresses.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "inputs_fixture.h"
#include "support/fault_support.h"
#include "support/test_support.h"

namespace vlmk {
namespace {

using Paths = std::vector<std::string>;

// Five clicks take the five scripted answers in order. Surrounding blanks are kept and the
// repeated text is added a second time. The empty answer and the absent one add no row, so exactly
// three rows remain and no failure is reported.
TEST(AddUrl, TextIsAddedExactlyAsTyped) {
    test::InputsFixture f;
    f.dialogs.inputs = {"  http://127.0.0.1:8/ x ", "bare-host", "bare-host", "", std::nullopt};
    for (int i = 0; i < 5; ++i) PushButton5_Click(f.host());
    EXPECT_EQ(f.list.rows, (Paths{"  http://127.0.0.1:8/ x ", "bare-host", "bare-host"}));
    ASSERT_EQ(f.dialogs.boxes.size(), 5u);
    EXPECT_EQ(f.dialogs.boxes[0].text, "Enter website address to add: ");
    EXPECT_EQ(f.dialogs.boxes[0].caption, "Vellumark");
    EXPECT_TRUE(f.reporter.reports.empty());
}

class LoadList : public ::testing::Test {
protected:
    // Each call writes a fresh file named by a running counter (list1.txt, list2.txt, and so on),
    // so cases within one test never reuse or overwrite an earlier file.
    std::string listFile(std::string_view bytes) {
        const std::string path = dir_.file("list" + std::to_string(++files_) + ".txt");
        test::writeFile(path, bytes);
        return path;
    }
    // Loads `path` through the button, as if typed into its dialog.
    void load(const std::string& path) {
        // A single answer holding one path, which the button takes as the one chosen file.
        f.dialogs.openAnswers = {{path}};
        PushButton13_Click(f.host());
    }

    test::TempDir dir_;
    test::InputsFixture f;
    int files_ = 0;
};

// With no answer queued, the request is still made exactly once, but nothing is added to the list
// and no box is shown.
TEST_F(LoadList, DialogSettings) {
    PushButton13_Click(f.host());
    ASSERT_EQ(f.dialogs.fileRequests.size(), 1u);
    const FileDialogRequest& request = f.dialogs.fileRequests[0];
    EXPECT_EQ(request.title, "Add File(s) - Use Ctrl & Shift to select multiple files");
    EXPECT_EQ(request.filter, "Text Files (*.txt)|*.txt|All Files (*.*)|*.*");
    EXPECT_EQ(request.fileName, "");
    EXPECT_FALSE(request.fileMustExist) << "a typed name of a missing file must come back";
    EXPECT_FALSE(f.dialogs.multiSelects[0]);
    EXPECT_TRUE(f.list.rows.empty());
    EXPECT_TRUE(f.dialogs.boxes.empty());
}

TEST_F(LoadList, LinesBecomeEntries) {
    // In this table a final CR LF ends the last line without adding an empty entry, while a final
    // lone LF yields an empty last entry. A byte-order mark is dropped only at the very start of
    // the file.
    const struct {
        const char* name;
        std::string bytes;
        Paths entries;
    } cases[] = {
        {"CR LF", "a\r\nb\r\nc\r\n", {"a", "b", "c"}},
        {"LF with a final LF", "a\nb\n", {"a", "b", ""}},
        {"lone CR", "a\rb\rc", {"a", "b", "c"}},
        {"blank middle line", "a\r\n\r\nc", {"a", "", "c"}},
        {"blanks and tabs kept", " a\t\r\n", {" a\t"}},
        {"empty file", "", {}},
        {"only CR LF", "\r\n", {""}},
        {"LF inside a CR line", "a\nb\rc", {"a", "b", "c"}},
        {"local paths too", "/x/a.htm\r\n", {"/x/a.htm"}},
        {"byte-order mark at the start", "\xEF\xBB\xBFhttp://a\r\nb", {"http://a", "b"}},
        {"only a byte-order mark", "\xEF\xBB\xBF", {}},
        {"a mark later is kept",
         "a\r\n\xEF\xBB\xBF"
         "b",
         {"a",
          "\xEF\xBB\xBF"
          "b"}},
    };
    // Each case starts from the single row "before", which shows that loaded lines are appended
    // after existing rows rather than replacing them.
    for (const auto& c : cases) {
        f.list.rows = {"before"};
        load(listFile(c.bytes));
        Paths expected{"before"};
        expected.insert(expected.end(), c.entries.begin(), c.entries.end());
        EXPECT_EQ(f.list.rows, expected) << c.name;
    }
    // Across all twelve loads, neither a box nor a report appears.
    EXPECT_TRUE(f.dialogs.boxes.empty());
    EXPECT_TRUE(f.reporter.reports.empty());
    EXPECT_FALSE(f.slot.taken()) << "every load gave the slot back";
}

// File names are bytes: a line naming a file whose name is not UTF-8 names
// it, byte for byte.
TEST_F(LoadList, ALineNamesAFileByItsBytes) {
    const std::string named = dir_.file("caf\xE9-\x80.htm");
    test::writeFile(named, "<a href='x'>");
    load(listFile(named + "\r\nhttp://127.0.0.1:1/caf\xE9\r\n"));
    EXPECT_EQ(f.list.rows, (Paths{named, "http://127.0.0.1:1/caf\xE9"}));
    struct stat info;
    // stat on the stored row proves it still names the real file, so its bytes were kept unchanged
    // rather than re-encoded.
    EXPECT_EQ(stat(f.list.rows[0].c_str(), &info), 0);
}

TEST_F(LoadList, EntriesHaveNoLengthCap) {
    // 3 << 20 is 3145728 bytes on one line with no break, and that row must come back at its full
    // size.
    const std::string longEntry(3 << 20, 'u');
    load(listFile(longEntry + "\r\nnext"));
    ASSERT_EQ(f.list.rows.size(), 2u);
    EXPECT_EQ(f.list.rows[0].size(), longEntry.size());
}

TEST_F(LoadList, MissingFileSaysSoAndAddsNothing) {
    // A missing file is answered with a plain OK box rather than a report, and the list stays
    // empty.
    load(dir_.file("missing.txt"));
    EXPECT_TRUE(f.list.rows.empty());
    ASSERT_EQ(f.dialogs.boxes.size(), 1u);
    EXPECT_EQ(f.dialogs.boxes[0].text, "File not found");
    EXPECT_EQ(f.dialogs.boxes[0].caption, "Vellumark");
    EXPECT_EQ(f.dialogs.boxes[0].buttons, MessageButtons::Ok);
    EXPECT_EQ(f.dialogs.boxes[0].icon, MessageIcon::None);
    EXPECT_TRUE(f.reporter.reports.empty());
}

TEST_F(LoadList, WhatIsNotARegularFileIsRefusedWithoutBlocking) {
    const std::string fifo = dir_.file("fifo");
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    // A FIFO, a folder and a device each get the same report at step 118. The FIFO would hang the
    // test if the load waited for a writer.
    for (const std::string& path : {fifo, dir_.path(), std::string("/dev/null")}) {
        f.reporter.reports.clear();
        load(path);
        EXPECT_EQ(f.reporter.reports,
                  Paths{composeReport("Not a regular file",
                                      "in Vellumark2021/08/31.Form1.PushButton13_Click ", 118)})
            << path;
    }
    EXPECT_TRUE(f.list.rows.empty());
    // Refused loads still give the text-file slot back.
    EXPECT_FALSE(f.slot.taken());
}

TEST_F(LoadList, TakenSlotFailsTheOpenAndStaysWithItsHolder) {
    const std::string path = listFile("a\r\n");
    {
        // The lease is held for this block, so the load meets a taken slot and reports "File
        // already open". It must leave the lease with its holder.
        const TextFileSlot::Lease held = f.slot.take();
        load(path);
        EXPECT_EQ(f.reporter.reports,
                  Paths{composeReport("File already open",
                                      "in Vellumark2021/08/31.Form1.PushButton13_Click ", 118)});
        EXPECT_TRUE(f.list.rows.empty());
        EXPECT_TRUE(f.slot.taken()) << "the failed load must not release another's slot";
    }
    // Once the lease goes out of scope, the same file loads normally.
    load(path);
    EXPECT_EQ(f.list.rows, Paths{"a"});
}

TEST_F(LoadList, UnreadableFileIsReportedAtStep118) {
    // Permission bits do not stop a privileged process, so the check is skipped there.
    if (!test::RunsUnprivilegedHere()) return;
    const std::string path = listFile("a\r\n");
    chmod(path.c_str(), 0);
    load(path);
    ASSERT_EQ(f.reporter.reports.size(), 1u);
    // Only the place and step of the report are checked, not the failure text.
    EXPECT_NE(f.reporter.reports[0].find("PushButton13_Click at line 118"), std::string::npos);
}

TEST_F(LoadList, SeveralChosenFilesAskForOne) {
    // A folder followed by two names is refused with a prompt to pick one, and nothing is loaded.
    f.dialogs.openAnswers = {{dir_.path(), "a.txt", "b.txt"}};
    PushButton13_Click(f.host());
    ASSERT_EQ(f.dialogs.boxes.size(), 1u);
    EXPECT_EQ(f.dialogs.boxes[0].text, "Please select just one file.");
    EXPECT_EQ(f.dialogs.boxes[0].caption, "Vellumark");
    EXPECT_TRUE(f.list.rows.empty());
}

}  // namespace
}  // namespace vlmk
