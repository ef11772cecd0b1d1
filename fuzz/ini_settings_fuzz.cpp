// Fuzzes the settings file reader: any bytes as the INI file, then every
// value the window reads from it, through the same decoding the window
// applies (the truth rule of the two options, the sample list's text).
// Reading never fails but with "Type mismatch" from the truth rule.
#include <fcntl.h>
#include <sys/stat.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>

#include "app/ini_settings_store.h"
#include "platform/failure.h"
#include "samples/samples.h"

namespace {

std::filesystem::path settingsFile;

void removeFolder() {
    std::error_code error;
    std::filesystem::remove_all(settingsFile.parent_path(), error);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    // A configuration folder of the harness's own, so no user's settings
    // are read or written.
    char folder[] = "/tmp/vlmk-ini-fuzz-XXXXXX";
    if (mkdtemp(folder) == nullptr) std::abort();
    setenv("XDG_CONFIG_HOME", folder, 1);
    settingsFile =
        std::filesystem::path(folder) / (std::string(vlmk::kSettingsApplication) + ".ini");
    std::atexit(removeFolder);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    {
        std::ofstream out(settingsFile, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    }
    // A time of its own for every input, so no cache takes it for the last.
    static long long tick = 1'000'000'000;
    const timespec times[2] = {{++tick, 0}, {tick, 0}};
    if (utimensat(AT_FDCWD, settingsFile.c_str(), times, 0) != 0) std::abort();

    const vlmk::IniSettingsStore store;
    for (const char* key : {"Check1", "Check2"}) {
        try {
            vlmk::readTruth(store.get(key, "0"));
        } catch (const vlmk::Failure& error) {
            if (std::string_view(error.what()) != "Type mismatch") std::abort();
        }
    }
    const std::string stored = store.get(vlmk::kSnapshotKey, "");
    const std::string list =
        vlmk::UnscrambleText(vlmk::settingsTextToBytes(stored), vlmk::kScrambleKey);
    if (list.size() > stored.size()) std::abort();
    store.get("LastFolder", "");
    return 0;
}
