#include "app/ini_settings_store.h"

#include <QDateTime>
#include <QFileInfo>
#include <QSettings>
#include <cctype>
#include <charconv>
#include <mutex>

#include "platform/failure.h"

namespace vlmk {
namespace {

QString toQString(std::string_view text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

bool equalsIgnoringCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (std::tolower(static_cast<unsigned char>(a[i])) !=
            std::tolower(static_cast<unsigned char>(b[i]))) {
            return false;
        }
    }
    return true;
}

// A decimal number: sign, digits with at most one point, optional exponent.
bool isDecimalNumber(std::string_view text) {
    std::size_t i = 0;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) ++i;
    std::size_t digits = 0;
    bool point = false;
    for (; i < text.size(); ++i) {
        if (std::isdigit(static_cast<unsigned char>(text[i]))) {
            ++digits;
        } else if (text[i] == '.' && !point) {
            point = true;
        } else {
            break;
        }
    }
    if (digits == 0) return false;
    if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
        ++i;
        if (i < text.size() && (text[i] == '+' || text[i] == '-')) ++i;
        std::size_t exponentDigits = 0;
        while (i < text.size() && std::isdigit(static_cast<unsigned char>(text[i]))) {
            ++i;
            ++exponentDigits;
        }
        if (exponentDigits == 0) return false;
    }
    return i == text.size();
}

// QSettings reports a file it cannot parse only when it parses it; later
// instances take the parsed contents from its cache while the file stays as
// it was. The store remembers such a file the same way, so it keeps reading
// as empty until it changes.
bool isUnparsable(const QSettings& settings) {
    struct Seen {
        QString path;
        QDateTime modified;
        qint64 size = -1;
    };
    static std::mutex mutex;
    static Seen unparsable;
    const QFileInfo info(settings.fileName());
    std::lock_guard lock(mutex);
    if (settings.status() == QSettings::FormatError) {
        unparsable = {info.absoluteFilePath(), info.lastModified(), info.size()};
        return true;
    }
    return unparsable.path == info.absoluteFilePath() && unparsable.size == info.size() &&
           unparsable.modified == info.lastModified();
}

}  // namespace

std::string IniSettingsStore::get(std::string_view key, std::string_view defaultValue) const {
    QSettings settings(QSettings::IniFormat, QSettings::UserScope, kSettingsApplication);
    if (isUnparsable(settings)) return std::string(defaultValue);
    settings.beginGroup(kSettingsSection);
    const QVariant value = settings.value(toQString(key));
    if (!value.isValid()) return std::string(defaultValue);
    // A key written by hand as a list (a, b) reads back as a list; join it
    // the way it was written rather than lose it.
    if (value.metaType().id() == QMetaType::QStringList) {
        return value.toStringList().join(QStringLiteral(", ")).toStdString();
    }
    return value.toString().toStdString();
}

void IniSettingsStore::put(std::string_view key, std::string_view value) {
    QSettings settings(QSettings::IniFormat, QSettings::UserScope, kSettingsApplication);
    // A file that reads as empty is written anew, so values that could not
    // be read before do not come back with this write.
    if (isUnparsable(settings)) settings.clear();
    settings.beginGroup(kSettingsSection);
    settings.setValue(toQString(key), toQString(value));
    settings.sync();
    if (settings.status() == QSettings::AccessError) {
        throw Failure("Permission denied: cannot write the settings file " +
                      settings.fileName().toStdString());
    }
}

bool readTruth(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
    if (equalsIgnoringCase(text, "true")) return true;
    if (equalsIgnoringCase(text, "false")) return false;
    if (!isDecimalNumber(text)) throw Failure("Type mismatch");
    double number = 0;
    const char* first = text.data();
    if (*first == '+') ++first;
    const auto [end, error] = std::from_chars(first, text.data() + text.size(), number);
    if (error == std::errc::result_out_of_range) {
        // Too large is not 0; too small to tell from 0 reads as 0.
        return text.find("e-") == std::string_view::npos &&
               text.find("E-") == std::string_view::npos;
    }
    if (error != std::errc() || end != text.data() + text.size()) throw Failure("Type mismatch");
    return number != 0;
}

}  // namespace vlmk
