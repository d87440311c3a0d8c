#pragma once

#include "Brevane/BRVStatement.h"

class BRVQuad final : public BRVStatement {
 public:
  // Stores the four terms without examining them.
  static BRVQuadPtr initWithSubject(BRVTermPtr subject, BRVTermPtr predicate, BRVTermPtr object,
                                    BRVTermPtr graph);
  // A quad of the statement's subject, predicate and object in the given graph.
  static BRVQuadPtr quadFromTriple(const BRVStatement& triple, BRVTermPtr graph);

  BRVQuad(BRVTermPtr subject, BRVTermPtr predicate, BRVTermPtr object, BRVTermPtr graph);

  const BRVTermPtr& graph() const override { return graph_; }
  bool isQuad() const override { return true; }
  std::vector<BRVTermPtr> allValues() const override;
  bool isEqual(const BRVObject& other) const override;
  BRVObjectPtr copyReplacingValues(const BRVReplacementMap& replacements) const override;
  BRVObjectPtr copyWithCanonicalization() const override;
  BRVQuadPtr copy() const;

 private:
  BRVTermPtr graph_;
};
