// The sample documents shipped in the "Samples" folder beside the program:
// recording their paths at the first start (the sample list, kept scrambled
// under the settings key "Snapshot") and loading them into the input list.
//
// Paths are UTF-8. Scrambling works on bytes: the path's UTF-8 bytes are
// scrambled one by one, and the settings value holds each scrambled byte as
// the character with the same code (U+0001 to U+00FF), since settings values
// are text.
#pragma once

#include <string>
#include <string_view>

#include "engine/report.h"
#include "engine/run_host.h"
#include "host/dialogs.h"
#include "host/row_list.h"
#include "host/settings_store.h"
#include "host/shell_opener.h"

namespace vlmk {

inline constexpr const char* kPushButton3Location =
    "in Vellumark2021/08/31.Form1.PushButton3_Click ";
inline constexpr std::string_view kScrambleKey = "quorlent";
inline constexpr const char* kSnapshotKey = "Snapshot";
inline constexpr const char* kOpenSamplesQuestion =
    "Would you like this software to open the folder where these sample files are stored (so "
    "that you can view them before working with them)?";

// Each byte a of `text` with the key byte k at its place (the key repeats):
// a + k, less 255 when that reaches 256. `events`, when given, is yielded to
// once per byte. The result has the length of `text`.
std::string ScrambleText(std::string_view text, std::string_view key, EventLoop* events = nullptr);
// The reverse: a - k, plus 255 when that is 0 or less. Restores every text
// whose bytes are 1 to 255.
std::string UnscrambleText(std::string_view text, std::string_view key,
                           EventLoop* events = nullptr);

// True when some row of `list` is exactly `text` (letter case counts).
bool ListContains(const InputList& list, std::string_view text);

// The settings value that holds `bytes` (one character per byte), and back.
// A character above U+00FF, which no scrambled text holds, becomes "?".
std::string bytesToSettingsText(std::string_view bytes);
std::string settingsTextToBytes(std::string_view text);

// What the sample commands work with.
struct SampleContext {
    SettingsStore& settings;
    Dialogs& dialogs;
    ShellOpener& shell;
    // The program's folder; the samples are in its "Samples" folder.
    std::string programFolder;
    // Caption of the question.
    std::string appTitle;
    EventLoop* events = nullptr;
};

// Records every file of the sample folder ("*.*", sorted as ListFiles
// returns them) as the sample list: full paths joined with "|", scrambled,
// stored as "Snapshot" (also when empty). Throws vlmk::Failure when the
// folder cannot be listed or the value cannot be stored.
void PrepareSampleList(const SampleContext& context);

// Appends every recorded sample that still exists and is not yet a row of
// `inputs`, in recorded order; then asks whether to open the sample folder
// and, on Yes, has the shell show it.
void LoadSampleFiles(RowList& inputs, const SampleContext& context);

// "Load Sample/Example Files": LoadSampleFiles on `inputs` as step 100; a
// failure is reported under kPushButton3Location.
void PushButton3_Click(RowList& inputs, const SampleContext& context, Reporter& reporter);

}  // namespace vlmk
