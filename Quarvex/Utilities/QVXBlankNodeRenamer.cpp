/*
 * Collects a statement's blank nodes into a mapping that outlives the call, giving each new one a
 * numbered label, then copies the statement with the mapping applied.
 */
#include "Quarvex/Utilities/QVXBlankNodeRenamer.h"

#include "Brevane/BRVBlank.h"
#include "Platform/Format.h"

QVXBlankNodeRenamer::QVXBlankNodeRenamer() : mapping_(std::make_shared<Mapping>()) {}

BRVStatementPtr QVXBlankNodeRenamer::renameObject(const BRVStatement& statement, std::string_view context) {
  // setMapping may have left a null pointer here.
  if (!mapping_) mapping_ = std::make_shared<Mapping>();
  for (const BRVTermPtr& term : statement.allValues()) {
    if (!term || !term->isBlank() || mapping_->count(term)) continue;
    // Context "x" with the counter at 4 gives "bCxN4"; only a blank node new to the mapping uses
    // up a number.
    mapping_->emplace(term, BRVBlank::initWithValue(stringWithFormat("bC%@N%lu", context, counter_)));
    ++counter_;
  }
  BRVReplacementMap replacements;
  for (const auto& [blank, renamed] : *mapping_) replacements.set(blank, renamed);
  return std::dynamic_pointer_cast<const BRVStatement>(statement.copyReplacingValues(replacements));
}
