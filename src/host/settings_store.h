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

}  // namespace vlmk
