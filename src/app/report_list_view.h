// A list in report view with one column over a RowListModel: a header with
// one resizable column, one text per row, uniform row heights, whole-row
// single selection. Also the list's RowList face for the commands.
//
// Rows appended through RowList are announced to the view in batches: at the
// next turn of the event loop, or before any other change or selection, so a
// command that adds a million rows does not pay for a million inserts.
#pragma once

#include <QTableView>

#include "app/row_list_model.h"
#include "host/row_list.h"

namespace vlmk {

class ReportListView : public QTableView, public RowList {
    Q_OBJECT

public:
    explicit ReportListView(QWidget* parent = nullptr);

    RowListModel& rows() { return *model_; }

    int count() const override;
    std::string textAt(int position) const override;
    void appendTextAt(int position, std::string& out) const override;
    void append(std::string_view text) override;
    void setTextAt(int position, std::string_view text) override;
    void remove(int position) override;
    void clear() override;
    int selectedPosition() const override;
    void select(int position) override;
    int positionAt(int x, int y) const override;
    void scrollTo(int position) override;
    // The view's own scrolling to a model index stays reachable.
    using QTableView::scrollTo;
    // Announces the rows appended so far.
    void flush();

protected:
    void changeEvent(QEvent* event) override;

private:
    void checkPosition(int position) const;
    void fitRowHeight();

    RowListModel* model_;  // a child, so it outlives the view's own teardown
    bool flushQueued_ = false;
};

}  // namespace vlmk
