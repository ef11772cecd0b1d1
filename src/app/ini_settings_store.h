// The settings store of the window: an INI file per user.
#pragma once

#include <string>
#include <string_view>

#include "host/settings_store.h"

namespace vlmk {

// The store as an INI file named "Quillfen.ini" in the user's configuration
// folder (QSettings' user scope: $XDG_CONFIG_HOME, else ~/.config, or the
// folder QSettings::setPath gave it), the section as its group, in the
// format QSettings reads and writes (see settings/ini_settings_text.h).
// Values are read and written as text by the store itself: no stored value
// is ever decoded as a typed value. Each call opens the file afresh, so two
// running copies see each other's last write. A file that cannot be parsed,
// or is no regular file, reads as empty.
//
// put() takes the file's lock, changes the one value and leaves every other
// byte as it was (a file that cannot be parsed is written anew), and replaces
// the file in one rename once the new one is on disk. It throws
// vlmk::Failure("Permission denied: cannot write the settings file PATH")
// when the file cannot be written, or is there but cannot be read (no
// regular file, no permission): such a file is never replaced.
class IniSettingsStore : public SettingsStore {
public:
    std::string get(std::string_view key, std::string_view defaultValue) const override;
    void put(std::string_view key, std::string_view value) override;
};

}  // namespace vlmk
