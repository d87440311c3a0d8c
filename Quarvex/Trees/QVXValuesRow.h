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
// A null node is the UNDEF placeholder of the one-variable form: the variable is listed but
// unbound (the multi-variable form leaves such variables out).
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
