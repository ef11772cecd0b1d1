// The dialogs a command shows: message boxes, questions, the input box, the
// file dialogs and the folder picker. The window gives a Qt implementation;
// tests give a scripted one. Texts are UTF-8; paths are byte strings.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace vlmk {

enum class MessageButtons { Ok, YesNo, OkCancel, YesNoCancel };
enum class MessageIcon { None, Information, Warning, Critical, Question };
enum class Answer { Ok, Cancel, Yes, No };

// One file dialog. `filter` lists caption and pattern pairs separated by
// "|" ("Text Files (*.txt)|*.txt|All Files (*.*)|*.*"); the first pair is
// selected; each caption is shown exactly as given, and "*.*" stands for
// every file, with a dot in its name or without. `folder` and `fileName`
// are where it starts (empty: the platform's default, an empty name box).
struct FileDialogRequest {
    std::string title;
    std::string filter;
    std::string folder;
    std::string fileName;
    // An open dialog accepts only names of existing files when true; when
    // false any typed name is returned as it stands.
    bool fileMustExist = true;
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

    // An open dialog (several files may be chosen when `multiSelect`). The
    // result tells a single choice from several: empty when cancelled; one
    // full path when one file was chosen; when two or more were chosen, the
    // deepest folder that holds them all (without a final separator unless
    // it is the root) followed by each chosen file's path below that folder,
    // in the dialog's order (the name alone when all come from that folder),
    // so the folder, a "/" and a part always name the file chosen.
    virtual std::vector<std::string> openFiles(const FileDialogRequest& request,
                                               bool multiSelect) = 0;

    // The full path chosen in a save dialog, or nothing when it was cancelled.
    // The dialog asks nothing about an existing file and adds no extension:
    // a name is returned as typed.
    virtual std::optional<std::string> saveFile(const FileDialogRequest& request) = 0;

    // The folder chosen in a folder picker starting at `initialFolder` (none
    // preselected when empty or missing), or nothing when it was cancelled.
    // Only folders of the file system are offered.
    virtual std::optional<std::string> pickFolder(const std::string& title,
                                                  const std::string& initialFolder) = 0;
};

}  // namespace vlmk
