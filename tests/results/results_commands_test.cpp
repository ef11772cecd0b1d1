/*
 * Drives the results list's removal and clear commands through a ResultsBench, then checks the
 * rows and the selection that remain. Each case builds its own bench, so no state passes from one
 * case to the next. The selection is a 1-based row number, and 0 means no row is selected. A busy
 * pointer blocks removals but not clearing. Every check also expects that no report and no message
 * box came out.
 */
#include "results/results_commands.h"

#include <gtest/gtest.h>

#include "results/results_fixture.h"

namespace vlmk {
namespace {

using test::ResultsBench;
using Rows = std::vector<std::string>;

TEST(ResultsEditing, SingleRemovals) {
    // Each input maps to one command call in the switch below. Only Delete, with any of its
    // modifier values, and a double-click remove a row.
    enum class Input { DoubleClick, Delete, ShiftDelete, CtrlDelete, AltDelete, Backspace, Other };
    struct Case {
        const char* name;
        Rows rows;
        int selected;
        bool busy;
        Input input;
        Rows remaining;
        int selectedAfter;
    };
    const Rows five{"1", "2", "3", "4", "5"};
    const Case cases[] = {
        {"Delete, third of five", five, 3, false, Input::Delete, {"1", "2", "4", "5"}, 3},
        {"double-click, third of five",
         five,
         3,
         false,
         Input::DoubleClick,
         {"1", "2", "4", "5"},
         3},
        {"Shift+Delete", five, 1, false, Input::ShiftDelete, {"2", "3", "4", "5"}, 1},
        {"Ctrl+Delete", five, 5, false, Input::CtrlDelete, {"1", "2", "3", "4"}, 4},
        {"Alt+Delete", five, 2, false, Input::AltDelete, {"1", "3", "4", "5"}, 2},
        {"the last row: the new last row is selected",
         five,
         5,
         false,
         Input::Delete,
         {"1", "2", "3", "4"},
         4},
        {"the only row", {"x"}, 1, false, Input::DoubleClick, {}, 0},
        {"Backspace does nothing", five, 3, false, Input::Backspace, five, 3},
        {"another key does nothing", five, 3, false, Input::Other, five, 3},
        {"no selection", five, 0, false, Input::Delete, five, 0},
        {"no selection, double-click", five, 0, false, Input::DoubleClick, five, 0},
        {"empty list", {}, 0, false, Input::DoubleClick, {}, 0},
        {"busy: double-click", five, 3, true, Input::DoubleClick, five, 3},
        {"busy: Delete", five, 3, true, Input::Delete, five, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ResultsBench bench(c.rows);
        bench.list.selected = c.selected;
        // The busy pointer is what marks a command as running, and both busy cases expect the list
        // and the selection untouched.
        if (c.busy) bench.pointer.current = PointerMode::kBusy;
        switch (c.input) {
            case Input::DoubleClick:
                bench.commands->ListView2_DblClick();
                break;
            case Input::Delete:
                // The second argument is the modifier value: the Shift, Ctrl and Alt cases pass 1,
                // 2 and 4, and each removes exactly as plain Delete does.
                bench.commands->ListView2_KeyDown(46, 0);
                break;
            case Input::ShiftDelete:
                bench.commands->ListView2_KeyDown(46, 1);
                break;
            case Input::CtrlDelete:
                bench.commands->ListView2_KeyDown(46, 2);
                break;
            case Input::AltDelete:
                bench.commands->ListView2_KeyDown(46, 4);
                break;
            case Input::Backspace:
                bench.commands->ListView2_KeyDown(8, 0);
                break;
            case Input::Other:
                bench.commands->ListView2_KeyDown(65, 0);
                break;
        }
        // Worked case: with five rows and row 5 selected, removing it leaves four rows and moves
        // the selection to 4, the new last row; removing the only row leaves the selection at 0.
        EXPECT_EQ(bench.list.rows, c.remaining);
        EXPECT_EQ(bench.list.selected, c.selectedAfter);
        EXPECT_TRUE(bench.reporter.reports.empty());
        EXPECT_TRUE(bench.dialogs.boxes.empty());
    }
}

TEST(ResultsEditing, RepeatedDeletesRemoveOneRowAfterAnother) {
    ResultsBench bench({"1", "2", "3", "4"});
    bench.list.selected = 2;
    // Trace from selection 2 of four rows: removing "2" keeps selection 2, which is now "3";
    // removing that leaves {"1","4"}; removing "4" makes "1" the last row and the selection falls
    // to 1; after "1" goes, the fifth press finds an empty list and changes nothing.
    const Rows after[] = {{"1", "3", "4"}, {"1", "4"}, {"1"}, {}, {}};
    for (const Rows& rows : after) {
        bench.commands->ListView2_KeyDown(kDeleteKey, 0);
        EXPECT_EQ(bench.list.rows, rows);
    }
}

TEST(ResultsEditing, ClearResults) {
    // The loop runs once idle and once busy, each with a fresh bench, to show that clearing
    // ignores the busy pointer.
    for (bool busy : {false, true}) {
        ResultsBench bench({"a", "b"});
        if (busy) bench.pointer.current = PointerMode::kBusy;
        bench.commands->PushButton9_Click();
        EXPECT_TRUE(bench.list.rows.empty()) << "cleared while busy too";
        // A second click on the already empty list must still produce no report and no box.
        bench.commands->PushButton9_Click();
        EXPECT_TRUE(bench.reporter.reports.empty());
        EXPECT_TRUE(bench.dialogs.boxes.empty());
    }
}

}  // namespace
}  // namespace vlmk
