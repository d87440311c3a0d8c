#include "Fennow/BRVResultsTable.h"

#include <algorithm>

void BRVResultsTable::setResults(std::vector<BRVQueryBindings> results,
                                 std::vector<std::string> variables) {
  results_ = std::move(results);
  variables_ = std::move(variables);
}

std::vector<std::string> BRVResultsTable::columns() const {
  if (results_.empty()) return {};
  return variables_;
}

std::string BRVResultsTable::cellValue(size_t row, const std::string& column) const {
  if (row >= results_.size()) return {};
  BRVTermPtr term = results_[row].objectForKey(column);
  return term ? term->value() : std::string();
}

void BRVResultsTable::clickColumn(const std::string& column) {
  if (lastColumn_ && *lastColumn_ == column) {
    sortDescending_ = !sortDescending_;
    std::reverse(results_.begin(), results_.end());
    return;
  }
  sortDescending_ = false;
  lastColumn_ = column;
  std::stable_sort(results_.begin(), results_.end(),
                   [&column](const BRVQueryBindings& a, const BRVQueryBindings& b) {
                     BRVTermPtr left = a.objectForKey(column);
                     BRVTermPtr right = b.objectForKey(column);
                     if (!left) return right != nullptr;
                     if (!right) return false;
                     return left->compare(right.get(), false) < 0;
                   });
}
