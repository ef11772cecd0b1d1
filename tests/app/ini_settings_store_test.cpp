// The INI settings store and the truth rule of the two options.
#include "app/ini_settings_store.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QSettings>

#include "gui_fakes.h"
#include "platform/failure.h"
#include "support/test_support.h"

namespace vlmk {
namespace {

TEST(SettingsStore, MissingValueGivesTheDefaultAndCreatesNothing) {
    test::SettingsSandbox sandbox(false);
    IniSettingsStore store;
    EXPECT_EQ(store.get("Check1", "1"), "1");
    EXPECT_EQ(store.get("LastFolder", ""), "");
    EXPECT_FALSE(QFile::exists(QString::fromStdString(sandbox.file())));
}

TEST(SettingsStore, WritesReachTheFileAtOnce) {
    test::SettingsSandbox sandbox(false);
    IniSettingsStore store;
    store.put("Check1", "0");
    store.put("LastFolder", "/home/ünï/Dokumente");
    // The file on disk, before anything else happens.
    const std::string file = test::readFile(sandbox.file());
    EXPECT_NE(file.find("[Vellumark]"), std::string::npos) << file;
    EXPECT_NE(file.find("Check1=0"), std::string::npos) << file;

    // A second reader (another running copy) sees the last write.
    QSettings other(QSettings::IniFormat, QSettings::UserScope, "Quillfen");
    EXPECT_EQ(other.value("Vellumark/LastFolder").toString().toStdString(), "/home/ünï/Dokumente");
    store.put("Check1", "1");
    EXPECT_EQ(IniSettingsStore().get("Check1", "x"), "1");
    EXPECT_EQ(store.get("LastFolder", ""), "/home/ünï/Dokumente");
}

TEST(SettingsStore, FileThatCannotBeParsedReadsAsEmpty) {
    test::SettingsSandbox sandbox(false);
    test::writeFile(sandbox.file(), "[Vellumark\nCheck1=0\nSnapshot=abc\n");
    IniSettingsStore store;
    EXPECT_EQ(store.get("Check1", "1"), "1");
    EXPECT_EQ(store.get("Snapshot", ""), "");
    store.put("Check2", "1");  // no crash, and the value is kept
    EXPECT_EQ(store.get("Check2", "0"), "1");
    // What could not be read before does not come back with the write.
    EXPECT_EQ(store.get("Check1", "1"), "1");
    EXPECT_EQ(store.get("Snapshot", ""), "");
}

TEST(SettingsStore, ValueWrittenByHandWithACommaReadsWhole) {
    test::SettingsSandbox sandbox(false);
    test::writeFile(sandbox.file(), "[Vellumark]\nLastFolder=/data/a, b\n");
    EXPECT_EQ(IniSettingsStore().get("LastFolder", ""), "/data/a, b");
}

TEST(SettingsStore, WriteThatCannotReachTheFileFails) {
    test::SettingsSandbox sandbox(false);
    // A folder where the file should be: no one can write it, root included.
    ASSERT_TRUE(QDir().mkpath(QString::fromStdString(sandbox.file())));
    IniSettingsStore store;
    EXPECT_THROW(store.put("Check1", "1"), Failure);
    EXPECT_EQ(store.get("Check1", "d"), "d");
}

TEST(SettingsStore, TruthRule) {
    struct Case {
        const char* text;
        int expected;  // 1 true, 0 false, -1 failure
    };
    const Case cases[] = {
        {"1", 1},    {"0", 0},    {"-1", 1},     {"2", 1},     {"0.0", 0},    {"0.5", 1},
        {"+0", 0},   {" 1 ", 1},  {"1e3", 1},    {"1e999", 1}, {"1e-999", 0}, {".5", 1},
        {"True", 1}, {"true", 1}, {"TRUE", 1},   {"False", 0}, {"false", 0},  {"", -1},
        {"x", -1},   {"yes", -1}, {"1x", -1},    {"0x10", -1}, {"--1", -1},   {"1e", -1},
        {"nan", -1}, {"inf", -1}, {"True1", -1}, {".", -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        if (c.expected < 0) {
            try {
                readTruth(c.text);
                ADD_FAILURE() << "no failure";
            } catch (const Failure& failure) {
                EXPECT_STREQ(failure.what(), "Type mismatch");
            }
        } else {
            EXPECT_EQ(readTruth(c.text), c.expected == 1);
        }
    }
}

}  // namespace
}  // namespace vlmk
