#pragma once

#include <QAbstractTableModel>

#include <string>
#include <vector>

class BRVResultsTable;

// Shows a results table in a table view: one column per variable, the variable's name as the
// header, each cell the value of the bound term.
class BRVResultsTableModel : public QAbstractTableModel {
  Q_OBJECT

 public:
  explicit BRVResultsTableModel(const BRVResultsTable* table, QObject* parent = nullptr);

  // Takes the table's current columns and rows; the same columns keep their sections.
  void reload();
  const std::vector<std::string>& columnNames() const { return columns_; }
  // The section of the column, or -1.
  int sectionOfColumn(const std::string& name) const;

  int rowCount(const QModelIndex& parent = QModelIndex()) const override;
  int columnCount(const QModelIndex& parent = QModelIndex()) const override;
  QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
  QVariant headerData(int section, Qt::Orientation orientation,
                      int role = Qt::DisplayRole) const override;

 private:
  const BRVResultsTable* table_;
  std::vector<std::string> columns_;
  size_t rowCount_ = 0;
};
