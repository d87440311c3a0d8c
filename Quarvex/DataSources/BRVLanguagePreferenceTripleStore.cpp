#include "Quarvex/DataSources/BRVLanguagePreferenceTripleStore.h"

#include "Quarvex/DataSources/BRVMutableTripleStore.h"
#include "Quarvex/DataSources/QVXWrappedStoreConfiguration.h"

namespace {

// The proxy of a mutable store: changes go to the wrapped store.
class MutableLanguagePreferenceTripleStore final : public BRVLanguagePreferenceTripleStore,
                                                   public BRVMutableTripleStore {
 public:
  MutableLanguagePreferenceTripleStore(BRVTripleStorePtr store, QVXLanguagePreferencePtr langPref,
                                       BRVMutableTripleStore& target)
      : BRVLanguagePreferenceTripleStore(std::move(store), std::move(langPref)), target_(target) {}

  bool addTriple(const BRVTriplePtr& triple, Error* error) override {
    return target_.addTriple(triple, error);
  }
  bool removeTriple(const BRVTriplePtr& triple, Error* error) override {
    return target_.removeTriple(triple, error);
  }
 private:
  BRVMutableTripleStore& target_;
};

class ReadableLanguagePreferenceTripleStore final : public BRVLanguagePreferenceTripleStore {
 public:
  ReadableLanguagePreferenceTripleStore(BRVTripleStorePtr store, QVXLanguagePreferencePtr langPref)
      : BRVLanguagePreferenceTripleStore(std::move(store), std::move(langPref)) {}
};

std::shared_ptr<BRVLanguagePreferenceTripleStore> wrap(BRVTripleStorePtr store,
                                                       QVXLanguagePreferencePtr langPref) {
  if (!store) return nullptr;
  if (auto* target = dynamic_cast<BRVMutableTripleStore*>(store.get()))
    return std::make_shared<MutableLanguagePreferenceTripleStore>(std::move(store),
                                                                  std::move(langPref), *target);
  return std::make_shared<ReadableLanguagePreferenceTripleStore>(std::move(store),
                                                                 std::move(langPref));
}

}  // namespace

BRVLanguagePreferenceTripleStore::BRVLanguagePreferenceTripleStore(BRVTripleStorePtr store,
                                                                   QVXLanguagePreferencePtr langPref)
    : store_(std::move(store)), langPref_(std::move(langPref)) {}

std::shared_ptr<BRVLanguagePreferenceTripleStore> BRVLanguagePreferenceTripleStore::initWithStore(
    BRVTripleStorePtr store, QVXLanguagePreference::Ranges preferringLanguages) {
  return wrap(std::move(store),
              QVXLanguagePreference::initWithPreferredLanguages(std::move(preferringLanguages)));
}

std::shared_ptr<BRVLanguagePreferenceTripleStore>
BRVLanguagePreferenceTripleStore::initWithDictionary(const nlohmann::ordered_json& dictionary) {
  std::optional<QVXWrappedStoreConfiguration> configuration = QVXWrappedStoreConfiguration::read(
      dictionary, BRVTripleStore::kProtocolName,
      [](const BRVStoreObject* store) { return dynamic_cast<const BRVTripleStore*>(store) != nullptr; },
      {}, "Failed to create triple store from source '%@'");
  if (!configuration) return nullptr;
  return wrap(std::dynamic_pointer_cast<BRVTripleStore>(configuration->store),
              QVXLanguagePreference::initWithPreferredLanguages(
                  std::move(configuration->preferredLanguages)));
}

const std::string& BRVLanguagePreferenceTripleStore::usage() {
  static const std::string text = "{ \"store\": <sub-store config> }";
  return text;
}

const BRVProtocolSet& BRVLanguagePreferenceTripleStore::implementedProtocols() {
  static const BRVProtocolSet protocols{std::string(BRVTripleStore::kProtocolName)};
  return protocols;
}

const BRVPluginClassMap& BRVLanguagePreferenceTripleStore::classesImplementingProtocols() {
  return classesImplementingProtocolsOfItself<BRVLanguagePreferenceTripleStore>();
}

const BRVPluginClass& BRVLanguagePreferenceTripleStore::plugin() {
  static const BRVPluginClass record{
      .name = "BRVLanguagePreferenceTripleStore",
      .classesImplementingProtocols = &BRVLanguagePreferenceTripleStore::classesImplementingProtocols,
      .implementedProtocols = &BRVLanguagePreferenceTripleStore::implementedProtocols,
  };
  return record;
}

QVXLanguagePreferencePtr BRVLanguagePreferenceTripleStore::langPref() const {
  std::lock_guard lock(mutex_);
  return langPref_;
}

void BRVLanguagePreferenceTripleStore::setLangPref(QVXLanguagePreferencePtr langPref) {
  std::lock_guard lock(mutex_);
  langPref_ = std::move(langPref);
}

std::vector<BRVTriplePtr> BRVLanguagePreferenceTripleStore::getTriplesMatchingSubject(
    const BRVTermPtr& subject, const BRVTermPtr& predicate, const BRVTermPtr& object,
    Error* error) const {
  QVXLanguagePreferencePtr preference = langPref();
  std::vector<BRVTriplePtr> kept;
  for (BRVTriplePtr& triple : store_->getTriplesMatchingSubject(subject, predicate, object, error))
    if (preference->languagePreferenceAllowsTriple(*triple, *store_)) kept.push_back(std::move(triple));
  return kept;
}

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

std::optional<BRVDate> BRVLanguagePreferenceTripleStore::lastModifiedDateForTriplesMatchingSubject(
    const BRVTermPtr& subject, const BRVTermPtr& predicate, const BRVTermPtr& object,
    Error* error) const {
  return store_->lastModifiedDateForTriplesMatchingSubject(subject, predicate, object, error);
}
