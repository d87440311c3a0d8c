/*
 * Serves triples from a vector fixed at construction, for tests that need a store with known
 * content and order. Matching goes through one enumeration method, on which both the list and the
 * count are built, so a store told to fail does so in all three.
 */
#pragma once

#include <vector>

#include "Platform/Error.h"
#include "Quarvex/DataSources/BRVTripleStore.h"

// A read-only triple store over a fixed list, in list order. It can be told to offer a
// count or to fail its matching with an error.
class ListTripleStore : public BRVTripleStore {
 public:
  explicit ListTripleStore(std::vector<BRVTriplePtr> triples) : triples_(std::move(triples)) {}

  void setOffersCount(bool offers) { offersCount_ = offers; }
  void setFails(bool fails) { fails_ = fails; }

  std::vector<BRVTriplePtr> getTriplesMatchingSubject(const BRVTermPtr& s, const BRVTermPtr& p,
                                                      const BRVTermPtr& o,
                                                      Error* error) const override {
    std::vector<BRVTriplePtr> out;
    // The result is not looked at: on failure the list stays empty and the error tells why.
    enumerateTriplesMatchingSubject(s, p, o, [&](const BRVTriplePtr& t) { out.push_back(t); }, error);
    return out;
  }
  bool enumerateTriplesMatchingSubject(const BRVTermPtr& s, const BRVTermPtr& p,
                                       const BRVTermPtr& o, const BRVTripleBlock& block,
                                       Error* error) const override {
    // Fails before the first call of the block, so a caller sees no partial results.
    if (fails_) {
      Error::set(error, "test.list", 7, "list store fails");
      return false;
    }
    for (const auto& t : triples_)
      if (matches(s, t->subject()) && matches(p, t->predicate()) && matches(o, t->object()))
        block(t);
    return true;
  }
  // Says only whether counting is offered. The count below works either way.
  bool respondsToCountTriples() const override { return offersCount_; }
  uint64_t countTriplesMatchingSubject(const BRVTermPtr& s, const BRVTermPtr& p,
                                       const BRVTermPtr& o, Error* error) const override {
    uint64_t count = 0;
    enumerateTriplesMatchingSubject(s, p, o, [&](const BRVTriplePtr&) { ++count; }, error);
    return count;
  }

 private:
  static bool matches(const BRVTermPtr& pattern, const BRVTermPtr& term) {
    // A null or variable pattern accepts any term. Positions are tested separately, so a variable
    // used twice does not require equal terms.
    return !pattern || pattern->isVariable() || pattern->isEqualTerm(*term);
  }

  std::vector<BRVTriplePtr> triples_;
  bool offersCount_ = false;
  bool fails_ = false;
};
