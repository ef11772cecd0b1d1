// Vellumark: the window.
#include <QApplication>
#include <QPixmap>
#include <QTimer>
#include <cstdlib>

#include "app/form1.h"
#include "platform/process_start.h"
#include "platform/tempfile.h"

int main(int argc, char** argv) {
    // First, before anything opens a file or starts a thread: a closed
    // standard descriptor is not taken by a download, and a signal that ends
    // the window (hang-up, termination, Ctrl-C in the starting shell, SIGUSR1,
    // a timer...) leaves no temporary download or half-written result file
    // behind; a write past the file-size limit fails instead of ending it.
    if (!vlmk::OpenStandardDescriptors()) return 2;
    vlmk::RemoveFilesOnSignals();
    QApplication app(argc, argv);
    vlmk::Form1 form;

    // tools/screenshot.sh and the install test only: save a picture of the
    // window (or of the box that holds up its start) to this file, then end.
    const QString screenshot = qEnvironmentVariable("VLMK_SCREENSHOT_FILE");
    if (!screenshot.isEmpty()) {
        QTimer::singleShot(3000, &form, [&form, screenshot] {
            QWidget* shown = form.isVisible() ? &form : QApplication::activeModalWidget();
            const bool saved = shown != nullptr && shown->grab().save(screenshot, "PNG");
            vlmk::RemoveAllTempFiles();
            std::_Exit(saved ? 0 : 1);
        });
    }

    form.Form_Load();
    form.show();
    const int status = app.exec();
    vlmk::RemoveAllTempFiles();
    return vlmk::FinishProcess(status);
}
