/*
 * Tests the copy command, PushButton2_Click, on a ResultsBench that supplies a fake list,
 * clipboard, dialogs, error reporter, mouse pointer and event loop. The rows go to the clipboard
 * joined by CRLF and the user is told so with an OK box. A busy clipboard is retried, and rows
 * removed while the copy yields to the event loop end in one error report.
 */
#include "results/copy_list.h"

#include <gtest/gtest.h>

#include "results/results_fixture.h"

namespace vlmk {
namespace {

using test::ResultsBench;

// Placed on the clipboard before each copy, so a case can tell whether the clipboard was touched.
const std::string kPrevious = "what was there before";

TEST(CopyResults, TheListGoesToTheClipboardAndIsAnnounced) {
    struct Case {
        const char* name;
        std::vector<std::string> rows;
        std::string clipboard;
    };
    const Case cases[] = {
        {"three rows", {"a/", "b/", "c/"}, "a/\r\nb/\r\nc/\r\n"},
        {"trailing spaces go", {"a/  ", " b/"}, "a/\r\n b/\r\n"},
        {"empty list: the clipboard is untouched", {}, kPrevious},
        {"non-ASCII and invalid bytes as held", {"\xD0\x96", "\xFF"}, "\xD0\x96\r\n\xFF\r\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ResultsBench bench(c.rows);
        bench.clipboard.setText(kPrevious);
        bench.commands->PushButton2_Click();
        EXPECT_EQ(bench.clipboard.text(), c.clipboard);
        ASSERT_EQ(bench.dialogs.boxes.size(), 1u);
        const auto& box = bench.dialogs.boxes[0];
        EXPECT_EQ(box.text,
                  "Results have been copied to the clipboard.\r\rClick a text area where you "
                  "normally type and press Ctrl+V to paste the clipboard.");
        EXPECT_EQ(box.caption, "Vellumark Title");
        EXPECT_EQ(box.buttons, MessageButtons::Ok);
        EXPECT_EQ(box.icon, MessageIcon::None);
        // A successful copy reports nothing and leaves the rows as they were.
        EXPECT_TRUE(bench.reporter.reports.empty());
        EXPECT_TRUE(bench.pointer.history.empty()) << "no hourglass";
        EXPECT_EQ(bench.list.rows, c.rows);
    }
}

// A clipboard that another program holds: each operation is tried up to 1000
// times; the message is shown only when the text arrived.
TEST(CopyResults, ABusyClipboardIsRetried) {
    struct Case {
        const char* name;
        int clearFailures;
        int setFailures;
        int clears;
        int sets;
        bool arrived;
    };
    const Case cases[] = {
        {"free at once", 0, 0, 1, 1, true},
        {"busy three times, then free", 3, 3, 4, 4, true},
        {"never emptied, text still placed", -1, 0, 1000, 1, true},
        {"never free", -1, -1, 1000, 1000, false},
        {"free on the last attempt", 999, 999, 1000, 1000, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ResultsBench bench({"a/"});
        bench.clipboard.setText(kPrevious);
        // Resets the count so the setText above is not counted as an attempt by the copy.
        bench.clipboard.sets = 0;
        // -1 makes every attempt fail; n makes the first n fail, so 3 gives 4 calls and 999 gives
        // exactly 1000.
        bench.clipboard.clearFailures = c.clearFailures;
        bench.clipboard.setFailures = c.setFailures;
        bench.commands->PushButton2_Click();
        EXPECT_EQ(bench.clipboard.clears, c.clears);
        EXPECT_EQ(bench.clipboard.sets, c.sets);
        EXPECT_EQ(bench.clipboard.text() == "a/\r\n", c.arrived);
        EXPECT_EQ(bench.dialogs.boxes.size(), c.arrived ? 1u : 0u);
        EXPECT_TRUE(bench.reporter.reports.empty()) << "a busy clipboard is never reported";
    }
}

// Rows cleared while the copy gives the event loop a turn cannot be read:
// one report for step 106, the clipboard untouched, no message.
TEST(CopyResults, RowsClearedMeanwhileFailStep106) {
    ResultsBench bench({"a", "b", "c"}, test::everyTurn());
    bench.clipboard.setText(kPrevious);
    bench.events.onYield = [&](int turn) {
        // On the second turn the rows are cleared, so the later read of a row is out of bounds.
        if (turn == 2) bench.commands->PushButton9_Click();
    };
    bench.commands->PushButton2_Click();
    EXPECT_EQ(bench.reporter.reports,
              std::vector<std::string>{
                  "Index out of bounds\r\n"
                  "in Vellumark2021/08/31.Form1.PushButton2_Click at line 106\r\r"
                  "Please email screenshot of this message to support@vellumark.example"});
    EXPECT_EQ(bench.clipboard.text(), kPrevious);
    EXPECT_TRUE(bench.dialogs.boxes.empty());
}

TEST(CopyResults, RemovalsAreNotBlockedDuringTheCopy) {
    ResultsBench bench({"a", "b", "c"}, test::everyTurn());
    // Selecting the third row lets the double-click on the first turn remove it; the copy goes on
    // and fails when it reaches that row.
    bench.list.selected = 3;
    bench.events.onYield = [&](int turn) {
        if (turn == 1) bench.commands->ListView2_DblClick();
    };
    bench.commands->PushButton2_Click();
    EXPECT_EQ(bench.list.rows, (std::vector<std::string>{"a", "b"}));
    EXPECT_EQ(bench.reporter.reports.size(), 1u) << "the third row is gone";
}

}  // namespace
}  // namespace vlmk
