// Sample files: scrambling, recording the sample list, loading it.
#include "samples/samples.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "platform/failure.h"
#include "support/host_fakes.h"
#include "support/test_support.h"

namespace vlmk {
namespace {

// The wrap uses 255 rather than 256, so every result lies from 1 to 255 and a scrambled text never
// holds a NUL.
TEST(Scramble, KnownValuesAndTheWrapAround) {
    // a + k: 'a'+'q' = 210, 'b'+'u' = 215, 'c'+'o' = 210.
    EXPECT_EQ(ScrambleText("abc", kScrambleKey), "\xD2\xD7\xD2");
    // 200 + 'q' (113) = 313, less 255: 58.
    EXPECT_EQ(ScrambleText("\xC8", kScrambleKey), ":");
    // 'q' - 'q' = 0, plus 255.
    EXPECT_EQ(UnscrambleText("q", kScrambleKey), "\xFF");
    // The key starts again after its eighth letter: "quorlent" + "q".
    EXPECT_EQ(ScrambleText(std::string(9, '\x01'), kScrambleKey),
              "rvpsmfou"
              "r");
}

TEST(Scramble, EveryTextOfBytesOneTo255ComesBack) {
    const std::string bytes = test::allBytes();
    // Every byte meets every key letter across the shifted copies.
    for (std::size_t shift = 0; shift < kScrambleKey.size(); ++shift) {
        const std::string text = std::string(shift, 'x') + bytes;
        const std::string scrambled = ScrambleText(text, kScrambleKey);
        ASSERT_EQ(scrambled.size(), text.size());
        // No output byte may be NUL, and unscrambling must return the prefixed text unchanged.
        EXPECT_EQ(scrambled.find('\0'), std::string::npos);
        EXPECT_EQ(UnscrambleText(scrambled, kScrambleKey), text) << "shift " << shift;
    }
}

TEST(Scramble, YieldsOncePerByte) {
    test::CountingEventLoop events;
    // The counter is shared, so the second call's three yields add to the first six, giving 9.
    ScrambleText("abcdef", kScrambleKey, &events);
    EXPECT_EQ(events.yields, 6);
    UnscrambleText("abc", kScrambleKey, &events);
    EXPECT_EQ(events.yields, 9);
}

TEST(Scramble, CharactersAboveLatin1BecomeQuestionMarks) {
    // The conversion works per character: a multi-byte character within Latin-1 becomes one byte,
    // and each character beyond it becomes one question mark whatever its length.
    EXPECT_EQ(settingsTextToBytes("a\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80z"), "a\xE9??z");
}

TEST(ListContains, ComparesWholeRowsWithLetterCase) {
    // Matching is exact and case-sensitive over the whole row. A prefix or a case variant does not
    // match, duplicate rows do no harm, and an empty list holds nothing, not even the empty
    // string.
    test::VectorRowList list;
    list.rows = {"/a/One.htm", "/a/two.htm", "/a/two.htm"};
    EXPECT_TRUE(ListContains(list, "/a/One.htm"));
    EXPECT_TRUE(ListContains(list, "/a/two.htm"));
    EXPECT_FALSE(ListContains(list, "/a/one.htm"));
    EXPECT_FALSE(ListContains(list, "/a/two.ht"));
    EXPECT_FALSE(ListContains(test::VectorRowList(), ""));
}

class SampleFilesTest : public ::testing::Test {
protected:
    // The folder holds four files, one of them hidden, plus a subfolder that must never appear
    // among the rows.
    SampleFilesTest() {
        // A program folder whose path is not ASCII, with non-ASCII names.
        program_ = root_.path() + "/Programme \xC3\xBC\xE6\x97\xA5\xE6\x9C\xAC";
        for (const char* name : {"b.html", "A.htm", "caf\xC3\xA9.htm", ".hidden.htm"}) {
            test::writeFileAt(samples() + "/" + name, "<a href='x.htm'>");
        }
        std::filesystem::create_directories(samples() + "/folder");
    }

    std::string samples() const { return program_ + "/Samples"; }

    // Built from the members on each call, so a test that changes program_ affects the contexts
    // made after the change.
    SampleContext context() {
        return {.settings = settings_,
                .dialogs = dialogs_,
                .shell = shell_,
                .programFolder = program_,
                .appTitle = "Vellumark",
                .events = &events_};
    }

    std::vector<std::string> expectedRows() const {
        // ListFiles order: case-insensitive by name; folders left out.
        return {samples() + "/.hidden.htm", samples() + "/A.htm", samples() + "/b.html",
                samples() + "/caf\xC3\xA9.htm"};
    }

    test::TempDir root_;
    std::string program_;
    test::MemorySettingsStore settings_;
    test::ScriptedDialogs dialogs_;
    test::RecordingShell shell_;
    test::CountingEventLoop events_;
    test::VectorRowList inputs_;
};

// The question is answered Yes, so the shell is asked to open the sample folder, given with a
// trailing slash.
TEST_F(SampleFilesTest, RecordedListRoundTripsThroughTheSettings) {
    PrepareSampleList(context());
    ASSERT_EQ(settings_.values.count(kSnapshotKey), 1u);
    const std::string stored = settings_.values[kSnapshotKey];
    EXPECT_EQ(stored.find("Programme"), std::string::npos) << "the paths are stored scrambled";

    dialogs_.answers = {Answer::Yes};
    LoadSampleFiles(inputs_, context());
    EXPECT_EQ(inputs_.rows, expectedRows());
    ASSERT_EQ(dialogs_.boxes.size(), 1u);
    const test::ScriptedDialogs::Box& box = dialogs_.boxes.front();
    EXPECT_EQ(box.text,
              "Would you like this software to open the folder where these sample files are "
              "stored (so that you can view them before working with them)?");
    EXPECT_EQ(box.caption, "Vellumark");
    EXPECT_EQ(box.buttons, MessageButtons::YesNo);
    EXPECT_EQ(box.icon, MessageIcon::None);
    EXPECT_EQ(shell_.folders, std::vector<std::string>{samples() + "/"});
}

// No answers are queued, and the test takes that as No. The second load finds every row already
// present and adds none, yet it still asks.
TEST_F(SampleFilesTest, LoadingAgainAddsNothingAndAsksAgain) {
    PrepareSampleList(context());
    LoadSampleFiles(inputs_, context());
    LoadSampleFiles(inputs_, context());
    EXPECT_EQ(inputs_.rows, expectedRows());
    EXPECT_EQ(dialogs_.boxes.size(), 2u);
    EXPECT_TRUE(shell_.folders.empty()) << "No opens nothing";
}

// A row differing only in letter case does not count as present, so b.html is still added. The
// exact A.htm is skipped, and new rows follow the existing ones in the recorded order.
TEST_F(SampleFilesTest, RowDifferingOnlyInCaseDoesNotCount) {
    PrepareSampleList(context());
    std::string upper = samples() + "/B.HTML";
    inputs_.rows = {upper, samples() + "/A.htm"};
    LoadSampleFiles(inputs_, context());
    const std::vector<std::string> expected = {upper, samples() + "/A.htm",
                                               samples() + "/.hidden.htm", samples() + "/b.html",
                                               samples() + "/caf\xC3\xA9.htm"};
    EXPECT_EQ(inputs_.rows, expected);
}

TEST_F(SampleFilesTest, DeletedSampleIsSkipped) {
    PrepareSampleList(context());
    // The list is recorded before the deletion, so this shows that loading checks that each file
    // still exists.
    std::filesystem::remove(samples() + "/b.html");
    LoadSampleFiles(inputs_, context());
    const std::vector<std::string> expected = {samples() + "/.hidden.htm", samples() + "/A.htm",
                                               samples() + "/caf\xC3\xA9.htm"};
    EXPECT_EQ(inputs_.rows, expected);
}

TEST_F(SampleFilesTest, MovedProgramFolderAddsNothingButStillAsks) {
    // The recorded paths point into the old folder, so after the rename none of them is found.
    PrepareSampleList(context());
    std::filesystem::rename(program_, root_.path() + "/moved");
    program_ = root_.path() + "/moved";
    LoadSampleFiles(inputs_, context());
    EXPECT_TRUE(inputs_.rows.empty());
    EXPECT_EQ(dialogs_.boxes.size(), 1u);
}

TEST_F(SampleFilesTest, MissingSampleFolderRecordsAnEmptyList) {
    std::filesystem::remove_all(samples());
    PrepareSampleList(context());
    // The default "unset" is not returned, which shows the key was written, with empty text.
    EXPECT_EQ(settings_.get(kSnapshotKey, "unset"), "");
    LoadSampleFiles(inputs_, context());
    EXPECT_TRUE(inputs_.rows.empty());
    EXPECT_EQ(dialogs_.boxes.size(), 1u);
}

TEST_F(SampleFilesTest, NoRecordedListAddsNothing) {
    // The settings persist between iterations. The first value is empty and never put, so that
    // pass runs with the key unset; the others are stored values that yield no rows.
    for (const char* stored : {"", "\xE2\x82\xAC\xE2\x82\xAC", "|||"}) {
        if (*stored != '\0') settings_.put(kSnapshotKey, stored);
        inputs_.rows.clear();
        LoadSampleFiles(inputs_, context());
        EXPECT_TRUE(inputs_.rows.empty()) << stored;
    }
}

TEST_F(SampleFilesTest, ButtonReportsAFailureAtStepOneHundred) {
    class BrokenSettings : public SettingsStore {
    public:
        std::string get(std::string_view, std::string_view) const override {
            throw Failure("Permission denied");
        }
        void put(std::string_view, std::string_view) override {}
    } broken;
    test::RecordingReporter reporter;
    // get throws, so the button's single report must carry the failure text at step 100, and no
    // question is asked.
    PushButton3_Click(inputs_,
                      {.settings = broken,
                       .dialogs = dialogs_,
                       .shell = shell_,
                       .programFolder = program_,
                       .appTitle = "Vellumark",
                       .events = &events_},
                      reporter);
    ASSERT_EQ(reporter.reports.size(), 1u);
    EXPECT_EQ(reporter.reports.front(),
              "Permission denied\r\nin Vellumark2021/08/31.Form1.PushButton3_Click at line 100\r\r"
              "Please email screenshot of this message to support@vellumark.example");
    EXPECT_TRUE(dialogs_.boxes.empty());
}

}  // namespace
}  // namespace vlmk
