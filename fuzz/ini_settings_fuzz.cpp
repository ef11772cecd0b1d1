// Fuzzes the settings file's text: any bytes as the INI file. Every value
// the window reads from it goes through the same decoding the window
// applies (the truth rule of the two options, the sample list's text);
// reading never fails but with "Type mismatch" from the truth rule. Then one
// value is written into the text: it must read back as written, every other
// value must keep what it read before, and the result must parse.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <iterator>
#include <optional>
#include <string>
#include <string_view>

#include "host/settings_store.h"
#include "platform/failure.h"
#include "samples/samples.h"
#include "settings/ini_settings_text.h"
#include "settings/truth_value.h"

namespace {

bool isValidUtf8(std::string_view text) {
    for (std::size_t i = 0; i < text.size();) {
        const auto lead = static_cast<unsigned char>(text[i]);
        const std::size_t length = lead < 0x80                    ? 1
                                   : lead >= 0xC2 && lead <= 0xDF ? 2
                                   : lead >= 0xE0 && lead <= 0xEF ? 3
                                   : lead >= 0xF0 && lead <= 0xF4 ? 4
                                                                  : 0;
        if (length == 0 || i + length > text.size()) return false;
        const auto second = static_cast<unsigned char>(text[i + (length > 1 ? 1 : 0)]);
        if ((lead == 0xE0 && second < 0xA0) || (lead == 0xED && second > 0x9F) ||
            (lead == 0xF0 && second < 0x90) || (lead == 0xF4 && second > 0x8F)) {
            return false;
        }
        for (std::size_t k = 1; k < length; ++k) {
            if ((static_cast<unsigned char>(text[i + k]) & 0xC0) != 0x80) return false;
        }
        i += length;
    }
    return true;
}

void checkWrite(std::string_view file) {
    struct Key {
        const char* section;
        const char* name;
    };
    static constexpr Key keys[] = {{"Vellumark", "Check1"},
                                   {"Vellumark", "Check2"},
                                   {"Vellumark", "Snapshot"},
                                   {"Vellumark", "a"},
                                   {"Other", "a"}};
    constexpr std::size_t count = std::size(keys);
    std::optional<std::string> before[count];
    for (std::size_t k = 0; k < count; ++k) {
        before[k] = vlmk::ini::findValue(file, keys[k].section, keys[k].name);
    }
    const bool parsable = vlmk::ini::isParsable(file);
    // The value: the file's last bytes, whatever they are.
    const std::string_view value =
        file.substr(file.size() - std::min<std::size_t>(file.size(), 40));
    const std::size_t target = file.size() % count;
    const std::string written =
        vlmk::ini::withValue(file, keys[target].section, keys[target].name, value);
    if (!vlmk::ini::isParsable(written)) std::abort();
    const std::optional<std::string> readBack =
        vlmk::ini::findValue(written, keys[target].section, keys[target].name);
    const std::optional<std::string> alone = vlmk::ini::findValue(
        vlmk::ini::withValue("", keys[target].section, keys[target].name, value),
        keys[target].section, keys[target].name);
    if (!readBack || readBack != alone) std::abort();
    if (isValidUtf8(value) && *readBack != value) std::abort();
    for (std::size_t k = 0; k < count; ++k) {
        if (k == target) continue;
        const std::optional<std::string> after =
            vlmk::ini::findValue(written, keys[k].section, keys[k].name);
        if (after != (parsable ? before[k] : std::nullopt)) std::abort();
    }
}

// What the window's store gives for `key`: the file's value, else the
// default.
std::string stored(std::string_view file, const char* key, const char* defaultValue) {
    return vlmk::ini::findValue(file, vlmk::kSettingsSection, key).value_or(defaultValue);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view file(reinterpret_cast<const char*>(data), size);
    checkWrite(file);
    for (const char* key : {"Check1", "Check2"}) {
        try {
            vlmk::readTruth(stored(file, key, "0"));
        } catch (const vlmk::Failure& error) {
            if (std::string_view(error.what()) != "Type mismatch") std::abort();
        }
    }
    const std::string snapshot = stored(file, vlmk::kSnapshotKey, "");
    const std::string list =
        vlmk::UnscrambleText(vlmk::settingsTextToBytes(snapshot), vlmk::kScrambleKey);
    if (list.size() > snapshot.size()) std::abort();
    stored(file, "LastFolder", "");
    return 0;
}
