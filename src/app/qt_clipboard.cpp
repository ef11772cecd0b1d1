#include "app/qt_clipboard.h"

#include <sys/mman.h>

#include <QClipboard>
#include <QGuiApplication>
#include <QStringDecoder>
#include <cstdint>

namespace vlmk {
namespace {

// The UTF-16 text of `text`. A copied list of a million rows is a text of
// some 100 MB here; it is decoded into a buffer under large pages (a hint
// the system may ignore), which spares most of the page faults of touching
// that much fresh memory.
QString decode(const std::string& text) {
    QStringDecoder decoder(QStringDecoder::Utf8);
    QString result(decoder.requiredSpace(static_cast<qsizetype>(text.size())), Qt::Uninitialized);
    constexpr std::uintptr_t kLarge = std::uintptr_t{2} << 20;
    auto begin = reinterpret_cast<std::uintptr_t>(result.data());
    std::uintptr_t end = begin + static_cast<std::uintptr_t>(result.size()) * sizeof(QChar);
    begin = (begin + kLarge - 1) & ~(kLarge - 1);
    end &= ~(kLarge - 1);
    if (end > begin) ::madvise(reinterpret_cast<void*>(begin), end - begin, MADV_HUGEPAGE);
    QChar* last = decoder.appendToBuffer(result.data(), QByteArrayView(text.data(), text.size()));
    result.truncate(last - result.constData());
    return result;
}

}  // namespace

bool QtClipboard::clear() {
    QGuiApplication::clipboard()->clear();
    return true;
}

bool QtClipboard::setText(const std::string& text) {
    QGuiApplication::clipboard()->setText(decode(text));
    return true;
}

std::string QtClipboard::text() const { return QGuiApplication::clipboard()->text().toStdString(); }

}  // namespace vlmk
