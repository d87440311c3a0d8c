/*
 * Adapts a results table to Qt's item views without copying its cells. Column names and row count
 * are cached here, while data() fetches a cell's value from the table when asked, so reload() has
 * to follow a change of the table for shape and cells to agree. The table is not owned and must
 * outlive the model.
 */
#include "Fennow/BRVResultsTableModel.h"

#include "Fennow/BRVResultsTable.h"

BRVResultsTableModel::BRVResultsTableModel(const BRVResultsTable* table, QObject* parent)
    : QAbstractTableModel(parent), table_(table) {
  columns_ = table_->columns();
  rowCount_ = table_->rowCount();
}

void BRVResultsTableModel::reload() {
  std::vector<std::string> columns = table_->columns();
  if (columns == columns_ && rowCount_ == table_->rowCount()) {
    // Same columns and as many rows (a sort): keep the header and its widths.
    emit layoutAboutToBeChanged();
    emit layoutChanged();
    return;
  }
  // The cached shape changes only between these two calls, because attached views discard what
  // they knew and read the counts again at the end.
  beginResetModel();
  columns_ = std::move(columns);
  rowCount_ = table_->rowCount();
  endResetModel();
}

int BRVResultsTableModel::sectionOfColumn(const std::string& name) const {
  for (size_t i = 0; i < columns_.size(); ++i)
    if (columns_[i] == name) return static_cast<int>(i);
  return -1;
}

int BRVResultsTableModel::rowCount(const QModelIndex& parent) const {
  // A valid parent is a cell, and the cells of a flat table have no children; only the invisible
  // root has rows.
  if (parent.isValid()) return 0;
  return static_cast<int>(rowCount_);
}

int BRVResultsTableModel::columnCount(const QModelIndex& parent) const {
  if (parent.isValid()) return 0;
  return static_cast<int>(columns_.size());
}

QVariant BRVResultsTableModel::data(const QModelIndex& index, int role) const {
  if (!index.isValid() || (role != Qt::DisplayRole && role != Qt::ToolTipRole)) return {};
  if (index.column() < 0 || static_cast<size_t>(index.column()) >= columns_.size()) return {};
  if (index.row() < 0 || static_cast<size_t>(index.row()) >= rowCount_) return {};
  std::string value = table_->cellValue(static_cast<size_t>(index.row()),
                                        columns_[static_cast<size_t>(index.column())]);
  return QString::fromStdString(value);
}

QVariant BRVResultsTableModel::headerData(int section, Qt::Orientation orientation,
                                          int role) const {
  if (role != Qt::DisplayRole) return {};
  // Row headers count from 1, so section 0 shows 1.
  if (orientation == Qt::Vertical) return section + 1;
  if (section < 0 || static_cast<size_t>(section) >= columns_.size()) return {};
  return QString::fromStdString(columns_[static_cast<size_t>(section)]);
}
