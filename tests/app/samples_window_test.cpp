// The sample commands in the window: the scrambled list in the real
// settings file, and the "Load Sample/Example Files" button.
#include <gtest/gtest.h>

#include <QPushButton>

#include "app/form1.h"
#include "app/ini_settings_store.h"
#include "gui_fakes.h"
#include "platform/failure.h"
#include "samples/samples.h"
#include "support/test_support.h"

namespace vlmk {
namespace {

// The scrambled text of every byte value, twice over, is written as settings text by one store and
// read back by a new one, and must come back byte for byte.
TEST(SampleList, ScrambledBytesSurviveARealSettingsFile) {
    test::SettingsSandbox sandbox;
    const std::string scrambled = ScrambleText(test::allBytes() + test::allBytes(), kScrambleKey);
    IniSettingsStore().put(kSnapshotKey, bytesToSettingsText(scrambled));
    EXPECT_EQ(settingsTextToBytes(IniSettingsStore().get(kSnapshotKey, "")), scrambled);
}

// A settings store whose reads fail.
class BrokenSettings : public SettingsStore {
public:
    std::string get(std::string_view key, std::string_view defaultValue) const override {
        // Only a read of the snapshot key fails; every other key gets its default.
        if (key == kSnapshotKey) throw Failure("Permission denied");
        return std::string(defaultValue);
    }
    void put(std::string_view, std::string_view) override {}
};

// The failure in the click handler reaches the user as one warning box whose text gives the
// message, the handler and step 100, and the support address.
TEST(LoadSampleButton, FailureIsReportedAtStepOneHundred) {
    test::SettingsSandbox sandbox;
    test::TempDir program;
    BrokenSettings settings;
    test::ScriptedDialogs dialogs;
    test::RecordingShell shell;
    Form1Services services;
    services.dialogs = &dialogs;
    services.shell = &shell;
    services.settings = &settings;
    services.programFolder = program.path();
    // The ping returns a fixed reply and endProcess does nothing, so the window runs without the
    // network and without ending the process.
    services.ping = [](const std::string&) { return std::string("64 bytes from 127.0.0.1"); };
    services.endProcess = [] {};
    Form1 window(std::move(services));
    window.PushButton3->click();
    ASSERT_EQ(dialogs.boxes.size(), 1u);
    EXPECT_EQ(dialogs.boxes.front().text,
              "Permission denied\nin Vellumark2021/08/31.Form1.PushButton3_Click at line 100\n\n"
              "Please email screenshot of this message to " +
                  std::string(kSupportAddress));
    EXPECT_EQ(dialogs.boxes.front().caption, "Application Error");
    EXPECT_EQ(dialogs.boxes.front().icon, MessageIcon::Warning);
}

TEST(LoadSampleButton, PutsTheSamplesIntoTheInputList) {
    test::SettingsSandbox sandbox;
    test::TempDir program;
    test::writeFileAt(program.path() + "/Samples/one.htm", "x");
    test::ScriptedDialogs dialogs;
    test::RecordingShell shell;
    Form1Services services;
    services.dialogs = &dialogs;
    services.shell = &shell;
    services.programFolder = program.path();
    services.ping = [](const std::string&) { return std::string("64 bytes from 127.0.0.1"); };
    services.endProcess = [] {};
    Form1 window(std::move(services));
    window.Form_Load();
    // The click asks one question, answered Yes, before the samples are loaded.
    dialogs.answers = {Answer::Yes};
    window.PushButton3->click();
    EXPECT_EQ(window.ListView1->count(), 1);
    EXPECT_EQ(window.ListView1->textAt(1), program.path() + "/Samples/one.htm");
    // The shell is asked to open the Samples folder exactly once.
    EXPECT_EQ(shell.folders, std::vector<std::string>{program.path() + "/Samples/"});
}

}  // namespace
}  // namespace vlmk
