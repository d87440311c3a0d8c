/*
 * Builds a row from a list of pairs and finds nodes by variable.
 */
#include "Quarvex/Trees/QVXValuesRow.h"

QVXValuesRow::QVXValuesRow(std::vector<std::pair<BRVTermPtr, QVXTreePtr>> entries) {
  entries_.reserve(entries.size());
  for (auto& [variable, node] : entries) {
    // Entries without a variable are dropped; a repeated variable keeps its first position but
    // takes the later node.
    if (variable) entries_.insert_or_assign(std::move(variable), std::move(node));
  }
}

QVXTreePtr QVXValuesRow::objectForKey(const BRVTermPtr& variable) const {
  auto it = entries_.find(variable);
  return it == entries_.end() ? nullptr : it->second;
}
