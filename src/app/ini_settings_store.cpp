#include "app/ini_settings_store.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QDir>
#include <QFileInfo>
#include <QLockFile>
#include <QSaveFile>
#include <QSettings>
#include <cerrno>
#include <optional>

#include "platform/failure.h"
#include "settings/ini_settings_text.h"

namespace vlmk {
namespace {

// The file where QSettings keeps the user's INI settings of this
// application, wherever QSettings::setPath put that folder. Asked of an
// instance for another name, which no file holds, so the settings file
// itself is never parsed by QSettings.
QString settingsFilePath() {
    const QSettings probe(QSettings::IniFormat, QSettings::UserScope,
                          QStringLiteral("vellumark-settings-folder-probe"));
    return QFileInfo(probe.fileName()).absolutePath() + QLatin1Char('/') +
           QString::fromUtf8(kSettingsApplication) + QStringLiteral(".ini");
}

struct FileText {
    enum class State {
        Missing,   // nothing there (yet)
        Read,      // `text` holds the whole file
        Unusable,  // there, but no regular file or not readable
    };
    State state = State::Missing;
    std::string text;
    timespec modified{};
};

// The settings file as it is now. Whatever is no regular file (a folder, a
// FIFO with no writer) is never waited on.
FileText readSettingsFile(const QString& path) {
    FileText file;
    const QByteArray name = QFile::encodeName(path);
    const int fd = ::open(name.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        if (errno != ENOENT && errno != ENOTDIR) file.state = FileText::State::Unusable;
        return file;
    }
    file.state = FileText::State::Unusable;
    struct stat info {};
    if (::fstat(fd, &info) == 0 && S_ISREG(info.st_mode)) {
        file.state = FileText::State::Read;
        file.modified = info.st_mtim;
        char buffer[65536];
        for (;;) {
            const ssize_t got = ::read(fd, buffer, sizeof buffer);
            if (got < 0 && errno == EINTR) continue;
            if (got < 0) {
                file.state = FileText::State::Unusable;
                file.text.clear();
                break;
            }
            if (got == 0) break;
            file.text.append(buffer, static_cast<std::size_t>(got));
        }
    }
    ::close(fd);
    return file;
}

[[noreturn]] void failWrite(const QString& path) {
    throw Failure("Permission denied: cannot write the settings file " + path.toStdString());
}

// Readers that keep what they parsed (QSettings among them) take a file
// whose size and time of change, to the millisecond, have not changed for
// the same file. Every write therefore leaves a later time than the file it
// replaces, even within one tick of the file system's clock.
void stampLaterThan(int fd, const timespec& previous) {
    struct stat info {};
    if (::fstat(fd, &info) != 0) return;
    const auto milliseconds = [](const timespec& t) {
        return static_cast<long long>(t.tv_sec) * 1000 + t.tv_nsec / 1'000'000;
    };
    if (milliseconds(info.st_mtim) > milliseconds(previous)) return;
    const long long later = milliseconds(previous) + 1;
    const timespec times[2] = {{0, UTIME_OMIT},
                               {static_cast<time_t>(later / 1000), (later % 1000) * 1'000'000}};
    ::futimens(fd, times);
}

}  // namespace

std::string IniSettingsStore::get(std::string_view key, std::string_view defaultValue) const {
    const FileText file = readSettingsFile(settingsFilePath());
    std::optional<std::string> value = ini::findValue(file.text, kSettingsSection, key);
    return value ? std::move(*value) : std::string(defaultValue);
}

void IniSettingsStore::put(std::string_view key, std::string_view value) {
    const QString path = settingsFilePath();
    QDir().mkpath(QFileInfo(path).absolutePath());
    // The same lock file QSettings takes, so two running copies do not
    // lose each other's write.
    QLockFile lock(path + QStringLiteral(".lock"));
    if (!lock.tryLock(10'000)) failWrite(path);
    const FileText old = readSettingsFile(path);
    // A file that is there but cannot be read is not written over: its
    // other values would be lost.
    if (old.state == FileText::State::Unusable) failWrite(path);
    const std::string text = ini::withValue(old.text, kSettingsSection, key, value);
    // Written beside the file and renamed over it once on disk, so a crash
    // leaves either the old file or the new one.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) failWrite(path);
    if (file.write(text.data(), static_cast<qint64>(text.size())) !=
            static_cast<qint64>(text.size()) ||
        !file.flush()) {
        file.cancelWriting();
        failWrite(path);
    }
    if (old.state == FileText::State::Read) stampLaterThan(file.handle(), old.modified);
    if (!file.commit()) failWrite(path);
}

}  // namespace vlmk
