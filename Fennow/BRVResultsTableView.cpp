/*
 * Lays out the columns of a results table and turns its selection into text. Two flags steer the
 * layout: one marks width changes made by the code itself, the other records that the user has
 * changed a width, which stops the even layout until the number of columns changes. Copying takes
 * positions from the selection, names from the model and values from the table.
 */
#include "Fennow/BRVResultsTableView.h"

#include <QApplication>
#include <QClipboard>
#include <QHeaderView>
#include <QKeyEvent>

#include <algorithm>
#include <set>

#include "Fennow/BRVResultsTable.h"
#include "Fennow/BRVResultsTableModel.h"

BRVResultsTableView::BRVResultsTableView(const BRVResultsTable* table, QWidget* parent)
    : QTableView(parent), table_(table) {
  QHeaderView* header = horizontalHeader();
  header->setSectionResizeMode(QHeaderView::Interactive);
  header->setStretchLastSection(false);
  // The header reports programmatic width changes through this signal too, so only those outside
  // distributeColumnWidths() count as the user's.
  connect(header, &QHeaderView::sectionResized, this, [this] {
    if (!distributing_) userResized_ = true;
  });
  // New columns start from the even layout again.
  connect(header, &QHeaderView::sectionCountChanged, this, [this] { columnsChanged(); });
}

void BRVResultsTableView::columnsChanged() {
  userResized_ = false;
  distributeColumnWidths();
}

void BRVResultsTableView::distributeColumnWidths() {
  QHeaderView* header = horizontalHeader();
  const int count = header->count();
  if (count == 0) return;
  distributing_ = true;
  // A viewport of 500 pixels and 3 columns gives 166 each, with 2 pixels left over; with many
  // columns the minimum size wins and the table scrolls sideways.
  const int width = std::max(viewport()->width() / count, header->minimumSectionSize());
  for (int section = 0; section < count; ++section) header->resizeSection(section, width);
  distributing_ = false;
}

void BRVResultsTableView::resizeEvent(QResizeEvent* event) {
  QTableView::resizeEvent(event);
  // Until the user lays out the columns, they follow the window's width.
  if (!userResized_) distributeColumnWidths();
}

QString BRVResultsTableView::selectedCellsAsText() const {
  auto* resultsModel = qobject_cast<BRVResultsTableModel*>(model());
  if (!resultsModel || !selectionModel()) return {};
  // The sets drop duplicates and sort rows and visual positions. The text covers every pairing of
  // them: selecting only cells (0,0) and (2,1) gives two lines of two cells, unselected ones
  // included.
  std::set<size_t> rows;
  std::set<int> sections;
  for (const QModelIndex& index : selectionModel()->selectedIndexes()) {
    rows.insert(static_cast<size_t>(index.row()));
    sections.insert(horizontalHeader()->visualIndex(index.column()));
  }
  std::vector<std::string> columns;
  for (int visual : sections) {
    int logical = horizontalHeader()->logicalIndex(visual);
    if (logical >= 0 && static_cast<size_t>(logical) < resultsModel->columnNames().size())
      columns.push_back(resultsModel->columnNames()[static_cast<size_t>(logical)]);
  }
  return QString::fromStdString(
      table_->tabSeparatedCells(std::vector<size_t>(rows.begin(), rows.end()), columns));
}

void BRVResultsTableView::copy() {
  QString text = selectedCellsAsText();
  // Without a selection the clipboard keeps what it held.
  if (!text.isEmpty()) QApplication::clipboard()->setText(text);
}

void BRVResultsTableView::keyPressEvent(QKeyEvent* event) {
  if (event->matches(QKeySequence::Copy)) {
    copy();
    event->accept();
    return;
  }
  QTableView::keyPressEvent(event);
}
