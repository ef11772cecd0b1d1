// Scripted stand-ins for what the window reaches outside itself, and the
// set-up every window test shares: a QApplication on the offscreen platform
// and a settings folder of its own.
#pragma once

#include <QTemporaryDir>
#include <deque>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "app/dialogs.h"
#include "app/form1.h"
#include "app/row_list.h"
#include "app/shell_opener.h"
#include "engine/host.h"
#include "results/clipboard.h"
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

// Records every box and answers from scripts. A question with no scripted
// answer gets No (OK for an OK-only box); an input, file dialog or folder
// picker with none is cancelled.
class ScriptedDialogs : public Dialogs {
public:
    struct Box {
        std::string text;
        std::string caption;
        MessageButtons buttons;
        MessageIcon icon;
    };

    Answer message(const std::string& text, const std::string& caption, MessageButtons buttons,
                   MessageIcon icon) override;
    std::optional<std::string> input(const std::string& prompt, const std::string& caption,
                                     const std::string& initialText) override;
    std::vector<std::string> openFiles(const FileDialogRequest& request, bool multiSelect) override;
    std::optional<std::string> saveFile(const FileDialogRequest& request) override;
    std::optional<std::string> pickFolder(const std::string& title,
                                          const std::string& initialFolder) override;

    // The texts of the boxes shown, in order.
    std::vector<std::string> texts() const;
    // How many boxes showed exactly `text`.
    int countOf(const std::string& text) const;

    std::vector<Box> boxes;
    std::deque<Answer> answers;
    std::deque<std::optional<std::string>> inputs;
    std::deque<std::vector<std::string>> openAnswers;
    std::deque<std::optional<std::string>> saveAnswers;
    std::deque<std::optional<std::string>> folderAnswers;
    std::vector<FileDialogRequest> fileRequests;
    // Runs when a box is shown, before it is answered (a test's way to act
    // while a modal box is open).
    std::function<void(const Box&)> onMessage;
};

class RecordingShell : public ShellOpener {
public:
    bool openAddress(const std::string& address) override;
    bool openFolder(const std::string& path) override;
    std::vector<std::string> addresses;
    std::vector<std::string> folders;
};

class MemoryClipboard : public Clipboard {
public:
    void clear() override { text_.clear(); }
    void setText(const std::string& text) override { text_ = text; }
    std::string text() const override { return text_; }

private:
    std::string text_;
};

// A row list over a vector; selected is settable.
class VectorRowList : public RowList {
public:
    int count() const override { return static_cast<int>(rows.size()); }
    std::string textAt(int position) const override;
    void append(std::string_view text) override { rows.emplace_back(text); }
    void setTextAt(int position, std::string_view text) override;
    void remove(int position) override;
    void clear() override { rows.clear(); }
    int selectedPosition() const override { return selected; }

    std::vector<std::string> rows;
    int selected = 0;
};

// Writes a file, creating the folders on its path first.
void writeFileAt(const std::string& path, std::string_view bytes);

class CountingEventLoop : public EventLoop {
public:
    void yield() override { ++yields; }
    int yields = 0;
};

// A window wired to the fakes above, in a loopback settings sandbox, with a
// program folder of its own (no samples unless a test writes some). Its
// ping always answers; closing it only counts.
class TestWindow {
public:
    explicit TestWindow(ExtractionSettings extraction = {});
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
