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

Answer ScriptedDialogs::message(const std::string& text, const std::string& caption,
                                MessageButtons buttons, MessageIcon icon) {
    boxes.push_back({text, caption, buttons, icon});
    if (onMessage) onMessage(boxes.back());
    if (!answers.empty() && buttons != MessageButtons::Ok) {
        const Answer answer = answers.front();
        answers.pop_front();
        return answer;
    }
    return buttons == MessageButtons::Ok ? Answer::Ok : Answer::No;
}

std::optional<std::string> ScriptedDialogs::input(const std::string& prompt,
                                                  const std::string& caption,
                                                  const std::string& initialText) {
    boxes.push_back({prompt, caption, MessageButtons::OkCancel, MessageIcon::None});
    (void)initialText;
    if (inputs.empty()) return std::nullopt;
    auto answer = inputs.front();
    inputs.pop_front();
    return answer;
}

std::vector<std::string> ScriptedDialogs::openFiles(const FileDialogRequest& request, bool) {
    fileRequests.push_back(request);
    if (openAnswers.empty()) return {};
    auto answer = openAnswers.front();
    openAnswers.pop_front();
    return answer;
}

std::optional<std::string> ScriptedDialogs::saveFile(const FileDialogRequest& request) {
    fileRequests.push_back(request);
    if (saveAnswers.empty()) return std::nullopt;
    auto answer = saveAnswers.front();
    saveAnswers.pop_front();
    return answer;
}

std::optional<std::string> ScriptedDialogs::pickFolder(const std::string& title,
                                                       const std::string& initialFolder) {
    fileRequests.push_back({title, "", initialFolder, ""});
    if (folderAnswers.empty()) return std::nullopt;
    auto answer = folderAnswers.front();
    folderAnswers.pop_front();
    return answer;
}

std::vector<std::string> ScriptedDialogs::texts() const {
    std::vector<std::string> result;
    for (const Box& box : boxes) result.push_back(box.text);
    return result;
}

int ScriptedDialogs::countOf(const std::string& text) const {
    return static_cast<int>(std::count_if(boxes.begin(), boxes.end(),
                                          [&](const Box& box) { return box.text == text; }));
}

bool RecordingShell::openAddress(const std::string& address) {
    addresses.push_back(address);
    return true;
}

bool RecordingShell::openFolder(const std::string& path) {
    folders.push_back(path);
    return true;
}

void writeFileAt(const std::string& path, std::string_view bytes) {
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    writeFile(path, bytes);
}

TestWindow::TestWindow(ExtractionSettings extraction) {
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
    form_ = std::make_unique<Form1>(std::move(services));
}

std::string VectorRowList::textAt(int position) const {
    if (position < 1 || position > count()) throw Failure(kNoSuchRow);
    return rows[static_cast<std::size_t>(position - 1)];
}

void VectorRowList::setTextAt(int position, std::string_view text) {
    if (position < 1 || position > count()) throw Failure(kNoSuchRow);
    rows[static_cast<std::size_t>(position - 1)] = std::string(text);
}

void VectorRowList::remove(int position) {
    if (position < 1 || position > count()) throw Failure(kNoSuchRow);
    rows.erase(rows.begin() + (position - 1));
}

}  // namespace vlmk::test
