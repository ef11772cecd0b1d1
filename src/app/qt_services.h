// The Qt implementations of the dialogs and the shell opener.
#pragma once

#include <QPointer>
#include <QWidget>

#include "host/dialogs.h"
#include "host/shell_opener.h"

namespace vlmk {

// The Qt filter string for a filter of FileDialogRequest: each caption
// followed by its patterns in parentheses, which a dialog that hides filter
// details leaves out of sight. Letters of a pattern match either case, and
// "*.*" becomes "*", so names without a dot are listed too.
QString qtNameFilters(const std::string& filter);

// The parts Dialogs::openFiles returns for two or more chosen files, given
// as absolute paths in the dialog's order: the deepest folder that holds
// them all, then each path below that folder (the name alone when all share
// one folder).
std::vector<std::string> selectionParts(const std::vector<std::string>& paths);

// Modal dialogs owned by `parent` (centred over it), application-modal.
// Message boxes keep every line of their text whole (see MessageDialog). The
// file dialogs are Qt's own (never the platform's), so filters behave the
// same everywhere. Paths pass through QFile::encodeName/decodeName.
class QtDialogs : public Dialogs {
public:
    explicit QtDialogs(QWidget* parent) : parent_(parent) {}

    Answer message(const std::string& text, const std::string& caption, MessageButtons buttons,
                   MessageIcon icon) override;
    std::optional<std::string> input(const std::string& prompt, const std::string& caption,
                                     const std::string& initialText) override;
    std::vector<std::string> openFiles(const FileDialogRequest& request, bool multiSelect) override;
    std::optional<std::string> saveFile(const FileDialogRequest& request) override;
    std::optional<std::string> pickFolder(const std::string& title,
                                          const std::string& initialFolder) override;

private:
    QPointer<QWidget> parent_;
};

// Opens through QDesktopServices, which hands the address or folder to the
// desktop's opener as one argument, never through a shell command line.
class QtShellOpener : public ShellOpener {
public:
    // Only http and https addresses are opened; anything else is refused.
    bool openAddress(const std::string& address) override;
    bool openFolder(const std::string& path) override;
};

}  // namespace vlmk
