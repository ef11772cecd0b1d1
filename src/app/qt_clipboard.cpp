#include "app/qt_clipboard.h"

#include <QClipboard>
#include <QGuiApplication>

namespace vlmk {

bool QtClipboard::clear() {
    QGuiApplication::clipboard()->clear();
    return true;
}

bool QtClipboard::setText(const std::string& text) {
    QGuiApplication::clipboard()->setText(QString::fromStdString(text));
    return true;
}

std::string QtClipboard::text() const { return QGuiApplication::clipboard()->text().toStdString(); }

}  // namespace vlmk
