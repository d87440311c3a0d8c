#pragma once

#include "Brevane/BRVStatement.h"

class BRVTriple final : public BRVStatement {
 public:
  // Null, with the log line "triple with nil subject", when the subject is null.
  static BRVTriplePtr initWithSubject(BRVTermPtr subject, BRVTermPtr predicate, BRVTermPtr object);
  static BRVTriplePtr tripleFromQuad(const BRVStatement& quad);

  BRVTriple(BRVTermPtr subject, BRVTermPtr predicate, BRVTermPtr object);

  bool isQuad() const override { return false; }
  std::vector<BRVTermPtr> allValues() const override;
  bool isEqual(const BRVObject& other) const override;
  BRVObjectPtr copyReplacingValues(const BRVReplacementMap& replacements) const override;
  BRVObjectPtr copyWithCanonicalization() const override;
  BRVTriplePtr copy() const;
};
