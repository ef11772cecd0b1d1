#include "app/row_list_model.h"

#include "engine/text.h"

namespace vlmk {

RowListModel::RowListModel(QObject* parent) : QAbstractListModel(parent) {}

void RowListModel::setHeaderText(const QString& text) {
    header_ = text;
    Q_EMIT headerDataChanged(Qt::Horizontal, 0, 0);
}

int RowListModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(announced_);
}

QVariant RowListModel::data(const QModelIndex& index, int role) const {
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid)) {
        return {};
    }
    if (role != Qt::DisplayRole) return {};
    std::string scratch;
    std::string_view bytes = store_.view(static_cast<std::size_t>(index.row()), scratch);
    // A row of megabytes would take seconds to lay out at every paint: only
    // its beginning is shown, cut before a character. rowText, and with it
    // every copy and save, has the whole row.
    if (bytes.size() > kShownBytes) {
        std::size_t cut = kShownBytes;
        while (cut > 0 && (static_cast<unsigned char>(bytes[cut]) & 0xC0) == 0x80) --cut;
        bytes = bytes.substr(0, cut);
    }
    // A row is bytes (an input entry names a file byte for byte): what is
    // not UTF-8 shows as its windows-1252 characters, as in a document.
    std::string shown;
    appendDocumentText(shown, bytes);
    return QString::fromUtf8(shown.data(), static_cast<qsizetype>(shown.size()));
}

QVariant RowListModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal || section != 0) return {};
    if (role == Qt::DisplayRole) return header_;
    if (role == Qt::TextAlignmentRole) return QVariant(Qt::AlignLeft | Qt::AlignVCenter);
    return {};
}

void RowListModel::append(std::string_view row) {
    store_.append(row);
    ++sinkRows_;
}

void RowListModel::flush() {
    if (!hasPending()) return;
    // The pending rows are already in the store; views learn of them only
    // now, which is all the model contract asks.
    beginInsertRows({}, static_cast<int>(announced_), static_cast<int>(store_.size() - 1));
    announced_ = store_.size();
    endInsertRows();
}

std::string RowListModel::rowText(int row) const {
    return store_.text(static_cast<std::size_t>(row));
}

void RowListModel::appendRowText(int row, std::string& out) const {
    std::string scratch;
    out.append(store_.view(static_cast<std::size_t>(row), scratch));
}

void RowListModel::appendRow(std::string_view text) {
    store_.append(text);
    flush();
}

void RowListModel::setRowText(int row, std::string_view text) {
    flush();
    store_.set(static_cast<std::size_t>(row), text);
    const QModelIndex changed = index(row);
    Q_EMIT dataChanged(changed, changed, {Qt::DisplayRole});
}

void RowListModel::removeRowsAt(int first, int count) {
    if (count <= 0) return;
    flush();
    beginRemoveRows({}, first, first + count - 1);
    store_.erase(static_cast<std::size_t>(first), static_cast<std::size_t>(count));
    announced_ = store_.size();
    endRemoveRows();
}

void RowListModel::clear() {
    beginResetModel();
    store_.clear();
    announced_ = 0;
    endResetModel();
}

}  // namespace vlmk
