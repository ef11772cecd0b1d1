// The INI settings store, beside Qt's own reader and writer of the format.
#include "app/ini_settings_store.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QSettings>
#include <optional>
#include <random>

#include "gui_fakes.h"
#include "platform/failure.h"
#include "samples/samples.h"
#include "support/fault_support.h"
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

// Texts a value may hold, from plain words to every byte a scrambled
// sample list can hold.
std::vector<std::string> awkwardValues() {
    return {
        "",
        "plain",
        " leading and trailing blanks ",
        "\ttab",
        "a, b",
        "a;b",
        "k=v",
        "\"quoted\"",
        "back\\slash\\",
        "line\nbreaks\r\n",
        "\a\b\f\v",
        "\x01"
        "a1F",  // a hex digit right after an escaped character
        "\x1f\x7f",
        "ünï € 😀",
        "@at",
        "@@two",
        "@ByteArray(x)",
        "@Variant(x)",
        "@Invalid()",
        std::string("nul\0inside", 10),
        std::string("\0", 1),
        bytesToSettingsText(test::allBytes()),
        "/home/user/Documents/links (2).htm",
    };
}

TEST(SettingsStore, ValuesWrittenByQSettingsReadBackTheSame) {
    for (const std::string& value : awkwardValues()) {
        SCOPED_TRACE(testing::PrintToString(value));
        test::SettingsSandbox sandbox(false);
        {
            QSettings settings(QSettings::IniFormat, QSettings::UserScope, "Quillfen");
            settings.setValue(
                "Vellumark/Snapshot",
                QString::fromUtf8(value.data(), static_cast<qsizetype>(value.size())));
            settings.setValue("Other/Snapshot", "elsewhere");
        }
        EXPECT_EQ(IniSettingsStore().get("Snapshot", "unset"), value);
    }
}

TEST(SettingsStore, ValuesWrittenByTheStoreReadBackTheSameInQSettings) {
    for (const std::string& value : awkwardValues()) {
        SCOPED_TRACE(testing::PrintToString(value));
        test::SettingsSandbox sandbox(false);
        IniSettingsStore store;
        store.put("Snapshot", value);
        store.put("Check1", "1");
        EXPECT_EQ(store.get("Snapshot", "unset"), value);
        QSettings settings(QSettings::IniFormat, QSettings::UserScope, "Quillfen");
        EXPECT_EQ(settings.status(), QSettings::NoError);
        EXPECT_EQ(settings.value("Vellumark/Snapshot").toString().toStdString(), value)
            << test::readFile(sandbox.file());
        EXPECT_EQ(settings.value("Vellumark/Check1").toString(), "1");
    }
}

// Files as people and other programs write them, read by the store and by
// QSettings alike.
TEST(SettingsStore, HandWrittenFilesReadAsQSettingsReadsThem) {
    const char* const files[] = {
        "[Vellumark]\nSnapshot=abc\n",
        "\xEF\xBB\xBF[Vellumark]\r\nSnapshot = abc \r\n",
        "; comment\n[Vellumark]\n; Snapshot=no\nSnapshot=yes ; trailing comment\n",
        "[Vellumark]\nSnapshot=\"a, b\" , c\n",
        "[Vellumark]\nSnapshot=a,\n",
        "[Vellumark]\nSnapshot=\"two\nlines\"\n",
        "[Vellumark]\nSnapshot=one\\\n two\n",
        "[Vellumark]\nSnapshot=\\x41\\102\\q\\x\n",
        "[Vellumark]\nSnapshot=first\nSnapshot=last\n",
        "[General]\nVellumark\\Snapshot=from the top level\n",
        "[Vellumark]\nSnapshot=before\n[Other]\nx=1\n[Vellumark]\nSnapshot=after\n",
        "[%56ellumark]\n%53napshot=escaped names\n",
        "[vellumark]\nSnapshot=other letter case\n",
        "[Vellumark]\nSnapshot=\"unclosed\n",
        "[Vellumark]\nSnapshot=ends in a backslash \\",
        "[Vellumark]\nSnapshot=@@at\n",
        "[Vellumark]\nSnapshot=@ByteArray(\\xc3\\xbc)\n",
        "[Vellumark]\nSnapshot=@String(a\\0b)\n",
        "[Vellumark]\nSnapshot=\\xd83d\\xde00 and \\xd800 alone\n",
        "[Vellumark]\nSnapshot=bad \xC3 utf-8 \xFF\n",
        "[Vellumark]\nSnapshot=\n",
        "[Vellumark]\nCheck1=1\n",
    };
    for (const char* text : files) {
        SCOPED_TRACE(testing::PrintToString(std::string(text)));
        test::SettingsSandbox sandbox(false);
        test::writeFile(sandbox.file(), text);
        QSettings settings(QSettings::IniFormat, QSettings::UserScope, "Quillfen");
        const QVariant expected = settings.value("Vellumark/Snapshot");
        const std::string read = IniSettingsStore().get("Snapshot", "unset");
        if (!expected.isValid()) {
            EXPECT_EQ(read, "unset");
        } else if (expected.metaType().id() == QMetaType::QStringList) {
            EXPECT_EQ(read, expected.toStringList().join(", ").toStdString());
        } else {
            EXPECT_EQ(read, expected.toString().toStdString());
        }
    }
}

// Typed values hold no text; the store never decodes them (a damaged one
// made the decoder ask for gigabytes).
TEST(SettingsStore, TypedValuesReadAsMissing) {
    const char* const values[] = {
        "@Variant(\\0\\0\\0\\x7f\\0\\0\\0\\x12garbage)",
        "@Variant(\\0\\0\\0\\N10__cxxabivx2\\0\\0\\0\\x1)",
        "@Invalid()",
        "@Rect(1 2 3 4)",
        "@Size(1 2)",
        "@Point(1 2)",
    };
    for (const char* value : values) {
        SCOPED_TRACE(value);
        test::SettingsSandbox sandbox(false);
        test::writeFile(sandbox.file(),
                        std::string("[Vellumark]\nCheck1=") + value + "\nCheck2=0\n");
        IniSettingsStore store;
        EXPECT_EQ(store.get("Check1", "default"), "default");
        EXPECT_EQ(store.get("Check2", "default"), "0");
    }
}

// Garbage in the settings file gives the defaults, and the next write still
// works and reads back.
TEST(SettingsStore, GarbageFileGivesDefaultsAndAcceptsWrites) {
    std::mt19937 random(20261213);
    std::string randomBytes(64 * 1024, '\0');
    for (char& c : randomBytes) c = static_cast<char>(random());
    struct Case {
        const char* name;
        std::string text;
    };
    const Case cases[] = {
        {"random bytes", randomBytes},
        {"random bytes after the section", "[Vellumark]\n" + randomBytes},
        {"only NULs", std::string(4096, '\0')},
        {"NULs in a value", "[Vellumark]\nCheck1=" + std::string(3, '\0') + "\n"},
        {"a 16 MB line", std::string(16 << 20, 'x')},
        {"a 16 MB value", "[Vellumark]\nCheck1=" + std::string(16 << 20, '"')},
        {"invalid UTF-8", "[Vellumark]\nCheck1=\xC0\xAF\xED\xA0\x80\xF8\x88\x80\x80\x80\n"},
        {"a section without its bracket", "[Vellumark\nCheck1=0\n"},
        {"a line without equals", "[Vellumark]\nCheck1\n"},
        {"only quotes and backslashes", std::string(10000, '"') + std::string(10001, '\\')},
        {"an unclosed quote", "[Vellumark]\nCheck1=\"0\nCheck2=0\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        test::SettingsSandbox sandbox(false);
        test::writeFile(sandbox.file(), c.text);
        IniSettingsStore store;
        const std::string check1 = store.get("Check1", "default");
        EXPECT_EQ(store.get("Check2", "default"), "default");
        EXPECT_EQ(store.get("LastFolder", "default"), "default");

        store.put("Check2", "1");
        store.put("LastFolder", "/data");
        EXPECT_EQ(store.get("Check2", "default"), "1");
        EXPECT_EQ(IniSettingsStore().get("LastFolder", "default"), "/data");
        EXPECT_EQ(store.get("Check1", "default"), check1) << "the write changed another value";
    }
}

// A settings file that is there but cannot be read gives the defaults
// without waiting, and is never written over.
TEST(SettingsStore, FileThatCannotBeReadIsNeitherWaitedOnNorReplaced) {
    {
        test::SettingsSandbox sandbox(false);
        // A FIFO with no writer: opening it for reading would wait forever.
        ASSERT_EQ(mkfifo(sandbox.file().c_str(), 0600), 0);
        IniSettingsStore store;
        EXPECT_EQ(store.get("Check1", "default"), "default");
        EXPECT_THROW(store.put("Check1", "1"), Failure);
        struct stat info {};
        ASSERT_EQ(stat(sandbox.file().c_str(), &info), 0);
        EXPECT_TRUE(S_ISFIFO(info.st_mode));
    }
    // A file its owner may write but not read, in a folder the owner may
    // write, used by a user for whom permissions hold (nobody, as root).
    test::SettingsSandbox sandbox(false);
    const std::string before = "[Vellumark]\nCheck1=0\n[Other]\nx=1\n";
    test::writeFile(sandbox.file(), before);
    ASSERT_EQ(chmod(sandbox.file().c_str(), 0200), 0);
    std::string why;
    const std::optional<std::string> seen = test::AsUnprivilegedUser(
        {sandbox.folder(), sandbox.file()},
        [] {
            IniSettingsStore store;
            std::string outcome = store.get("Check1", "default") + "\n";
            try {
                store.put("Check1", "1");
                outcome += "written";
            } catch (const Failure& failure) {
                outcome += failure.what();
            }
            return outcome;
        },
        why);
    if (!seen) GTEST_SKIP() << why;
    EXPECT_EQ(*seen,
              "default\nPermission denied: cannot write the settings file " + sandbox.file());
    EXPECT_EQ(test::readFile(sandbox.file()), before);
    EXPECT_EQ(test::listFolder(sandbox.folder()), std::vector<std::string>{"Quillfen.ini"});
}

TEST(SettingsStore, WriteLeavesNoLockOrTemporaryFile) {
    test::SettingsSandbox sandbox(false);
    test::writeFile(sandbox.file(), "[Other]\nx=1\n");
    IniSettingsStore store;
    store.put("Check1", "1");
    store.put("Check1", "0");
    EXPECT_EQ(test::listFolder(sandbox.folder()), std::vector<std::string>{"Quillfen.ini"});
    EXPECT_EQ(test::readFile(sandbox.file()), "[Other]\nx=1\n\n[Vellumark]\nCheck1=0\n");
}

// A reader that keeps what it parsed (QSettings) sees a write of the same
// size made within one tick of the file system's clock.
TEST(SettingsStore, QuickWritesOfTheSameSizeAreSeenByQSettings) {
    test::SettingsSandbox sandbox(false);
    IniSettingsStore store;
    for (int round = 0; round < 50; ++round) {
        SCOPED_TRACE(round);
        const char* value = round % 2 == 0 ? "0" : "1";
        store.put("Check2", value);
        QSettings settings(QSettings::IniFormat, QSettings::UserScope, "Quillfen");
        ASSERT_EQ(settings.value("Vellumark/Check2").toString(), value);
    }
}

}  // namespace
}  // namespace vlmk
