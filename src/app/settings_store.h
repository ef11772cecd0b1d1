// The per-user settings store: named text values under the application name
// "Quillfen" and the section "Vellumark". Every value is read when it is
// needed and written at once when it changes; nothing is held in memory.
#pragma once

#include <string>
#include <string_view>

namespace vlmk {

inline constexpr const char* kSettingsApplication = "Quillfen";
inline constexpr const char* kSettingsSection = "Vellumark";

class SettingsStore {
public:
    virtual ~SettingsStore() = default;
    // The stored text, or `defaultValue` when nothing is stored. Creates
    // nothing.
    virtual std::string get(std::string_view key, std::string_view defaultValue) const = 0;
    // Stores the text at once; throws vlmk::Failure when it cannot be written.
    virtual void put(std::string_view key, std::string_view value) = 0;
};

// The store as an INI file named "Quillfen.ini" in the user's configuration
// folder (QSettings' user scope: $XDG_CONFIG_HOME, else ~/.config), the
// section as its group. Each call opens the file afresh, so two running
// copies see each other's last write; every write is synced to disk before
// it returns. A file that cannot be parsed reads as empty.
class IniSettingsStore : public SettingsStore {
public:
    std::string get(std::string_view key, std::string_view defaultValue) const override;
    void put(std::string_view key, std::string_view value) override;
};

// Reads a stored text as a truth value: a number is true when it is not 0,
// and the words True and False (any letter case) read as such; blanks
// around it are ignored. Throws vlmk::Failure("Type mismatch") for any other
// text.
bool readTruth(std::string_view text);

}  // namespace vlmk
