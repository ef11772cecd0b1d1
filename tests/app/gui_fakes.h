// The set-up every window test shares: a QApplication on the offscreen
// platform and a settings folder of its own.
#pragma once

#include <QTemporaryDir>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "app/form1.h"
#include "support/host_fakes.h"
#include "support/test_support.h"

namespace vlmk::test {

// Creates the QApplication (offscreen unless QT_QPA_PLATFORM says otherwise)
// on the first call; it lives until the tests end.
void ensureApplication();

// Points the user-scope INI settings at a fresh temporary folder for its
// lifetime. `loopback` stores PingHost 127.0.0.1 and an empty HomePage, so
// nothing the window starts leaves the machine.
class SettingsSandbox {
public:
    explicit SettingsSandbox(bool loopback = true);
    ~SettingsSandbox();
    std::string folder() const;
    // The INI file the store writes.
    std::string file() const;

private:
    QTemporaryDir dir_;
};

// A window wired to the fakes of host_fakes.h, in a loopback settings
// sandbox, with a program folder of its own (no samples unless a test writes some). Its
// ping always answers; closing it only counts.
class TestWindow {
public:
    // `yieldClock`: the milliseconds the window's yield reads; empty: the
    // system's steady clock. `observer`, when given, is told of each entry
    // a run reaches and finishes.
    explicit TestWindow(ExtractionSettings extraction = {},
                        std::function<std::int64_t()> yieldClock = {},
                        RunObserver* observer = nullptr);
    Form1& form() { return *form_; }

    SettingsSandbox sandbox;
    TempDir program;
    ScriptedDialogs dialogs;
    RecordingShell shell;
    MemoryClipboard clipboard;
    int ended = 0;

private:
    std::unique_ptr<Form1> form_;
};

}  // namespace vlmk::test
