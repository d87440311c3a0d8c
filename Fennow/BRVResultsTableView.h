#pragma once

#include <QTableView>

class BRVResultsTable;

// The table of a results window. Columns start sharing the width evenly and keep that
// layout until the user drags a column edge; Copy puts the selected cells on the clipboard
// as tab-separated text.
class BRVResultsTableView : public QTableView {
  Q_OBJECT

 public:
  explicit BRVResultsTableView(const BRVResultsTable* table, QWidget* parent = nullptr);

  // The selected cells, one line per selected row, the selected columns in view order.
  QString selectedCellsAsText() const;

 public slots:
  void copy();

 protected:
  void keyPressEvent(QKeyEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  void columnsChanged();
  void distributeColumnWidths();

  const BRVResultsTable* table_;
  bool distributing_ = false;
  bool userResized_ = false;
};
