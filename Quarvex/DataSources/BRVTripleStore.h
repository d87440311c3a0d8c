/*
 * Declares the read interface for the triples of one graph. A store must implement the array query
 * and the block query; enumerators, tags, dates and counts are optional, each paired with a
 * respondsTo... question. Changes belong to a separate interface, which a class can implement
 * beside this one.
 */
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "Brevane/BRVModel.h"
#include "Brevane/BRVTriple.h"
#include "Platform/Enumerator.h"
#include "Quarvex/DataSources/BRVStoreObject.h"

class Error;

// The triples of one graph. The rules of BRVQuadStore hold, without the graph position.
class BRVTripleStore : public virtual BRVStoreObject {
 public:
  static constexpr std::string_view kProtocolName = "BRVTripleStore";

  // A null term leaves its position open: a given subject with null predicate and object asks for
  // all triples of that subject, and three nulls ask for everything.
  virtual std::vector<BRVTriplePtr> getTriplesMatchingSubject(const BRVTermPtr& subject,
                                                              const BRVTermPtr& predicate,
                                                              const BRVTermPtr& object,
                                                              Error* error) const = 0;
  // Must report the same triples as the array query, so that callers can use either one.
  virtual bool enumerateTriplesMatchingSubject(const BRVTermPtr& subject,
                                               const BRVTermPtr& predicate,
                                               const BRVTermPtr& object,
                                               const BRVTripleBlock& block, Error* error) const = 0;

  // Override this together with the operation below: the question alone would promise an
  // enumerator and deliver null, and the operation alone would go unused by callers that ask
  // first.
  virtual bool respondsToTripleEnumerator() const { return false; }
  virtual EnumeratorPtr<BRVTriplePtr> tripleEnumeratorMatchingSubject(const BRVTermPtr& subject,
                                                                      const BRVTermPtr& predicate,
                                                                      const BRVTermPtr& object,
                                                                      Error* error) const;

  // May depend on the state of an object, not just its class, so ask the store at hand.
  virtual bool respondsToEtag() const { return false; }
  virtual std::optional<std::string> etagForTriplesMatchingSubject(const BRVTermPtr& subject,
                                                                   const BRVTermPtr& predicate,
                                                                   const BRVTermPtr& object,
                                                                   Error* error) const;

  virtual bool respondsToLastModifiedDate() const { return false; }
  // The pattern limits the date to the matching triples; none is a possible answer that callers
  // must handle.
  virtual std::optional<BRVDate> lastModifiedDateForTriplesMatchingSubject(
      const BRVTermPtr& subject, const BRVTermPtr& predicate, const BRVTermPtr& object,
      Error* error) const;

  // A store that filters another should leave this false unless it counts after filtering: with
  // five matches of which two pass, the wrapped store's count would be 5 where the queries give 2.
  virtual bool respondsToCountTriples() const { return false; }
  virtual uint64_t countTriplesMatchingSubject(const BRVTermPtr& subject,
                                               const BRVTermPtr& predicate,
                                               const BRVTermPtr& object, Error* error) const;
};

using BRVTripleStorePtr = std::shared_ptr<BRVTripleStore>;
