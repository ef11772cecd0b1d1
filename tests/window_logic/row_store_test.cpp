// Compact row storage, against a vector of strings.
#include "window_logic/row_store.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

namespace vlmk {
namespace {

// Size is checked first with a fatal assertion, so text(i) is never read past the end. The
// streamed index names the first row that differs.
void expectSameRows(const RowStore& store, const std::vector<std::string>& reference) {
    ASSERT_EQ(store.size(), reference.size());
    for (std::size_t i = 0; i < reference.size(); ++i) {
        ASSERT_EQ(store.text(i), reference[i]) << "row " << i;
    }
}

// Random appends (empty rows, rows across block boundaries, rows larger
// than a block), removals, replacements and clears, against a vector.
TEST(RowStore, MatchesAVectorOfStrings) {
    // A fixed seed replays the same operations on every run, so a failure reproduces.
    std::mt19937 random(20210831);
    RowStore store;
    std::vector<std::string> reference;
    auto randomRow = [&] {
        // Of the 40 kinds, kind 0 gives an empty row, kind 1 a row within 3 bytes of 1<<20, and
        // kind 2 one over 2<<20. All other kinds give 0 to 59 bytes.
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
        // Appending whenever the reference is empty keeps the later modulo by reference.size()
        // from being zero.
        if (op < 6 || reference.empty()) {
            const std::string row = randomRow();
            store.append(row);
            reference.push_back(row);
        } else if (op < 8) {
            const std::size_t first = random() % reference.size();
            // The count is 1 to min(3, rows from first onward), so the range stays inside. For
            // example, with size 5 and first 3, the count is 1 + random()%2.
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
    // A distinct last byte shows whether the row's tail is lost.
    huge.back() = 'z';
    store.append("before");
    store.append(huge);
    store.append("after");
    EXPECT_EQ(store.text(1), huge);
    // Erasing row 0 moves the huge row to index 0.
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
    // The previous row filled the block exactly, so this empty row begins at the block's end
    // offset.
    store.append("");
    store.append("after");
    EXPECT_EQ(store.text(2), "");
    EXPECT_EQ(store.text(3), "after");
    EXPECT_EQ(store.text(1).size(), RowStore::kBlockBytes);
}

}  // namespace
}  // namespace vlmk
