/*
 * Carries out the commands' dialogs and desktop openings with Qt. Paths leave and enter as local
 * file-name bytes through QFile's encodeName and decodeName, while other text is UTF-8. Messages
 * map the program's button and icon choices onto MessageDialog and its chosen button back onto an
 * Answer. File dialogs are Qt's own widgets, set up by prepare with filters translated by
 * qtNameFilters; several chosen files come back in selectionParts' form, a shared folder followed
 * by each path below it.
 */
#include "app/qt_services.h"

#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QInputDialog>
#include <QUrl>

#include "app/message_dialog.h"
#include "engine/report.h"

namespace vlmk {
namespace {

// Text other than paths is taken as UTF-8.
QString q(const std::string& text) { return QString::fromStdString(text); }

// Paths are turned into the local file-name encoding, not UTF-8.
std::string bytes(const QString& path) { return QFile::encodeName(path).toStdString(); }

// A file dialog of Qt's own, set up from the request.
void prepare(QFileDialog& dialog, const FileDialogRequest& request) {
    // Qt's own dialog rather than the desktop's, so the options below take effect the same
    // everywhere.
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setOption(QFileDialog::HideNameFilterDetails);
    dialog.setWindowModality(Qt::ApplicationModal);
    dialog.setWindowTitle(q(request.title));
    if (!request.folder.empty()) dialog.setDirectory(QFile::decodeName(request.folder.c_str()));
    const QString filters = qtNameFilters(request.filter);
    if (!filters.isEmpty()) dialog.setNameFilters(filters.split(QStringLiteral(";;")));
    if (!request.fileName.empty()) dialog.selectFile(QFile::decodeName(request.fileName.c_str()));
}

}  // namespace

// `filter` holds description and pattern pairs joined by "|"; each pair becomes "description
// (pattern)" and the entries are joined by ";;". An unpaired last part is dropped. Example:
// "Text|*.txt" gives "Text (*.[tT][xX][tT])".
QString qtNameFilters(const std::string& filter) {
    QStringList entries;
    const QStringList parts = q(filter).split(QLatin1Char('|'));
    for (qsizetype i = 0; i + 1 < parts.size(); i += 2) {
        QString pattern;
        if (parts[i + 1] == QLatin1String("*.*")) {
            pattern = QStringLiteral("*");
        } else {
            for (const QChar c : parts[i + 1]) {
                // Each letter with two cases becomes a bracket pair so matching ignores case;
                // other characters pass unchanged.
                if (c.isLetter() && c.toLower() != c.toUpper()) {
                    pattern += QLatin1Char('[') + c.toLower() + c.toUpper() + QLatin1Char(']');
                } else {
                    pattern += c;
                }
            }
        }
        entries << parts[i] + QStringLiteral(" (") + pattern + QLatin1Char(')');
    }
    return entries.join(QStringLiteral(";;"));
}

// Example: "/a/b/x.txt" and "/a/c/y.txt" give {"/a", "b/x.txt", "c/y.txt"}; "/x" and "/y" give
// {"/", "x", "y"}, the empty folder standing for the root.
std::vector<std::string> selectionParts(const std::vector<std::string>& paths) {
    if (paths.empty()) return {};
    // The folder of the first path ("" for the root), shortened to its
    // parent until every path lies below it.
    std::string folder = paths.front();
    // Cuts `folder` at its last slash; with no slash it empties.
    auto up = [&] {
        const std::size_t slash = folder.rfind('/');
        folder.erase(slash == std::string::npos ? 0 : slash);
    };
    // The slash check keeps "/ab" from counting as below "/a".
    auto below = [&](const std::string& path) {
        return path.size() > folder.size() && path.compare(0, folder.size(), folder) == 0 &&
               path[folder.size()] == '/';
    };
    // Turns the first path into its folder before any comparison.
    up();
    for (const std::string& path : paths) {
        while (!folder.empty() && !below(path)) up();
    }
    std::vector<std::string> parts{folder.empty() ? std::string("/") : folder};
    // Each part starts after the folder and its slash; with the root folder this drops only the
    // leading slash.
    for (const std::string& path : paths) parts.push_back(path.substr(folder.size() + 1));
    return parts;
}

Answer QtDialogs::message(const std::string& text, const std::string& caption,
                          MessageButtons buttons, MessageIcon icon) {
    QMessageBox::Icon boxIcon = QMessageBox::NoIcon;
    switch (icon) {
        case MessageIcon::None:
            boxIcon = QMessageBox::NoIcon;
            break;
        case MessageIcon::Information:
            boxIcon = QMessageBox::Information;
            break;
        case MessageIcon::Warning:
            boxIcon = QMessageBox::Warning;
            break;
        case MessageIcon::Critical:
            boxIcon = QMessageBox::Critical;
            break;
        case MessageIcon::Question:
            boxIcon = QMessageBox::Question;
            break;
    }
    QDialogButtonBox::StandardButtons standard = QDialogButtonBox::Ok;
    switch (buttons) {
        case MessageButtons::Ok:
            standard = QDialogButtonBox::Ok;
            break;
        case MessageButtons::YesNo:
            standard = QDialogButtonBox::Yes | QDialogButtonBox::No;
            break;
        case MessageButtons::OkCancel:
            standard = QDialogButtonBox::Ok | QDialogButtonBox::Cancel;
            break;
        case MessageButtons::YesNoCancel:
            standard = QDialogButtonBox::Yes | QDialogButtonBox::No | QDialogButtonBox::Cancel;
            break;
    }
    // Line ends of any kind (a lone CR too) show as line breaks.
    MessageDialog box(boxIcon, q(caption), q(displayText(text)), standard, parent_);
    // Runs until a button is chosen or the box is closed.
    box.exec();
    switch (box.chosen()) {
        case QDialogButtonBox::Ok:
            return Answer::Ok;
        case QDialogButtonBox::Yes:
            return Answer::Yes;
        case QDialogButtonBox::No:
            return Answer::No;
        case QDialogButtonBox::Cancel:
            return Answer::Cancel;
        default:
            break;
    }
    // Closed without a choice: what Escape would have chosen.
    if (buttons == MessageButtons::Ok) return Answer::Ok;
    if (buttons == MessageButtons::YesNo) return Answer::No;
    return Answer::Cancel;
}

// Cancel gives no value; an accepted empty field gives "".
std::optional<std::string> QtDialogs::input(const std::string& prompt, const std::string& caption,
                                            const std::string& initialText) {
    bool ok = false;
    const QString text = QInputDialog::getText(parent_, q(caption), q(prompt), QLineEdit::Normal,
                                               q(initialText), &ok);
    if (!ok) return std::nullopt;
    return text.toStdString();
}

std::vector<std::string> QtDialogs::openFiles(const FileDialogRequest& request, bool multiSelect) {
    QFileDialog dialog(parent_);
    prepare(dialog, request);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    // Multiple selection wins over `fileMustExist`; AnyFile also takes a name not yet on disk.
    dialog.setFileMode(multiSelect             ? QFileDialog::ExistingFiles
                       : request.fileMustExist ? QFileDialog::ExistingFile
                                               : QFileDialog::AnyFile);
    if (dialog.exec() != QDialog::Accepted) return {};
    const QStringList chosen = dialog.selectedFiles();
    if (chosen.isEmpty()) return {};
    // One file comes back as its path alone; several come back with their shared folder first.
    if (chosen.size() == 1) return {bytes(chosen.front())};
    // Several, each where it was chosen (names typed in the name box may
    // lead to other folders).
    std::vector<std::string> paths;
    for (const QString& path : chosen) paths.push_back(bytes(QFileInfo(path).absoluteFilePath()));
    return selectionParts(paths);
}

std::optional<std::string> QtDialogs::saveFile(const FileDialogRequest& request) {
    QFileDialog dialog(parent_);
    prepare(dialog, request);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    // The commands ask their own question about an existing file.
    dialog.setOption(QFileDialog::DontConfirmOverwrite);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) {
        return std::nullopt;
    }
    return bytes(dialog.selectedFiles().front());
}

std::optional<std::string> QtDialogs::pickFolder(const std::string& title,
                                                 const std::string& initialFolder) {
    QFileDialog dialog(parent_);
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setOption(QFileDialog::ShowDirsOnly);
    dialog.setWindowModality(Qt::ApplicationModal);
    dialog.setWindowTitle(q(title));
    dialog.setFileMode(QFileDialog::Directory);
    // The start folder is used only if it names an existing folder; otherwise the dialog keeps its
    // own start.
    const QString start = QFile::decodeName(initialFolder.c_str());
    if (!initialFolder.empty() && QFileInfo(start).isDir()) dialog.setDirectory(start);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) {
        return std::nullopt;
    }
    return bytes(dialog.selectedFiles().front());
}

// Only a well-formed http or https address with a host is passed on; anything else returns false
// without opening.
bool QtShellOpener::openAddress(const std::string& address) {
    const QUrl url(q(address), QUrl::StrictMode);
    const QString scheme = url.scheme().toLower();
    if (!url.isValid() || (scheme != "http" && scheme != "https") || url.host().isEmpty()) {
        return false;
    }
    return QDesktopServices::openUrl(url);
}

// The path is handed over as a local file address, with the desktop's default handler opening it.
bool QtShellOpener::openFolder(const std::string& path) {
    return QDesktopServices::openUrl(QUrl::fromLocalFile(q(path)));
}

}  // namespace vlmk
