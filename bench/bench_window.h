// What the window benchmarks share: settings in a throw-away folder (the
// start-up ping goes to 127.0.0.1, no home page, no snapshot), and window
// services that open nothing and end nothing, around the benchmark's own
// scripted dialogs. Nothing leaves the machine.
#pragma once

#include <QSettings>
#include <QTemporaryDir>
#include <string>

#include "app/form1.h"

namespace vlmk::bench {

class NoShell : public ShellOpener {
public:
    bool openAddress(const std::string&) override { return false; }
    bool openFolder(const std::string&) override { return false; }
};

// Points the window's settings at `scratch` and writes the harmless ones.
inline void UseThrowAwaySettings(const QTemporaryDir& scratch) {
    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, scratch.path());
    QSettings settings(QSettings::IniFormat, QSettings::UserScope, "Quillfen");
    settings.setValue("Vellumark/PingHost", "127.0.0.1");
    settings.setValue("Vellumark/HomePage", "");
    settings.setValue("Vellumark/Snapshot", "-");
}

// `dialogs` and `shell` must outlive the window; `scratch` is its program folder.
inline Form1Services BenchServices(Dialogs& dialogs, ShellOpener& shell,
                                   const QTemporaryDir& scratch) {
    Form1Services services;
    services.dialogs = &dialogs;
    services.shell = &shell;
    services.programFolder = scratch.path().toStdString();
    services.ping = [](const std::string&) { return std::string("64 bytes from 127.0.0.1"); };
    services.drawHomePageNumber = [] { return 1; };
    services.endProcess = [] {};
    return services;
}

}  // namespace vlmk::bench
