// Compact row storage and the list model over it.
#include "app/row_list_model.h"

#include <gtest/gtest.h>

#include <QAbstractItemModelTester>
#include <QSignalSpy>
#include <random>

#include "app/report_list_view.h"
#include "gui_fakes.h"
#include "platform/failure.h"

namespace vlmk {
namespace {

void expectSameRows(const RowStore& store, const std::vector<std::string>& reference) {
    ASSERT_EQ(store.size(), reference.size());
    for (std::size_t i = 0; i < reference.size(); ++i) {
        ASSERT_EQ(store.text(i), reference[i]) << "row " << i;
    }
}

// Random appends (empty rows, rows across block boundaries, rows larger
// than a block), removals, replacements and clears, against a vector.
TEST(RowStore, MatchesAVectorOfStrings) {
    std::mt19937 random(20210831);
    RowStore store;
    std::vector<std::string> reference;
    auto randomRow = [&] {
        const int kind = static_cast<int>(random() % 40);
        std::size_t length = random() % 60;
        if (kind == 0) length = 0;
        if (kind == 1) length = (1u << 20) - 3 + random() % 7;  // about one block
        if (kind == 2) length = (2u << 20) + random() % 1000;   // more than a block
        std::string row(length, '\0');
        for (char& c : row) c = static_cast<char>(random());
        return row;
    };
    for (int round = 0; round < 300; ++round) {
        const int op = static_cast<int>(random() % 10);
        if (op < 6 || reference.empty()) {
            const std::string row = randomRow();
            store.append(row);
            reference.push_back(row);
        } else if (op < 8) {
            const std::size_t first = random() % reference.size();
            const std::size_t count =
                1 + random() % std::min<std::size_t>(3, reference.size() - first);
            store.erase(first, count);
            reference.erase(reference.begin() + static_cast<std::ptrdiff_t>(first),
                            reference.begin() + static_cast<std::ptrdiff_t>(first + count));
        } else if (op < 9) {
            const std::size_t at = random() % reference.size();
            const std::string row = randomRow();
            store.set(at, row);
            reference[at] = row;
        } else if (round % 50 == 0) {
            store.clear();
            reference.clear();
        }
        expectSameRows(store, reference);
    }
}

TEST(RowStore, RowLongerThanTheLengthFieldKeepsItsBytes) {
    RowStore store;
    std::string huge((1u << 24) + 5, 'h');
    huge.back() = 'z';
    store.append("before");
    store.append(huge);
    store.append("after");
    EXPECT_EQ(store.text(1), huge);
    store.erase(0, 1);
    EXPECT_EQ(store.text(0), huge);
    EXPECT_EQ(store.text(1), "after");
    store.set(0, "small");
    EXPECT_EQ(store.text(0), "small");
}

TEST(RowStore, EmptyRowsFirstAndAtABlockEdgeReadBackEmpty) {
    RowStore store;
    store.append("");
    EXPECT_EQ(store.text(0), "");
    // Fill the first block exactly, then an empty row starts at its end.
    store.append(std::string(RowStore::kBlockBytes, 'x'));
    store.append("");
    store.append("after");
    EXPECT_EQ(store.text(2), "");
    EXPECT_EQ(store.text(3), "after");
    EXPECT_EQ(store.text(1).size(), RowStore::kBlockBytes);
}

class RowListModelTest : public ::testing::Test {
protected:
    void SetUp() override { test::ensureApplication(); }
};

TEST_F(RowListModelTest, RowsFromTheSinkAppearOnlyAtTheFlush) {
    RowListModel model;
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Fatal);
    QSignalSpy inserted(&model, &QAbstractItemModel::rowsInserted);
    RowSink& sink = model;
    sink.append("http://127.0.0.1/a.htm");
    sink.append("/b/");
    sink.append("caf\xC3\xA9");
    EXPECT_EQ(model.rowCount(), 0);
    EXPECT_TRUE(model.hasPending());
    model.flush();
    EXPECT_FALSE(model.hasPending());
    ASSERT_EQ(model.rowCount(), 3);
    ASSERT_EQ(inserted.count(), 1) << "one batch, one insertion";
    EXPECT_EQ(inserted.front().at(1).toInt(), 0);
    EXPECT_EQ(inserted.front().at(2).toInt(), 2);
    EXPECT_EQ(model.data(model.index(2), Qt::DisplayRole).toString(), QString::fromUtf8("café"));
    model.flush();
    EXPECT_EQ(inserted.count(), 1) << "nothing pending, nothing announced";

    model.appendRow("d");
    model.setRowText(0, "first");
    model.removeRowsAt(1, 2);
    EXPECT_EQ(model.rowCount(), 2);
    EXPECT_EQ(model.rowText(0), "first");
    EXPECT_EQ(model.rowText(1), "d");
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
    QSignalSpy changed(&model, &QAbstractItemModel::headerDataChanged);
    model.setHeaderText("Result(s)");
    EXPECT_EQ(changed.count(), 1);
    EXPECT_EQ(model.headerData(0, Qt::Horizontal, Qt::DisplayRole).toString(), "Result(s)");
}

TEST_F(RowListModelTest, ListViewAddressesRowsFromOne) {
    ReportListView view;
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
    EXPECT_EQ(rows.selectedPosition(), 0);
    rows.select(2);
    EXPECT_EQ(rows.selectedPosition(), 2);
    EXPECT_THROW(rows.select(4), Failure);
    rows.setTextAt(2, "B");
    rows.remove(1);
    EXPECT_EQ(rows.textAt(1), "B");
    rows.clear();
    EXPECT_EQ(rows.count(), 0);
}

}  // namespace
}  // namespace vlmk
