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
    verticalHeader()->setMinimumSectionSize(1);
    verticalHeader()->setDefaultSectionSize(fontMetrics().height() + 2);
}

int ReportListView::count() const { return model_->rowCount(); }

void ReportListView::checkPosition(int position) const {
    if (position < 1 || position > model_->rowCount()) throw Failure(kNoSuchRow);
}

std::string ReportListView::textAt(int position) const {
    checkPosition(position);
    return model_->rowText(position - 1);
}

void ReportListView::append(std::string_view text) { model_->appendRow(text); }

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

}  // namespace vlmk
