// Rows held for a document's turn reach a sink as they were added: one at a
// time, or as lines for a sink that takes them, with the event loop turned
// as often either way.
#include "engine/detail/row_buffer.h"

#include <gtest/gtest.h>

#include <string>

namespace vlmk {
namespace {

struct Sink : RowSink {
    explicit Sink(bool lines) : lines(lines) {}
    void append(std::string_view row) override { (text += row) += '\n'; }
    bool takesLines() const override { return lines; }
    void appendLines(std::string_view block) override {
        ASSERT_TRUE(block.ends_with('\n'));
        text += block;
        ++blocks;
    }
    bool lines;
    std::string text;
    int blocks = 0;
};

TEST(RowBuffer, GivesLinesAsTheRowsOneByOneWouldBe) {
    for (const int count : {0, 1, 2047, 2048, 2049, 5000}) {
        RowBuffer rows;
        std::string expected;
        for (int i = 0; i < count; ++i) {
            // Empty rows and rows holding a line feed too.
            const std::string row = i % 7 == 0 ? "" : i % 11 == 0 ? "a\nb" : std::to_string(i);
            rows.append(row);
            (expected += row) += '\n';
        }
        Sink single(false);
        Sink lines(true);
        int singleTicks = 0;
        int lineTicks = 0;
        rows.deliver(
            single, [&] { ++singleTicks; }, 0);
        rows.deliver(
            lines, [&] { ++lineTicks; }, 0);
        EXPECT_EQ(single.text, expected) << count;
        EXPECT_EQ(lines.text, expected) << count;
        EXPECT_EQ(lineTicks, singleTicks) << count;
        EXPECT_EQ(lines.blocks, (count + 2047) / 2048) << count;
    }
}

// Rows that came with their values go one at a time, whatever the sink.
TEST(RowBuffer, RowsWithValuesGoOneAtATime) {
    RowBuffer rows;
    rows.appendLink(RowKind::Href, "v1", "r1");
    rows.appendLink(RowKind::Href, "v2", "r2");
    Sink lines(true);
    rows.deliver(lines, nullptr, 0);
    EXPECT_EQ(lines.text, "r1\nr2\n");
    EXPECT_EQ(lines.blocks, 0);
}

}  // namespace
}  // namespace vlmk
