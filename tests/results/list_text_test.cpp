/*
 * Tests CharacterCount and ComposeListText, which builds the copied text from a ListTable. Cell
 * widths are counted in characters, where a well-formed multi-byte sequence counts once and each
 * byte of a broken one counts once. Each column but the last is padded to its widest cell and
 * followed by a tab, trailing spaces are cut, and every ticked row ends in CRLF. A CommandPacer
 * decides when composing yields to the EventLoop.
 */
#include "results/list_text.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/failure.h"

namespace vlmk {
namespace {

// A list with any number of columns; every row has every column.
struct FakeTable : ListTable {
    // Rows and columns are read 1-based, through cellText, and stored 0-based here.
    std::vector<std::vector<std::string>> cells;
    std::vector<bool> ticks;  // empty: every row ticked
    int rowCount() const override { return static_cast<int>(cells.size()); }
    // An empty table still reports one column.
    int columnCount() const override { return cells.empty() ? 1 : int(cells[0].size()); }
    std::string cellText(int row, int column) const override {
        // A row outside the table throws Failure, so rows cleared between reads fail the way a
        // real list would.
        if (row < 1 || row > rowCount()) throw Failure("Index out of bounds");
        return cells[row - 1].at(column - 1);
    }
    bool ticked(int row) const override { return ticks.empty() || ticks.at(row - 1); }
};

struct CountingEvents : EventLoop {
    void yield() override { ++yields; }
    int yields = 0;
};

TEST(ListText, CharacterCount) {
    struct Case {
        const char* name;
        std::string text;
        std::size_t count;
    };
    const Case cases[] = {
        {"empty", "", 0},
        {"ASCII", "a/b", 3},
        {"two-byte character", "\xC3\xA9", 1},
        {"three-byte character", "\xE2\x82\xAC", 1},
        {"four-byte character", "\xF0\x9F\x98\x80", 1},
        {"lone invalid byte", "\xFF", 1},
        {"stray continuation byte between letters", "a\x80z", 3},
        {"sequence cut short", "\xE2\x82", 2},
        {"cut short before ASCII", "\xE2\x82z", 3},
        {"overlong slash", "\xC0\xAF", 2},
        {"overlong three-byte form", "\xE0\x80\xAF", 3},
        {"surrogate", "\xED\xA0\x80", 3},
        {"past U+10FFFF", "\xF4\x90\x80\x80", 4},
        {"last code point", "\xF4\x8F\xBF\xBF", 1},
    };
    // The cases show that overlong forms, surrogates and values past the last code point count one
    // per byte: 2, 3 and 4 bytes give 2, 3 and 4.
    for (const Case& c : cases) EXPECT_EQ(CharacterCount(c.text), c.count) << c.name;
}

TEST(ListText, Composition) {
    struct Case {
        const char* name;
        std::vector<std::vector<std::string>> cells;
        std::vector<bool> ticks;
        std::string text;
    };
    const Case cases[] = {
        {"one column", {{"a/"}, {"b/"}, {"c/"}}, {}, "a/\r\nb/\r\nc/\r\n"},
        {"duplicates kept", {{"a/"}, {"a/"}}, {}, "a/\r\na/\r\n"},
        {"trailing spaces go, tabs and inner spaces stay",
         {{"a b  "}, {"c\t "}, {"   "}},
         {},
         "a b\r\nc\t\r\n\r\n"},
        {"two columns padded to the widest cell",
         {{"x", "y1"}, {"xyz", "y2"}},
         {},
         "x  \ty1\r\nxyz\ty2\r\n"},
        {"a multi-byte character is one character of the width",
         {{"\xC3\xA9", "1"}, {"abc", "2"}},
         {},
         "\xC3\xA9  \t1\r\nabc\t2\r\n"},
        {"an invalid byte is one character of the width",
         {{"\xFF", "1"}, {"\xE2\x82", "2"}, {"abc", "3"}},
         {},
         "\xFF  \t1\r\n\xE2\x82 \t2\r\nabc\t3\r\n"},
        {"an empty last cell leaves the tab", {{"x", ""}}, {}, "x\t\r\n"},
        {"unticked rows count for the widths but are not copied",
         {{"long", "1"}, {"x", "2"}},
         {false, true},
         "x   \t2\r\n"},
        {"no row ticked", {{"a"}, {"b"}}, {false, false}, ""},
        {"commas and non-ASCII unchanged", {{"a,b"}, {"\xD0\x96/"}}, {}, "a,b\r\n\xD0\x96/\r\n"},
    };
    for (const Case& c : cases) {
        FakeTable table;
        table.cells = c.cells;
        table.ticks = c.ticks;
        CountingEvents events;
        // With the default budget the pacer may yield or not; only the text is checked here.
        CommandPacer pacer(events);
        EXPECT_EQ(ComposeListText(table, pacer), c.text) << c.name;
    }
}

// With no budget, every place that may yield does: each cell of the width
// pass (the last column has none), each row and each cell of the text pass.
TEST(ListText, YieldsBeforeEveryRowAndCell) {
    // Three width-pass cells (column 1 only), three rows, and the four cells of the two ticked
    // rows make ten yields; the unticked row's cells are not visited in the text pass.
    FakeTable table;
    table.cells = {{"a", "b"}, {"c", "d"}, {"e", "f"}};
    table.ticks = {true, false, true};
    CountingEvents events;
    // A zero budget makes the pacer yield at every place it may.
    CommandPacer pacer(events, std::chrono::microseconds(0));
    ComposeListText(table, pacer);
    EXPECT_EQ(events.yields, 3 + 3 + 4);
}

// Rows removed during a turn of the event loop make the copy fail, as a
// read of a row that no longer exists.
TEST(ListText, RowsRemovedWhileComposingFail) {
    FakeTable table;
    table.cells = {{"a"}, {"b"}, {"c"}};
    struct ClearingEvents : EventLoop {
        FakeTable* table;
        int yields = 0;
        void yield() override {
            // The second yield empties the table, so the next cellText call throws.
            if (++yields == 2) table->cells.clear();
        }
    } events;
    events.table = &table;
    CommandPacer pacer(events, std::chrono::microseconds(0));
    EXPECT_THROW(ComposeListText(table, pacer), Failure);
}

}  // namespace
}  // namespace vlmk
