#include "gui_fakes.h"

#include <QApplication>
#include <QDir>
#include <QSettings>
#include <algorithm>
#include <filesystem>

#include "platform/failure.h"
#include "support/test_support.h"

namespace vlmk::test {

void ensureApplication() {
    if (QApplication::instance() != nullptr) return;
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    static int argc = 1;
    static char name[] = "vlmk_gui_tests";
    static char* argv[] = {name, nullptr};
    // Deliberately never destroyed: it must outlive every widget of every
    // test, and the process ends right after the last one.
    new QApplication(argc, argv);
}

SettingsSandbox::SettingsSandbox(bool loopback) {
    ensureApplication();
    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, dir_.path());
    if (loopback) {
        QSettings settings(QSettings::IniFormat, QSettings::UserScope, "Quillfen");
        settings.beginGroup("Vellumark");
        settings.setValue("PingHost", "127.0.0.1");
        settings.setValue("HomePage", "");
        settings.sync();
    }
}

SettingsSandbox::~SettingsSandbox() {
    // Whatever a later test forgets to set up still lands in a folder that
    // no longer exists rather than in the user's real settings.
    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope,
                       QDir::temp().filePath("vlmk-no-settings"));
}

std::string SettingsSandbox::folder() const { return dir_.path().toStdString(); }

std::string SettingsSandbox::file() const { return folder() + "/Quillfen.ini"; }

TestWindow::TestWindow(ExtractionSettings extraction, std::function<std::int64_t()> yieldClock,
                       RunObserver* observer) {
    Form1Services services;
    services.dialogs = &dialogs;
    services.shell = &shell;
    services.clipboard = &clipboard;
    services.programFolder = program.path();
    services.ping = [](const std::string&) {
        return std::string("64 bytes from 127.0.0.1: icmp_seq=1 ttl=64 time=0.04 ms\n");
    };
    services.drawHomePageNumber = [] { return 1; };
    services.endProcess = [this] { ++ended; };
    services.extraction = extraction;
    services.yieldClock = std::move(yieldClock);
    services.runObserver = observer;
    form_ = std::make_unique<Form1>(std::move(services));
}

}  // namespace vlmk::test
