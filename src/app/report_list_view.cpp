/*
 * Shows a RowListModel as a read-only, one-column table with whole-row single selection, and
 * serves the commands as a RowList whose positions run from 1, 0 meaning no row. Appends go into
 * the model at once, and one queued flush() per event-loop turn announces them. Reads of counts
 * and texts see pending rows, while select, positionAt and scrollTo flush first. Positions out of
 * range throw Failure(kNoSuchRow).
 */
#include "app/report_list_view.h"

#include <QEvent>
#include <QHeaderView>

#include "platform/failure.h"

namespace vlmk {

ReportListView::ReportListView(QWidget* parent)
    : QTableView(parent), model_(new RowListModel(this)) {
    setModel(model_);
    setShowGrid(false);
    setWordWrap(false);
    setTextElideMode(Qt::ElideRight);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
    setCornerButtonEnabled(false);
    // Every row has the same height, so a million rows need no measuring.
    verticalHeader()->hide();
    verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    fitRowHeight();
    horizontalHeader()->setStretchLastSection(false);
    horizontalHeader()->setHighlightSections(false);
    horizontalHeader()->setSectionsClickable(false);
    horizontalHeader()->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
}

void ReportListView::changeEvent(QEvent* event) {
    QTableView::changeEvent(event);
    if (event->type() == QEvent::FontChange) fitRowHeight();
}

void ReportListView::fitRowHeight() {
    // A minimum of 1 stops the style's own minimum section size from raising the fitted height; a
    // font 16 pixels high gives rows of 18.
    verticalHeader()->setMinimumSectionSize(1);
    verticalHeader()->setDefaultSectionSize(fontMetrics().height() + 2);
}

int ReportListView::count() const { return static_cast<int>(model_->size()); }

void ReportListView::checkPosition(int position) const {
    // count() includes rows not yet announced, so a row appended a moment ago is already a valid
    // position.
    if (position < 1 || position > count()) throw Failure(kNoSuchRow);
}

void ReportListView::flush() {
    // Cleared before flushing so the next append queues a fresh call; a queued call that arrives
    // after a direct flush finds nothing pending.
    flushQueued_ = false;
    model_->flush();
}

std::string ReportListView::textAt(int position) const {
    checkPosition(position);
    return model_->rowText(position - 1);
}

void ReportListView::appendTextAt(int position, std::string& out) const {
    checkPosition(position);
    model_->appendRowText(position - 1, out);
}

void ReportListView::append(std::string_view text) {
    model_->append(text);
    if (!flushQueued_) {
        flushQueued_ = true;
        QMetaObject::invokeMethod(this, &ReportListView::flush, Qt::QueuedConnection);
    }
}

void ReportListView::setTextAt(int position, std::string_view text) {
    checkPosition(position);
    model_->setRowText(position - 1, text);
}

void ReportListView::remove(int position) {
    checkPosition(position);
    model_->removeRowsAt(position - 1, 1);
}

void ReportListView::clear() { model_->clear(); }

int ReportListView::selectedPosition() const {
    const QModelIndexList rows = selectionModel()->selectedRows();
    return rows.isEmpty() ? 0 : rows.first().row() + 1;
}

void ReportListView::select(int position) {
    if (position == 0) {
        selectionModel()->clearSelection();
        return;
    }
    checkPosition(position);
    // The model's index() covers only announced rows, so a pending row must be flushed before it
    // can be selected.
    flush();
    const QModelIndex index = model_->index(position - 1);
    selectionModel()->setCurrentIndex(
        index, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
}

int ReportListView::positionAt(int x, int y) const {
    // Flushes so that indexAt sees every appended row, although RowList declares this method
    // const.
    const_cast<ReportListView*>(this)->flush();
    const QModelIndex index = indexAt(QPoint(x, y));
    return index.isValid() ? index.row() + 1 : 0;
}

void ReportListView::scrollTo(int position) {
    checkPosition(position);
    flush();
    QTableView::scrollTo(model_->index(position - 1), QAbstractItemView::EnsureVisible);
}

}  // namespace vlmk
