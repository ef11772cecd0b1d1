// The settings store of the window: an INI file per user, and the truth
// rule its two options are read with.
#pragma once

#include <string>
#include <string_view>

#include "host/settings_store.h"

namespace vlmk {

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
