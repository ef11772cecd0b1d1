// Fuzzes the sample list's stored value: scrambling and its settings text
// round-trip every path without a NUL byte, and any stored text, however
// damaged, loads as distinct existing paths without failing. The first byte
// picks the pass.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "samples/samples.h"
#include "support/host_fakes.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    const std::string_view input(reinterpret_cast<const char*>(data + 1), size - 1);

    if (data[0] & 1) {
        std::string path(input);
        std::replace(path.begin(), path.end(), '\0', '\x01');
        const std::string scrambled = vlmk::ScrambleText(path, vlmk::kScrambleKey);
        if (scrambled.size() != path.size() || scrambled.find('\0') != std::string::npos) {
            std::abort();
        }
        const std::string stored = vlmk::bytesToSettingsText(scrambled);
        if (vlmk::settingsTextToBytes(stored) != scrambled) std::abort();
        if (vlmk::UnscrambleText(scrambled, vlmk::kScrambleKey) != path) std::abort();
        return 0;
    }

    // Any stored text: decoding never grows it, and loading it adds only
    // paths that exist, each once.
    if (vlmk::settingsTextToBytes(input).size() > input.size()) std::abort();
    vlmk::test::MemorySettingsStore settings;
    settings.values[vlmk::kSnapshotKey] = std::string(input);
    vlmk::test::ScriptedDialogs dialogs;
    vlmk::test::RecordingShell shell;
    vlmk::test::VectorRowList inputs;
    const vlmk::SampleContext context{.settings = settings,
                                      .dialogs = dialogs,
                                      .shell = shell,
                                      .programFolder = "/nonexistent-program-folder",
                                      .appTitle = "Vellumark"};
    vlmk::LoadSampleFiles(inputs, context);
    for (std::size_t i = 0; i < inputs.rows.size(); ++i) {
        if (inputs.rows[i].empty() || inputs.rows[i].find('|') != std::string::npos) std::abort();
        for (std::size_t j = 0; j < i; ++j) {
            if (inputs.rows[j] == inputs.rows[i]) std::abort();
        }
    }
    if (dialogs.boxes.size() != 1) std::abort();
    return 0;
}
