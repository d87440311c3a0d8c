#pragma once

#include <tsl/ordered_map.h>

#include <cstdint>
#include <memory>
#include <string_view>

#include "Brevane/BRVStatement.h"
#include "Brevane/BRVTerm.h"

// Gives the blank nodes of statements new labels that carry a context ("bC<context>N<n>"),
// so that statements from different sources can be put side by side without their blank
// nodes meeting by accident. One renamer serves one thread at a time.
class QVXBlankNodeRenamer {
 public:
  // Blank node as met in a statement to its new blank node; keyed by the blank node alone.
  using Mapping = tsl::ordered_map<BRVTermPtr, BRVTermPtr, BRVTermHash, BRVTermEqual>;

  QVXBlankNodeRenamer();

  // The statement's copy with every blank node replaced by its new one; a blank node met
  // before (in any context) keeps the label it was given then.
  BRVStatementPtr renameObject(const BRVStatement& statement, std::string_view context);

  uint64_t counter() const { return counter_; }
  void setCounter(uint64_t counter) { counter_ = counter; }
  // Shared, so that callers can hand one mapping to several renamers.
  const std::shared_ptr<Mapping>& mapping() const { return mapping_; }
  void setMapping(std::shared_ptr<Mapping> mapping) { mapping_ = std::move(mapping); }

 private:
  uint64_t counter_ = 0;
  std::shared_ptr<Mapping> mapping_;
};
