#include "cli/row_set.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

namespace vlmk {
namespace {

// Against a std::set on rows with many repeats, prefixes of one another and
// the empty row, past several growths of the table.
TEST(RowSet, AgreesWithAnOrderedSet) {
    RowSet rows;
    std::set<std::string> reference;
    std::uint32_t state = 1;
    for (int i = 0; i < 20000; ++i) {
        state = state * 1103515245u + 12345u;
        const std::string row =
            "http://h/" + std::string((state >> 16) % 7, 'a') + std::to_string((state >> 8) % 3000);
        ASSERT_EQ(rows.insert(row), reference.insert(row).second) << row;
    }
    EXPECT_TRUE(rows.insert(""));
    EXPECT_FALSE(rows.insert(""));
    EXPECT_EQ(rows.size(), reference.size() + 1);
    EXPECT_GT(reference.size(), 2000u);
}

}  // namespace
}  // namespace vlmk
