#pragma once

// How answers are compared by the W3C runner and the differential tool: rows as a multiset
// with blank nodes matched by graph isomorphism, in order too where the query fixes it;
// typed literals in canonical form, so that a value written another valid way still matches.

#include <string>
#include <vector>

#include "Brevane/BRVBlank.h"
#include "Brevane/BRVGraphIsomorphism.h"
#include "Brevane/BRVIRI.h"
#include "Brevane/BRVTriple.h"
#include "Platform/Format.h"
#include "Quarvex/QueryEngines/BRVQueryEngine.h"

namespace rowcomparison {

// Rows as statements: one blank node per row, one statement per binding, and one that marks
// the row, so that isomorphism matches rows and their blank nodes together.
inline std::vector<BRVStatementPtr> rowsAsStatements(const std::vector<BRVQueryBindings>& rows) {
  std::vector<BRVStatementPtr> statements;
  BRVTermPtr isRow = BRVIRI::initWithValue("urn:x-runner:row");
  for (size_t i = 0; i < rows.size(); ++i) {
    BRVTermPtr node = BRVBlank::initWithValue(stringWithFormat("row.%lu", i));
    statements.push_back(BRVTriple::initWithSubject(node, isRow, isRow));
    for (const auto& [name, term] : rows[i])
      statements.push_back(BRVTriple::initWithSubject(node, BRVIRI::initWithValue("urn:x-runner:var:" + name), term));
  }
  return statements;
}

// Equal in order, blank nodes standing for any blank node.
inline bool sameOrder(const std::vector<BRVQueryBindings>& a, const std::vector<BRVQueryBindings>& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (a[i].count() != b[i].count()) return false;
    for (const auto& [name, term] : a[i]) {
      BRVTermPtr other = b[i].objectForKey(name);
      if (!other) return false;
      if (term->isBlank() && other->isBlank()) continue;
      if (term->isEqualTerm(*other)) continue;
      // The lexical form may differ where the value is the same.
      auto a = std::dynamic_pointer_cast<const BRVTerm>(term->copyWithCanonicalization());
      auto b = std::dynamic_pointer_cast<const BRVTerm>(other->copyWithCanonicalization());
      if (!a || !b || !a->isEqualTerm(*b)) return false;
    }
  }
  return true;
}

// Empty when the rows agree, else why not.
inline std::string rowsDifference(const std::vector<BRVQueryBindings>& expected,
                                  const std::vector<BRVQueryBindings>& actual, bool ordered) {
  if (actual.size() != expected.size())
    return stringWithFormat("rows differ (expected %lu, got %lu)", expected.size(), actual.size());
  if (!BRVGraphIsomorphism::graphEnumerator(rowsAsStatements(expected), rowsAsStatements(actual), true, nullptr))
    return "rows differ in their values";
  if (ordered && !sameOrder(expected, actual)) return "rows in another order";
  return {};
}

}  // namespace rowcomparison
