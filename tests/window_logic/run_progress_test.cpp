// The run's progress in the caption, driven by a fake clock and a fake row
// count.
#include "window_logic/run_progress.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace vlmk {
namespace {

using namespace std::chrono_literals;
using Strings = std::vector<std::string>;

TEST(RunProgress, CaptionTellsEntryCountAndRowsWithThousandsGrouped) {
    struct Case {
        int position;
        int count;
        std::uint64_t rows;
        const char* caption;
    };
    const Case cases[] = {
        {120, 530, 4210, "Vellumark - 120 of 530 - 4,210 links"},
        {1, 1, 0, "Vellumark - 1 of 1 - 0 links"},
        {1, 2, 1, "Vellumark - 1 of 2 - 1 link"},
        {999, 999, 999, "Vellumark - 999 of 999 - 999 links"},
        {1000, 1234567, 1000000, "Vellumark - 1,000 of 1,234,567 - 1,000,000 links"},
        {12345, 100000, 18446744073709551615u,
         "Vellumark - 12,345 of 100,000 - 18,446,744,073,709,551,615 links"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(progressCaption(c.position, c.count, c.rows), c.caption);
    }
}

class RunProgressTest : public ::testing::Test {
protected:
    RunProgress progress{[this](const std::string& caption) { captions.push_back(caption); },
                         [this] { return rows; }, [this] { return now; }};
    Strings captions;
    std::uint64_t rows = 0;
    RunProgress::Clock::time_point now{};
};

TEST_F(RunProgressTest, AtMostTenCaptionsASecondThenTheProductName) {
    rows = 40;  // rows of earlier runs do not count
    progress.runStarted();
    progress.refresh();  // before the first entry: nothing to tell
    EXPECT_TRUE(captions.empty());

    progress.entryStarted(1, 3, "a");  // the first entry shows at once
    rows += 5;
    now += 50ms;
    progress.refresh();
    progress.entryFinished(1, EntryOutcome::Read, "");
    progress.entryStarted(2, 3, "b");
    EXPECT_EQ(captions, Strings{"Vellumark - 1 of 3 - 0 links"});

    now += 50ms;
    progress.refresh();
    rows += 2000;
    now += 99ms;
    progress.refresh();
    progress.entryFinished(2, EntryOutcome::NotFound, "URL not found");
    progress.entryStarted(3, 3, "c");
    // A message box shows the state of the moment, whenever it comes.
    progress.refresh(/*force=*/true);
    progress.refresh(/*force=*/true);  // unchanged: not set again
    now += 100ms;
    progress.entryFinished(3, EntryOutcome::Read, "");
    progress.runEnded();
    progress.refresh(/*force=*/true);  // after the run: nothing
    EXPECT_EQ(captions, (Strings{"Vellumark - 1 of 3 - 0 links", "Vellumark - 2 of 3 - 5 links",
                                 "Vellumark - 3 of 3 - 2,005 links", "Vellumark"}));
}

TEST_F(RunProgressTest, ARunThatReachesNoEntryLeavesTheCaptionAlone) {
    progress.runStarted();
    progress.refresh(/*force=*/true);
    progress.runEnded();
    EXPECT_TRUE(captions.empty());

    // The next run counts from its own start and shows its first entry at once.
    progress.runStarted();
    rows = 7;
    progress.entryStarted(1, 1, "a");
    progress.runEnded();
    EXPECT_EQ(captions, (Strings{"Vellumark - 1 of 1 - 7 links", "Vellumark"}));
}

}  // namespace
}  // namespace vlmk
