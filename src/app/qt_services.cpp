#include "app/qt_services.h"

#include <QDesktopServices>
#include <QDir>
#include <QFileDialog>
#include <QInputDialog>
#include <QMessageBox>
#include <QUrl>

namespace vlmk {
namespace {

QString q(const std::string& text) { return QString::fromStdString(text); }

QString startPath(const FileDialogRequest& request) {
    if (request.folder.empty()) return q(request.fileName);
    if (request.fileName.empty()) return q(request.folder);
    return QDir(q(request.folder)).filePath(q(request.fileName));
}

}  // namespace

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
    QMessageBox::StandardButtons standard = QMessageBox::Ok;
    switch (buttons) {
        case MessageButtons::Ok:
            standard = QMessageBox::Ok;
            break;
        case MessageButtons::YesNo:
            standard = QMessageBox::Yes | QMessageBox::No;
            break;
        case MessageButtons::OkCancel:
            standard = QMessageBox::Ok | QMessageBox::Cancel;
            break;
        case MessageButtons::YesNoCancel:
            standard = QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel;
            break;
    }
    QMessageBox box(boxIcon, q(caption), q(text), standard, parent_);
    box.setWindowModality(Qt::ApplicationModal);
    box.setTextFormat(Qt::PlainText);
    switch (box.exec()) {
        case QMessageBox::Ok:
            return Answer::Ok;
        case QMessageBox::Yes:
            return Answer::Yes;
        case QMessageBox::No:
            return Answer::No;
        default:
            break;
    }
    // Closed without a choice: what Escape would have chosen.
    if (buttons == MessageButtons::Ok) return Answer::Ok;
    if (buttons == MessageButtons::YesNo) return Answer::No;
    return Answer::Cancel;
}

std::optional<std::string> QtDialogs::input(const std::string& prompt, const std::string& caption,
                                            const std::string& initialText) {
    bool ok = false;
    const QString text = QInputDialog::getText(parent_, q(caption), q(prompt), QLineEdit::Normal,
                                               q(initialText), &ok);
    if (!ok) return std::nullopt;
    return text.toStdString();
}

std::vector<std::string> QtDialogs::openFiles(const FileDialogRequest& request, bool multiSelect) {
    QStringList chosen;
    if (multiSelect) {
        chosen = QFileDialog::getOpenFileNames(parent_, q(request.title), startPath(request),
                                               q(request.filter));
    } else {
        const QString one = QFileDialog::getOpenFileName(parent_, q(request.title),
                                                         startPath(request), q(request.filter));
        if (!one.isEmpty()) chosen << one;
    }
    std::vector<std::string> paths;
    for (const QString& path : chosen) paths.push_back(path.toStdString());
    return paths;
}

std::optional<std::string> QtDialogs::saveFile(const FileDialogRequest& request) {
    const QString path = QFileDialog::getSaveFileName(parent_, q(request.title), startPath(request),
                                                      q(request.filter));
    if (path.isEmpty()) return std::nullopt;
    return path.toStdString();
}

std::optional<std::string> QtDialogs::pickFolder(const std::string& title,
                                                 const std::string& initialFolder) {
    const QString path = QFileDialog::getExistingDirectory(parent_, q(title), q(initialFolder));
    if (path.isEmpty()) return std::nullopt;
    return path.toStdString();
}

bool QtShellOpener::openAddress(const std::string& address) {
    const QUrl url(q(address), QUrl::StrictMode);
    const QString scheme = url.scheme().toLower();
    if (!url.isValid() || (scheme != "http" && scheme != "https") || url.host().isEmpty()) {
        return false;
    }
    return QDesktopServices::openUrl(url);
}

bool QtShellOpener::openFolder(const std::string& path) {
    return QDesktopServices::openUrl(QUrl::fromLocalFile(q(path)));
}

}  // namespace vlmk
