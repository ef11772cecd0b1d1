// Everything the window reaches outside itself (dialogs, the shell, the
// clipboard, the settings, the file system, the pointer's place, ping, the
// clock's draw, the end of the process), so tests replace each of them, and
// the one place that makes the real services for those left empty.
#pragma once

#include <QWidget>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "engine/extraction.h"
#include "engine/run_host.h"
#include "host/clipboard.h"
#include "host/dialogs.h"
#include "host/pointer.h"
#include "host/settings_store.h"
#include "host/shell_opener.h"
#include "platform/filesystem.h"
#include "window_logic/startup.h"

namespace vlmk {

// The engine's settings in the window. Each turn of the event loop costs
// the window a flush of the found rows and a repaint, so the run works
// 10 ms between turns: half the turns of the engine's default, and pauses
// still far below what a user notices.
inline ExtractionSettings windowExtractionSettings() {
    ExtractionSettings settings;
    settings.yieldBudget = std::chrono::milliseconds(10);
    return settings;
}

// Each member left empty gets the real service (fillDefaultServices).
struct Form1Services {
    // Qt dialogs over the window, QDesktopServices, the system clipboard, the
    // INI settings store.
    Dialogs* dialogs = nullptr;
    ShellOpener* shell = nullptr;
    Clipboard* clipboard = nullptr;
    SettingsStore* settings = nullptr;
    // The file system of the folder walks; empty: the system's.
    FileSystem* files = nullptr;
    // The pointer's place on the screen; empty: QCursor::pos().
    PointerPosition* screen = nullptr;
    // The program's folder (Samples, x/o.cjs, HAND-M.CUR); empty: the one
    // FindProgramFolder finds from the executable's folder.
    std::string programFolder;
    // One ping of a host; empty: `ping` through GetCommandOutput.
    PingRunner ping;
    // VisitHomePage's draw from 1 to 100; empty: drawOneInHundred.
    std::function<int()> drawHomePageNumber;
    // Ends the process when the window is closed; empty: endProcessNow (see
    // Form1::closeEvent).
    std::function<void()> endProcess;
    // Milliseconds on a steady clock, read by yieldToEvents to keep to its
    // budget; empty: the system's steady clock.
    std::function<std::int64_t()> yieldClock;
    // Told of each entry a run reaches and finishes, after the window's own
    // progress caption; optional, never filled.
    RunObserver* runObserver = nullptr;
    ExtractionSettings extraction = windowExtractionSettings();
};

// How closing the window ends the process: every temporary file is removed
// and the process ends at once with status 0, without unwinding or running
// exit handlers. Worker threads of a run may still be downloading or
// scanning, and the run's own loop may be further up the stack, so
// destructors must not run beside them. Settings need nothing: each write
// was synced when it was made.
[[noreturn]] void endProcessNow();

// The real services made for a window, owned by it.
struct OwnedServices {
    std::unique_ptr<Dialogs> dialogs;
    std::unique_ptr<ShellOpener> shell;
    std::unique_ptr<Clipboard> clipboard;
    std::unique_ptr<SettingsStore> settings;
    std::unique_ptr<FileSystem> files;
    std::unique_ptr<PointerPosition> screen;
};

// Fills every empty member of `services` with the real service: the dialogs
// are owned by `window`, and the real ping yields to `events` before every
// read. The services it makes are held by the result, which must outlive
// every use of `services`.
OwnedServices fillDefaultServices(Form1Services& services, QWidget& window, EventLoop& events);

}  // namespace vlmk
