#pragma once

#include <optional>
#include <string>
#include <vector>

#include "Brevane/BRVQueryBindings.h"

// The rows and columns of a results window and their sort state, without any widget.
class BRVResultsTable {
 public:
  // Replaces the rows and the variables of the results head. The sort state stays.
  void setResults(std::vector<BRVQueryBindings> results, std::vector<std::string> variables);

  const std::vector<BRVQueryBindings>& results() const { return results_; }
  // The variables of the results head, in head order.
  const std::vector<std::string>& variables() const { return variables_; }
  // One column per variable, in head order, also while there are no rows; a boolean answer
  // (one ".bool" row, no variables) has the one column kBooleanColumn.
  std::vector<std::string> columns() const;
  bool isBooleanAnswer() const;
  static constexpr const char* kBooleanColumn = "boolean";

  size_t rowCount() const { return results_.size(); }
  // The value of the term bound in the row to the column's variable; empty when unbound.
  // The boolean column shows "true" or "false".
  std::string cellValue(size_t row, const std::string& column) const;

  // The cells of the rows and columns, tab-separated, one line per row in the order given;
  // tabs, line breaks and backslashes inside a value are written \t, \n, \r and \\.
  std::string tabSeparatedCells(const std::vector<size_t>& rows,
                                const std::vector<std::string>& columns) const;

  // A click on a column header: the same column as last time shows the rows reversed,
  // another column sorts them ascending by term order with unbound cells first.
  void clickColumn(const std::string& column);
  const std::optional<std::string>& lastColumn() const { return lastColumn_; }
  bool sortDescending() const { return sortDescending_; }

 private:
  std::vector<BRVQueryBindings> results_;
  std::vector<std::string> variables_;
  std::optional<std::string> lastColumn_;
  bool sortDescending_ = false;
};
