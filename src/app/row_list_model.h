// The model behind both lists: one column of text rows kept compactly in a
// RowStore, each row's text made only when a view asks for it.
//
// As a RowSink (the extraction run's results), appended rows are held back
// and announced to views in batches by flush(); the window does it a few
// times a second during a run and before every message box. Row counts and
// texts read through the model's own functions include the held-back rows,
// so a command that runs in between sees exactly the rows appended so far.
// Every other change is announced at once and flushes first.
#pragma once

#include <QAbstractListModel>
#include <QString>
#include <cstdint>
#include <string>
#include <string_view>

#include "engine/scanner.h"
#include "window_logic/row_store.h"

namespace vlmk {

class RowListModel : public QAbstractListModel, public RowSink {
    Q_OBJECT

public:
    explicit RowListModel(QObject* parent = nullptr);

    // The text of the one column's header ("" until the column is added).
    void setHeaderText(const QString& text);

    int rowCount(const QModelIndex& parent = {}) const override;
    // The display text: the row, or its first kShownBytes bytes (cut before a
    // character) when longer, as document text (engine/text.h: a byte that is
    // not part of valid UTF-8 shows as its windows-1252 character).
    QVariant data(const QModelIndex& index, int role) const override;
    static constexpr std::size_t kShownBytes = 8192;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

    // RowSink: held back until the next flush().
    void append(std::string_view row) override;
    // Announces the rows appended since the last flush.
    void flush();
    bool hasPending() const { return store_.size() > announced_; }
    // Rows held, the pending ones included.
    std::size_t size() const { return store_.size(); }
    // Rows ever appended through RowSink::append (removals do not count).
    std::uint64_t sinkRows() const { return sinkRows_; }

    // Rows 0 to rowCount() - 1, all flushed.
    std::string rowText(int row) const;
    // Appends the text of `row` to `out`.
    void appendRowText(int row, std::string& out) const;
    void appendRow(std::string_view text);
    void setRowText(int row, std::string_view text);
    void removeRowsAt(int first, int count);
    void clear();

    std::size_t memoryUsed() const { return store_.memoryUsed(); }

private:
    RowStore store_;
    std::size_t announced_ = 0;
    std::uint64_t sinkRows_ = 0;
    QString header_;
};

}  // namespace vlmk
