// A list in report view with one column over a RowListModel: a header with
// one resizable column, one text per row, uniform row heights, whole-row
// single selection. Also the list's RowList face for the commands.
#pragma once

#include <QTableView>

#include "app/row_list.h"
#include "app/row_list_model.h"

namespace vlmk {

class ReportListView : public QTableView, public RowList {
    Q_OBJECT

public:
    explicit ReportListView(QWidget* parent = nullptr);

    RowListModel& rows() { return *model_; }

    int count() const override;
    std::string textAt(int position) const override;
    void append(std::string_view text) override;
    void setTextAt(int position, std::string_view text) override;
    void remove(int position) override;
    void clear() override;
    int selectedPosition() const override;

protected:
    void changeEvent(QEvent* event) override;

private:
    void checkPosition(int position) const;
    void fitRowHeight();

    RowListModel* model_;  // a child, so it outlives the view's own teardown
};

}  // namespace vlmk
