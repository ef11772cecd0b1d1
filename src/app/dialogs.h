// The window's dialogs as its commands use them: message boxes, questions,
// the input box, the file dialogs and the folder picker. The window gives a
// Qt implementation; tests give a scripted one. Texts are UTF-8.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace vlmk {

enum class MessageButtons { Ok, YesNo, OkCancel, YesNoCancel };
enum class MessageIcon { None, Information, Warning, Critical, Question };
enum class Answer { Ok, Cancel, Yes, No };

// One file dialog: its title, its filter ("Text Files (*.txt);;All Files
// (*)" style), the folder and the file name it starts with.
struct FileDialogRequest {
    std::string title;
    std::string filter;
    std::string folder;
    std::string fileName;
};

class Dialogs {
public:
    virtual ~Dialogs() = default;

    // A modal message box; returns the button the user chose (Cancel or No
    // when the box was closed without a choice, Ok for an OK-only box).
    virtual Answer message(const std::string& text, const std::string& caption,
                           MessageButtons buttons, MessageIcon icon) = 0;

    // A modal input box; the entered text, or nothing when it was cancelled.
    virtual std::optional<std::string> input(const std::string& prompt, const std::string& caption,
                                             const std::string& initialText) = 0;

    // Full paths of the files chosen in an open dialog (several when
    // `multiSelect`), or none when it was cancelled.
    virtual std::vector<std::string> openFiles(const FileDialogRequest& request,
                                               bool multiSelect) = 0;

    // The full path chosen in a save dialog, or nothing when it was cancelled.
    virtual std::optional<std::string> saveFile(const FileDialogRequest& request) = 0;

    // The folder chosen in a folder picker starting at `initialFolder` (none
    // preselected when empty), or nothing when it was cancelled.
    virtual std::optional<std::string> pickFolder(const std::string& title,
                                                  const std::string& initialFolder) = 0;
};

}  // namespace vlmk
