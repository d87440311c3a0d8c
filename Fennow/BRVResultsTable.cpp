/*
 * Holds query solutions as rows and variable names as columns, and sorts the rows in place. An ASK
 * answer, which has one row and no variables, is shown under a made-up column that cellValue()
 * maps back to the real key.
 */
#include "Fennow/BRVResultsTable.h"

#include <algorithm>

void BRVResultsTable::setResults(std::vector<BRVQueryBindings> results,
                                 std::vector<std::string> variables) {
  results_ = std::move(results);
  variables_ = std::move(variables);
}

std::vector<std::string> BRVResultsTable::columns() const {
  if (isBooleanAnswer()) return {kBooleanColumn};
  return variables_;
}

bool BRVResultsTable::isBooleanAnswer() const {
  return variables_.empty() && results_.size() == 1 && results_[0].count() == 1 &&
         results_[0].objectForKey(kBRVBooleanResultKey) != nullptr;
}

std::string BRVResultsTable::cellValue(size_t row, const std::string& column) const {
  // A row out of range and an unbound variable both give an empty text.
  if (row >= results_.size()) return {};
  BRVTermPtr term = results_[row].objectForKey(
      column == kBooleanColumn && isBooleanAnswer() ? std::string(kBRVBooleanResultKey) : column);
  return term ? term->value() : std::string();
}

std::string BRVResultsTable::tabSeparatedCells(const std::vector<size_t>& rows,
                                               const std::vector<std::string>& columns) const {
  std::string text;
  for (size_t row : rows) {
    for (size_t i = 0; i < columns.size(); ++i) {
      if (i > 0) text.push_back('\t');
      // Escaping keeps each row on one line and each cell in one field: a tab inside a cell is
      // written as a backslash and t.
      for (char c : cellValue(row, columns[i])) {
        switch (c) {
          case '\t': text += "\\t"; break;
          case '\n': text += "\\n"; break;
          case '\r': text += "\\r"; break;
          case '\\': text += "\\\\"; break;
          default: text.push_back(c);
        }
      }
    }
    text.push_back('\n');
  }
  return text;
}

void BRVResultsTable::clickColumn(const std::string& column) {
  if (lastColumn_ && *lastColumn_ == column) {
    sortDescending_ = !sortDescending_;
    // Reversing swaps the direction without comparing, and equal rows swap order too: 1a, 1b, 2
    // becomes 2, 1b, 1a.
    std::reverse(results_.begin(), results_.end());
    return;
  }
  sortDescending_ = false;
  lastColumn_ = column;
  std::stable_sort(results_.begin(), results_.end(),
                   [&column](const BRVQueryBindings& a, const BRVQueryBindings& b) {
                     BRVTermPtr left = a.objectForKey(column);
                     BRVTermPtr right = b.objectForKey(column);
                     // Unbound cells sort before bound ones, and two unbound cells count as equal,
                     // as a strict ordering requires.
                     if (!left) return right != nullptr;
                     if (!right) return false;
                     return left->compare(right.get(), false) < 0;
                   });
}
