/*
 * Fills the window's service table with real implementations wherever the caller left a member
 * empty, and supplies the steady millisecond clock and the immediate process end used as defaults.
 * The objects it creates are handed back in OwnedServices, while only raw pointers go into the
 * table, so the returned holder decides how long they live.
 */
#include "app/form1_services.h"

#include <QCoreApplication>
#include <cstdio>
#include <cstdlib>

#include "app/ini_settings_store.h"
#include "app/input_list_events.h"
#include "app/qt_clipboard.h"
#include "app/qt_services.h"
#include "platform/filesystem.h"
#include "platform/posix_file_system.h"
#include "platform/program_folder.h"
#include "platform/tempfile.h"

namespace vlmk {
namespace {

// Points `service`, when empty, at a new Real made from `arguments` and kept
// in `owned`.
template <class Real, class Interface, class... Arguments>
void fallBack(Interface*& service, std::unique_ptr<Interface>& owned, Arguments&&... arguments) {
    // A service the caller supplied is never replaced, and its owned slot stays empty.
    if (service != nullptr) return;
    owned = std::make_unique<Real>(std::forward<Arguments>(arguments)...);
    service = owned.get();
}

std::int64_t steadyMilliseconds() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

}  // namespace

void endProcessNow() {
    RemoveAllTempFiles();
    std::fflush(nullptr);
    // _Exit skips destructors and exit handlers and does not flush stdio, hence the fflush of
    // every output stream first.
    std::_Exit(0);
}

OwnedServices fillDefaultServices(Form1Services& services, QWidget& window, EventLoop& events) {
    OwnedServices owned;
    fallBack<QtDialogs>(services.dialogs, owned.dialogs, &window);
    fallBack<QtShellOpener>(services.shell, owned.shell);
    fallBack<QtClipboard>(services.clipboard, owned.clipboard);
    fallBack<IniSettingsStore>(services.settings, owned.settings);
    fallBack<PosixFileSystem>(services.files, owned.files);
    fallBack<QtPointerPosition>(services.screen, owned.screen);
    if (services.programFolder.empty()) {
        services.programFolder =
            FindProgramFolder(QCoreApplication::applicationDirPath().toStdString(), PathExists);
    }
    if (!services.ping) {
        // events is captured by reference, so the EventLoop must outlive every call of
        // services.ping.
        services.ping = [&events](const std::string& host) { return runPing(host, &events); };
    }
    if (!services.drawHomePageNumber) services.drawHomePageNumber = drawOneInHundred;
    if (!services.endProcess) services.endProcess = endProcessNow;
    if (!services.yieldClock) services.yieldClock = steadyMilliseconds;
    return owned;
}

}  // namespace vlmk
