// The list model over the rows' storage.
#include "app/row_list_model.h"

#include <gtest/gtest.h>

#include <QAbstractItemModelTester>
#include <QSignalSpy>

#include "app/report_list_view.h"
#include "gui_fakes.h"
#include "platform/failure.h"

namespace vlmk {
namespace {

class RowListModelTest : public ::testing::Test {
protected:
    // Each test needs a QApplication before a model or view is built.
    void SetUp() override { test::ensureApplication(); }
};

TEST_F(RowListModelTest, RowsFromTheSinkAppearOnlyAtTheFlush) {
    RowListModel model;
    // The tester checks every change of the model against Qt's model rules for the rest of the
    // test and stops it at the first breach.
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Fatal);
    QSignalSpy inserted(&model, &QAbstractItemModel::rowsInserted);
    // Rows appended through the sink are only queued; rowCount stays 0 until flush.
    RowSink& sink = model;
    sink.append("http://127.0.0.1/a.htm");
    sink.append("/b/");
    sink.append("caf\xC3\xA9");
    EXPECT_EQ(model.rowCount(), 0);
    EXPECT_TRUE(model.hasPending());
    model.flush();
    EXPECT_FALSE(model.hasPending());
    ASSERT_EQ(model.rowCount(), 3);
    // rowsInserted carries the parent, first and last row, so one batch of three is announced as
    // rows 0 to 2.
    ASSERT_EQ(inserted.count(), 1) << "one batch, one insertion";
    EXPECT_EQ(inserted.front().at(1).toInt(), 0);
    EXPECT_EQ(inserted.front().at(2).toInt(), 2);
    EXPECT_EQ(model.data(model.index(2), Qt::DisplayRole).toString(), QString::fromUtf8("café"));
    model.flush();
    EXPECT_EQ(inserted.count(), 1) << "nothing pending, nothing announced";

    model.appendRow("d");
    model.setRowText(0, "first");
    // Removes the rows at indices 1 and 2, here "/b/" and "café", leaving "first" and "d".
    model.removeRowsAt(1, 2);
    EXPECT_EQ(model.rowCount(), 2);
    EXPECT_EQ(model.rowText(0), "first");
    EXPECT_EQ(model.rowText(1), "d");
    // A row left pending is dropped by clear as well.
    sink.append("pending");
    model.clear();
    EXPECT_EQ(model.rowCount(), 0);
    EXPECT_FALSE(model.hasPending());
}

// A very long row shows only its beginning, never half a character, so
// painting it stays quick; its text stays whole.
TEST_F(RowListModelTest, ALongRowShowsItsBeginningAndKeepsItsText) {
    RowListModel model;
    std::string longRow = "a";
    for (int i = 0; i < 10000; ++i) longRow += "\xC3\xA9";  // 20,001 bytes
    model.appendRow(longRow);
    // Row 1 holds exactly the first kShownBytes - 1 bytes, and row 0 must show the same text, so
    // the long row is cut there while rowText keeps all of it.
    model.appendRow(longRow.substr(0, RowListModel::kShownBytes - 1));
    const QString shown = model.data(model.index(0), Qt::DisplayRole).toString();
    EXPECT_EQ(shown, QString::fromUtf8(longRow.substr(0, RowListModel::kShownBytes - 1)));
    EXPECT_EQ(model.data(model.index(1), Qt::DisplayRole).toString(), shown);
    EXPECT_EQ(model.rowText(0), longRow);
}

// A row that is not UTF-8 (an entry naming a file by its bytes) keeps its
// bytes; only what is shown converts, each stray byte to its windows-1252
// character.
TEST_F(RowListModelTest, BytesThatAreNotUtf8ShowAsWindows1252AndStayAsTheyAre) {
    RowListModel model;
    const std::string row = "/d/caf\xE9-\x80-\xC3\xA9.htm";
    model.appendRow(row);
    EXPECT_EQ(model.rowText(0), row);
    EXPECT_EQ(model.data(model.index(0), Qt::DisplayRole).toString(),
              QString::fromUtf8("/d/caf\xC3\xA9-\xE2\x82\xAC-\xC3\xA9.htm"));
}

TEST_F(RowListModelTest, HeaderIsTheOneColumnsText) {
    RowListModel model;
    EXPECT_EQ(static_cast<QAbstractItemModel&>(model).columnCount(), 1);
    EXPECT_EQ(model.headerData(0, Qt::Horizontal, Qt::DisplayRole).toString(), "");
    // Each setHeaderText announces one header change.
    QSignalSpy changed(&model, &QAbstractItemModel::headerDataChanged);
    model.setHeaderText("Result(s)");
    EXPECT_EQ(changed.count(), 1);
    EXPECT_EQ(model.headerData(0, Qt::Horizontal, Qt::DisplayRole).toString(), "Result(s)");
}

TEST_F(RowListModelTest, ListViewAddressesRowsFromOne) {
    ReportListView view;
    // Through RowList, positions run from 1 to count; 0, count + 1 and negatives all throw Failure
    // with "Index out of bounds".
    RowList& rows = view;
    QAbstractItemModelTester tester(view.model(),
                                    QAbstractItemModelTester::FailureReportingMode::Fatal);
    rows.append("a");
    rows.append("b");
    rows.append("c");
    EXPECT_EQ(rows.count(), 3);
    EXPECT_EQ(rows.textAt(1), "a");
    EXPECT_EQ(rows.textAt(3), "c");
    for (int position : {0, 4, -1}) {
        try {
            rows.textAt(position);
            ADD_FAILURE() << position;
        } catch (const Failure& failure) {
            EXPECT_STREQ(failure.what(), "Index out of bounds");
        }
        EXPECT_THROW(rows.remove(position), Failure);
        EXPECT_THROW(rows.setTextAt(position, "x"), Failure);
    }
    // Position 0 means no row is selected.
    EXPECT_EQ(rows.selectedPosition(), 0);
    rows.select(2);
    EXPECT_EQ(rows.selectedPosition(), 2);
    EXPECT_THROW(rows.select(4), Failure);
    rows.setTextAt(2, "B");
    rows.remove(1);
    // After row 1 is removed, the row set to "B" at position 2 moves up to position 1.
    EXPECT_EQ(rows.textAt(1), "B");
    rows.clear();
    EXPECT_EQ(rows.count(), 0);
}

}  // namespace
}  // namespace vlmk
