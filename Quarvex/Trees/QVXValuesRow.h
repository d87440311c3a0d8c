#pragma once

#include <tsl/ordered_map.h>

#include <initializer_list>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "Brevane/BRVTerm.h"

class QVXTree;
using QVXTreePtr = std::shared_ptr<const QVXTree>;

// One row of a VALUES block: variable to the node holding its term, in the order written.
// The parser leaves a variable that is UNDEF in the row out of it, in both VALUES forms; a
// null node, which a row built elsewhere may hold, reads as unbound too.
class QVXValuesRow {
 public:
  using Map = tsl::ordered_map<BRVTermPtr, QVXTreePtr, BRVTermHash, BRVTermEqual>;

  QVXValuesRow() = default;
  // A later entry for the same variable replaces an earlier one.
  explicit QVXValuesRow(std::vector<std::pair<BRVTermPtr, QVXTreePtr>> entries);
  QVXValuesRow(std::initializer_list<std::pair<BRVTermPtr, QVXTreePtr>> entries)
      : QVXValuesRow(std::vector<std::pair<BRVTermPtr, QVXTreePtr>>(entries)) {}

  size_t size() const { return entries_.size(); }
  bool empty() const { return entries_.empty(); }
  bool contains(const BRVTermPtr& variable) const { return entries_.count(variable) != 0; }
  // The node for the variable; null when absent or UNDEF.
  QVXTreePtr objectForKey(const BRVTermPtr& variable) const;
  auto begin() const { return entries_.begin(); }
  auto end() const { return entries_.end(); }

 private:
  Map entries_;
};
