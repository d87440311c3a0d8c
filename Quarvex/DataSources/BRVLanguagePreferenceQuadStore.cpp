/*
 * Filters the quads of a wrapped store by language preference and passes graph, index, tag and
 * date requests straight through. The array query and the block query each put every match to the
 * preference, and the enumerator is built on the array query, so all three show the same quads.
 * Writes through the mutable proxy reach the wrapped store without a language test.
 */
#include "Quarvex/DataSources/BRVLanguagePreferenceQuadStore.h"

#include "Quarvex/DataSources/BRVMutableQuadStore.h"
#include "Quarvex/DataSources/QVXMemoryQuadStore.h"

namespace {

// The proxy of a mutable store: changes go to the wrapped store.
class MutableQuadProxy final : public BRVLanguagePreferenceQuadStore, public BRVMutableQuadStore {
 public:
  MutableQuadProxy(BRVQuadStorePtr store, QVXLanguagePreferencePtr langPref,
                   BRVMutableQuadStore& target)
      : BRVLanguagePreferenceQuadStore(std::move(store), std::move(langPref)), target_(target) {}

  // A quad can be added here and still be missing from this proxy's own reads, when the preference
  // refuses it.
  bool addQuad(const BRVQuadPtr& quad, Error* error) override { return target_.addQuad(quad, error); }
  bool removeQuad(const BRVQuadPtr& quad, Error* error) override {
    return target_.removeQuad(quad, error);
  }

 private:
  // A plain reference that keeps nothing alive: it relies on the base's store_ to hold the object
  // it refers to.
  BRVMutableQuadStore& target_;
};

}  // namespace

std::shared_ptr<BRVLanguagePreferenceQuadStore> BRVLanguagePreferenceQuadStore::initWithStore(
    BRVQuadStorePtr store, QVXLanguagePreference::Ranges preferringLanguages) {
  return wrap<MutableQuadProxy, BRVMutableQuadStore>(
      std::move(store),
      QVXLanguagePreference::initWithPreferredLanguages(std::move(preferringLanguages)));
}

// The memory store is a candidate whether registered or not.
std::shared_ptr<BRVLanguagePreferenceQuadStore> BRVLanguagePreferenceQuadStore::initWithDictionary(
    const nlohmann::ordered_json& dictionary) {
  return wrapFromDictionary<MutableQuadProxy, BRVMutableQuadStore>(
      dictionary, {&QVXMemoryQuadStore::plugin()}, "Failed to create quad store from source '%@'");
}

// Fetches every match first, then keeps the allowed ones in the wrapped store's order: if it
// returns three quads and the second is refused, the result is the first and the third. An empty
// result can therefore mean no match, none allowed, or a failure, which only the wrapped store
// reports through error.
std::vector<BRVQuadPtr> BRVLanguagePreferenceQuadStore::getQuadsMatchingSubject(
    const BRVTermPtr& subject, const BRVTermPtr& predicate, const BRVTermPtr& object,
    const BRVTermPtr& graph, Error* error) const {
  // Taken once, so that all quads of this query are judged by the same preference.
  QVXLanguagePreferencePtr preference = langPref();
  std::vector<BRVQuadPtr> kept;
  // The preference is handed store_, not this proxy, so anything it looks up there is unfiltered.
  // A quad is moved out only after the test has read it.
  for (BRVQuadPtr& quad : store_->getQuadsMatchingSubject(subject, predicate, object, graph, error))
    if (preference->languagePreferenceAllowsQuad(*quad, *store_)) kept.push_back(std::move(quad));
  return kept;
}

// Filters while the wrapped store enumerates, without building an array. The returned bool is the
// wrapped store's own and doesn't tell whether any quad passed.
bool BRVLanguagePreferenceQuadStore::enumerateQuadsMatchingSubject(
    const BRVTermPtr& subject, const BRVTermPtr& predicate, const BRVTermPtr& object,
    const BRVTermPtr& graph, const BRVQuadBlock& block, Error* error) const {
  QVXLanguagePreferencePtr preference = langPref();
  return store_->enumerateQuadsMatchingSubject(
      subject, predicate, object, graph,
      [&](const BRVQuadPtr& quad) {
        // A refused quad is skipped and the enumeration goes on. Capturing by reference works
        // because the callback is not called after the enumeration returns.
        if (preference->languagePreferenceAllowsQuad(*quad, *store_)) block(quad);
      },
      error);
}

// The whole query runs here, before the first item is asked for, and the result is never null,
// even when no quad passes.
EnumeratorPtr<BRVQuadPtr> BRVLanguagePreferenceQuadStore::quadEnumeratorMatchingSubject(
    const BRVTermPtr& subject, const BRVTermPtr& predicate, const BRVTermPtr& object,
    const BRVTermPtr& graph, Error* error) const {
  return std::make_unique<ArrayEnumerator<BRVQuadPtr>>(
      getQuadsMatchingSubject(subject, predicate, object, graph, error));
}

// A graph is listed even if the preference refuses all of its quads.
std::vector<BRVTermPtr> BRVLanguagePreferenceQuadStore::getGraphsWithError(Error* error) const {
  return store_->getGraphsWithError(error);
}

bool BRVLanguagePreferenceQuadStore::enumerateGraphsUsingBlock(const BRVGraphBlock& block,
                                                               Error* error) const {
  return store_->enumerateGraphsUsingBlock(block, error);
}

uint64_t BRVLanguagePreferenceQuadStore::countGraphsWithError(Error* error) const {
  return store_->countGraphsWithError(error);
}

bool BRVLanguagePreferenceQuadStore::addIndexType(const std::string& type,
                                                  const std::vector<std::string>& positions,
                                                  bool synchronous, Error* error) {
  return store_->addIndexType(type, positions, synchronous, error);
}

// The tag is that of the unfiltered matches, so it does not depend on the preference: two proxies
// with different languages over one store pass on the same tag.
std::optional<std::string> BRVLanguagePreferenceQuadStore::etagForQuadsMatchingSubject(
    const BRVTermPtr& subject, const BRVTermPtr& predicate, const BRVTermPtr& object,
    const BRVTermPtr& graph, Error* error) const {
  return store_->etagForQuadsMatchingSubject(subject, predicate, object, graph, error);
}

std::optional<BRVDate> BRVLanguagePreferenceQuadStore::lastModifiedDateForQuadsMatchingSubject(
    const BRVTermPtr& subject, const BRVTermPtr& predicate, const BRVTermPtr& object,
    const BRVTermPtr& graph, Error* error) const {
  return store_->lastModifiedDateForQuadsMatchingSubject(subject, predicate, object, graph, error);
}
