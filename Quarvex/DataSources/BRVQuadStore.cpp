/*
 * Supplies the do-nothing defaults for the optional operations of both the quad and the triple
 * store interfaces. Each goes with a respondsTo... question that answers false by default, so
 * callers that ask first never depend on these values. None of them touches its error argument: an
 * empty answer from here comes without an explanation.
 */
#include "Quarvex/DataSources/BRVQuadStore.h"

#include "Quarvex/DataSources/BRVTripleStore.h"

// The optional operations of stores that do not offer them: nothing.

EnumeratorPtr<BRVQuadPtr> BRVQuadStore::quadEnumeratorMatchingSubject(const BRVTermPtr&,
                                                                      const BRVTermPtr&,
                                                                      const BRVTermPtr&,
                                                                      const BRVTermPtr&,
                                                                      Error*) const {
  // Null rather than an empty enumerator, so a caller that didn't ask first must check before
  // using it.
  return nullptr;
}

// False means that no index was made; queries remain valid without one.
bool BRVQuadStore::addIndexType(const std::string&, const std::vector<std::string>&, bool, Error*) {
  return false;
}

std::optional<std::string> BRVQuadStore::etagForQuadsMatchingSubject(const BRVTermPtr&,
                                                                     const BRVTermPtr&,
                                                                     const BRVTermPtr&,
                                                                     const BRVTermPtr&,
                                                                     Error*) const {
  // No tag is different from an empty tag: there is nothing to compare, so it must not be read as
  // "unchanged".
  return std::nullopt;
}

std::optional<BRVDate> BRVQuadStore::lastModifiedDateForQuadsMatchingSubject(
    const BRVTermPtr&, const BRVTermPtr&, const BRVTermPtr&, const BRVTermPtr&, Error*) const {
  return std::nullopt;
}

// Zero does not mean that there are no graphs. Without respondsToCountGraphs, count what
// enumerateGraphsUsingBlock reports.
uint64_t BRVQuadStore::countGraphsWithError(Error*) const { return 0; }

uint64_t BRVQuadStore::countQuadsMatchingSubject(const BRVTermPtr&, const BRVTermPtr&,
                                                 const BRVTermPtr&, const BRVTermPtr&,
                                                 Error*) const {
  // A store holding five matching quads still answers 0 here unless it overrides this, so the
  // fallback is to count the enumerated quads.
  return 0;
}

EnumeratorPtr<BRVTriplePtr> BRVTripleStore::tripleEnumeratorMatchingSubject(const BRVTermPtr&,
                                                                            const BRVTermPtr&,
                                                                            const BRVTermPtr&,
                                                                            Error*) const {
  // As for quads, null stands for "not offered"; the array and block queries are always there to
  // fall back on.
  return nullptr;
}

std::optional<std::string> BRVTripleStore::etagForTriplesMatchingSubject(const BRVTermPtr&,
                                                                         const BRVTermPtr&,
                                                                         const BRVTermPtr&,
                                                                         Error*) const {
  return std::nullopt;
}

std::optional<BRVDate> BRVTripleStore::lastModifiedDateForTriplesMatchingSubject(
    const BRVTermPtr&, const BRVTermPtr&, const BRVTermPtr&, Error*) const {
  // No date means unknown, not old or never changed.
  return std::nullopt;
}

uint64_t BRVTripleStore::countTriplesMatchingSubject(const BRVTermPtr&, const BRVTermPtr&,
                                                     const BRVTermPtr&, Error*) const {
  // Ambiguous with a true count of zero; only respondsToCountTriples tells them apart.
  return 0;
}
