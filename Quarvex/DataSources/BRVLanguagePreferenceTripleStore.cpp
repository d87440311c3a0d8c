/*
 * Filters the triples of a wrapped store by language preference, for a single graph. Array and
 * block queries test each match, the enumerator walks the finished array, and tags and dates are
 * passed through unfiltered. The mutable proxy adds writes, which go directly to the wrapped
 * store.
 */
#include "Quarvex/DataSources/BRVLanguagePreferenceTripleStore.h"

#include "Quarvex/DataSources/BRVMutableTripleStore.h"

namespace {

// The proxy of a mutable store: changes go to the wrapped store.
class MutableTripleProxy final : public BRVLanguagePreferenceTripleStore,
                                 public BRVMutableTripleStore {
 public:
  MutableTripleProxy(BRVTripleStorePtr store, QVXLanguagePreferencePtr langPref,
                     BRVMutableTripleStore& target)
      : BRVLanguagePreferenceTripleStore(std::move(store), std::move(langPref)), target_(target) {}

  // The result is the wrapped store's: true says nothing about whether the triple will show in
  // this proxy's reads.
  bool addTriple(const BRVTriplePtr& triple, Error* error) override {
    return target_.addTriple(triple, error);
  }
  bool removeTriple(const BRVTriplePtr& triple, Error* error) override {
    return target_.removeTriple(triple, error);
  }

 private:
  // Not owned; it must refer to the store that the base holds, or reads and writes would go to
  // different places.
  BRVMutableTripleStore& target_;
};

}  // namespace

std::shared_ptr<BRVLanguagePreferenceTripleStore> BRVLanguagePreferenceTripleStore::initWithStore(
    BRVTripleStorePtr store, QVXLanguagePreference::Ranges preferringLanguages) {
  return wrap<MutableTripleProxy, BRVMutableTripleStore>(
      std::move(store),
      QVXLanguagePreference::initWithPreferredLanguages(std::move(preferringLanguages)));
}

std::shared_ptr<BRVLanguagePreferenceTripleStore>
BRVLanguagePreferenceTripleStore::initWithDictionary(const nlohmann::ordered_json& dictionary) {
  return wrapFromDictionary<MutableTripleProxy, BRVMutableTripleStore>(
      dictionary, {}, "Failed to create triple store from source '%@'");
}

// The wrapped store does the pattern matching, and the preference then removes triples from its
// answer. With a preference that refuses one of two matching labels, only the other is returned,
// and the order of what remains is unchanged.
std::vector<BRVTriplePtr> BRVLanguagePreferenceTripleStore::getTriplesMatchingSubject(
    const BRVTermPtr& subject, const BRVTermPtr& predicate, const BRVTermPtr& object,
    Error* error) const {
  // One preference serves the whole loop, so a single answer never mixes two of them.
  QVXLanguagePreferencePtr preference = langPref();
  std::vector<BRVTriplePtr> kept;
  // The test needs the triple intact, so the move into the result comes after it. store_ goes
  // along so that the preference can consult the unfiltered triples.
  for (BRVTriplePtr& triple : store_->getTriplesMatchingSubject(subject, predicate, object, error))
    if (preference->languagePreferenceAllowsTriple(*triple, *store_)) kept.push_back(std::move(triple));
  return kept;
}

// Each allowed triple reaches the block as soon as the wrapped store reports it, so the block may
// already have seen some when a failure is returned.
bool BRVLanguagePreferenceTripleStore::enumerateTriplesMatchingSubject(
    const BRVTermPtr& subject, const BRVTermPtr& predicate, const BRVTermPtr& object,
    const BRVTripleBlock& block, Error* error) const {
  QVXLanguagePreferencePtr preference = langPref();
  return store_->enumerateTriplesMatchingSubject(
      subject, predicate, object,
      [&](const BRVTriplePtr& triple) {
        if (preference->languagePreferenceAllowsTriple(*triple, *store_)) block(triple);
      },
      error);
}

// The array is complete before the enumerator exists, so errors are reported by this call and not
// while stepping through the items.
EnumeratorPtr<BRVTriplePtr> BRVLanguagePreferenceTripleStore::tripleEnumeratorMatchingSubject(
    const BRVTermPtr& subject, const BRVTermPtr& predicate, const BRVTermPtr& object,
    Error* error) const {
  return std::make_unique<ArrayEnumerator<BRVTriplePtr>>(
      getTriplesMatchingSubject(subject, predicate, object, error));
}

std::optional<std::string> BRVLanguagePreferenceTripleStore::etagForTriplesMatchingSubject(
    const BRVTermPtr& subject, const BRVTermPtr& predicate, const BRVTermPtr& object,
    Error* error) const {
  return store_->etagForTriplesMatchingSubject(subject, predicate, object, error);
}

// The date covers triples that the preference hides as well, since the wrapped store knows nothing
// of the filter.
std::optional<BRVDate> BRVLanguagePreferenceTripleStore::lastModifiedDateForTriplesMatchingSubject(
    const BRVTermPtr& subject, const BRVTermPtr& predicate, const BRVTermPtr& object,
    Error* error) const {
  return store_->lastModifiedDateForTriplesMatchingSubject(subject, predicate, object, error);
}
