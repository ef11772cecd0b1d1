// Editing the input list: Clear List, double-click removal, and reordering
// by drag.
#include "inputs/list_editing.h"

#include <gtest/gtest.h>

#include "support/host_fakes.h"

namespace vlmk {
namespace {

using Rows = std::vector<std::string>;

struct Editor {
    test::VectorRowList list;
    test::FakePointerMode pointer;
    test::RecordingReporter reporter;
    test::FakePointerPosition screen;
    test::RecordingListPointer listPointer;
    InputListEditor editor{list, pointer, reporter, screen, listPointer};

    // Rows are 10 pixels high, the first one shown at the top.
    static int yOf(int position) { return (position - 1) * 10 + 5; }

    // A press on the row at `position` (the view selects it), as the host
    // reports it.
    void press(int position) {
        editor.ListView1_MouseDown();
        if (position != 0) {
            list.select(position);
            editor.ListView1_ItemClick();
        }
    }
    void moveTo(int position) { editor.ListView1_MouseMove(3, yOf(position)); }
};

TEST(ReorderByDrag, TheExamplesOfTheList) {
    const struct {
        const char* name;
        Rows rows;
        int pressed;
        std::vector<int> moves;
        Rows after;
        int selected;
    } cases[] = {
        {"slowly down over every entry",
         {"A", "B", "C", "D"},
         1,
         {1, 2, 2, 3, 4},
         {"B", "C", "D", "A"},
         4},
        {"a jump straight to the last", {"A", "B", "C", "D"}, 1, {4}, {"D", "B", "C", "A"}, 4},
        {"slowly up", {"A", "B", "C", "D"}, 4, {3, 2, 1}, {"D", "A", "B", "C"}, 1},
        {"equal texts are never exchanged", {"A", "B", "A"}, 1, {3}, {"A", "B", "A"}, 1},
        {"over no entry", {"A", "B"}, 1, {9}, {"A", "B"}, 1},
        {"down then a jump up", {"A", "B", "C"}, 2, {3, 1}, {"B", "C", "A"}, 1},
    };
    for (const auto& c : cases) {
        Editor e;
        e.list.rows = c.rows;
        e.press(c.pressed);
        for (const int position : c.moves) e.moveTo(position);
        e.editor.ListView1_MouseUp();
        EXPECT_EQ(e.list.rows, c.after) << c.name;
        EXPECT_EQ(e.list.selected, c.selected) << c.name;
    }
}

TEST(ReorderByDrag, NothingWithoutAHeldButtonOrAfterTheRelease) {
    Editor e;
    e.list.rows = {"A", "B", "C"};
    e.moveTo(2);
    e.press(1);
    e.editor.ListView1_MouseUp();
    e.moveTo(3);
    EXPECT_EQ(e.list.rows, (Rows{"A", "B", "C"}));
    EXPECT_FALSE(e.editor.buttonDown());
    // The drag pointer at the entry click; the list's own pointer unset at
    // the release.
    EXPECT_EQ(e.listPointer.calls, (std::vector<std::string>{"drag", "no drag-out", "unset"}));
}

TEST(ReorderByDrag, PressOverNoEntryDragsTheEntryOfTheLastClick) {
    Editor e;
    e.list.rows = {"A", "B", "C"};
    e.press(1);
    e.editor.ListView1_MouseUp();
    e.press(0);  // below the last row: no entry click
    e.moveTo(3);
    EXPECT_EQ(e.list.rows, (Rows{"C", "B", "A"}));
}

TEST(ReorderByDrag, ScrollsOneEntryOnlyNearTheScreenEdgesAndOnlyOnAnExchange) {
    const struct {
        int screenY;
        int hover;
        std::vector<int> scrolled;
    } cases[] = {
        {304, 3, {2}}, {305, 3, {}},  {364, 3, {}},
        {365, 3, {4}}, {900, 3, {4}}, {0, 1, {}},  // no entry above the first
        {400, 5, {}},                              // none below the last
    };
    for (const auto& c : cases) {
        Editor e;
        e.list.rows = {"1", "2", "3", "4", "5"};
        e.screen.y = c.screenY;
        e.press(c.hover == 3 ? 1 : 2);
        e.moveTo(c.hover);
        EXPECT_EQ(e.list.scrolledTo, c.scrolled) << c.screenY << " " << c.hover;
        // A move over the same entry exchanges nothing, so nothing scrolls.
        e.list.scrolledTo.clear();
        e.moveTo(c.hover);
        EXPECT_TRUE(e.list.scrolledTo.empty());
    }
}

TEST(ReorderByDrag, DragItemFollowsItsEntryAcrossRemovals) {
    Editor e;
    e.list.rows = {"A", "B", "C", "D"};
    e.press(3);  // C
    e.editor.ListView1_MouseUp();
    e.list.select(1);
    e.editor.ListView1_DblClick();  // A goes: C is now at 2
    EXPECT_EQ(e.editor.dragItem(), 2);
    e.editor.ListView1_MouseDown();  // a press over no entry keeps it
    e.moveTo(3);
    EXPECT_EQ(e.list.rows, (Rows{"B", "D", "C"}));
    e.editor.ListView1_MouseUp();

    // Removing the dragged entry itself, or clearing, makes it stale: no
    // exchange until the next entry click.
    e.list.select(3);
    e.editor.ListView1_DblClick();
    EXPECT_EQ(e.editor.dragItem(), 0);
    e.editor.ListView1_MouseDown();
    e.moveTo(1);
    EXPECT_EQ(e.list.rows, (Rows{"B", "D"}));
    e.editor.ListView1_MouseUp();
    e.press(1);
    e.editor.PushButton11_Click();
    e.list.rows = {"X", "Y"};
    e.moveTo(2);
    EXPECT_EQ(e.list.rows, (Rows{"X", "Y"}));
}

TEST(DoubleClick, RemovesTheSelectedEntryAndSelectsTheNext) {
    Editor e;
    e.list.rows = {"A", "B", "C"};
    e.list.select(2);
    e.editor.ListView1_DblClick();
    EXPECT_EQ(e.list.rows, (Rows{"A", "C"}));
    EXPECT_EQ(e.list.selected, 2);
    e.editor.ListView1_DblClick();
    EXPECT_EQ(e.list.rows, Rows{"A"});
    EXPECT_EQ(e.list.selected, 1) << "the new last entry";
    e.editor.ListView1_DblClick();
    EXPECT_TRUE(e.list.rows.empty());
    e.editor.ListView1_DblClick();  // an empty list: nothing happens
    EXPECT_TRUE(e.reporter.reports.empty());
}

TEST(DoubleClick, NothingWithoutASelectionOrWhileBusy) {
    Editor e;
    e.list.rows = {"A", "B"};
    e.editor.ListView1_DblClick();
    EXPECT_EQ(e.list.rows.size(), 2u);
    e.list.select(1);
    e.pointer.current = PointerMode::kBusy;
    e.editor.ListView1_DblClick();
    EXPECT_EQ(e.list.rows.size(), 2u);
}

TEST(ClearList, EmptiesTheListUnlessBusy) {
    Editor e;
    e.list.rows = {"A", "B"};
    e.pointer.current = PointerMode::kBusy;
    e.editor.PushButton11_Click();
    EXPECT_EQ(e.list.rows.size(), 2u);
    e.pointer.current = PointerMode::kDefault;
    e.editor.PushButton11_Click();
    EXPECT_TRUE(e.list.rows.empty());
    e.editor.PushButton11_Click();  // an empty list: nothing, no message
    EXPECT_TRUE(e.reporter.reports.empty());
}

// A list whose clear fails.
class StuckList : public test::VectorRowList {
public:
    void clear() override { throw Failure("Out of memory"); }
};

TEST(ClearList, FailureIsReportedAtStep100) {
    StuckList list;
    test::FakePointerMode pointer;
    test::RecordingReporter reporter;
    test::FakePointerPosition screen;
    test::RecordingListPointer listPointer;
    InputListEditor editor(list, pointer, reporter, screen, listPointer);
    editor.PushButton11_Click();
    EXPECT_EQ(reporter.reports,
              std::vector<std::string>{composeReport(
                  "Out of memory", "in Vellumark2021/08/31.Form1.PushButton11_Click ", 100)});
}

}  // namespace
}  // namespace vlmk
