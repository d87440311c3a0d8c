#include "Quarvex/DataSources/BRVLanguagePreferenceQuadStore.h"

#include "Quarvex/DataSources/BRVMutableQuadStore.h"
#include "Quarvex/DataSources/QVXMemoryQuadStore.h"
#include "Quarvex/DataSources/QVXWrappedStoreConfiguration.h"

namespace {

// The proxy of a mutable store: changes go to the wrapped store.
class MutableLanguagePreferenceQuadStore final : public BRVLanguagePreferenceQuadStore,
                                                   public BRVMutableQuadStore {
 public:
  MutableLanguagePreferenceQuadStore(BRVQuadStorePtr store, QVXLanguagePreferencePtr langPref,
                                       BRVMutableQuadStore& target)
      : BRVLanguagePreferenceQuadStore(std::move(store), std::move(langPref)), target_(target) {}

  bool addQuad(const BRVQuadPtr& quad, Error* error) override {
    return target_.addQuad(quad, error);
  }
  bool removeQuad(const BRVQuadPtr& quad, Error* error) override {
    return target_.removeQuad(quad, error);
  }
 private:
  BRVMutableQuadStore& target_;
};

class ReadableLanguagePreferenceQuadStore final : public BRVLanguagePreferenceQuadStore {
 public:
  ReadableLanguagePreferenceQuadStore(BRVQuadStorePtr store, QVXLanguagePreferencePtr langPref)
      : BRVLanguagePreferenceQuadStore(std::move(store), std::move(langPref)) {}
};

std::shared_ptr<BRVLanguagePreferenceQuadStore> wrap(BRVQuadStorePtr store,
                                                       QVXLanguagePreferencePtr langPref) {
  if (!store) return nullptr;
  if (auto* target = dynamic_cast<BRVMutableQuadStore*>(store.get()))
    return std::make_shared<MutableLanguagePreferenceQuadStore>(std::move(store),
                                                                  std::move(langPref), *target);
  return std::make_shared<ReadableLanguagePreferenceQuadStore>(std::move(store),
                                                                 std::move(langPref));
}

}  // namespace

BRVLanguagePreferenceQuadStore::BRVLanguagePreferenceQuadStore(BRVQuadStorePtr store,
                                                                   QVXLanguagePreferencePtr langPref)
    : store_(std::move(store)), langPref_(std::move(langPref)) {}

std::shared_ptr<BRVLanguagePreferenceQuadStore> BRVLanguagePreferenceQuadStore::initWithStore(
    BRVQuadStorePtr store, QVXLanguagePreference::Ranges preferringLanguages) {
  return wrap(std::move(store),
              QVXLanguagePreference::initWithPreferredLanguages(std::move(preferringLanguages)));
}

std::shared_ptr<BRVLanguagePreferenceQuadStore>
BRVLanguagePreferenceQuadStore::initWithDictionary(const nlohmann::ordered_json& dictionary) {
  std::optional<QVXWrappedStoreConfiguration> configuration = QVXWrappedStoreConfiguration::read(
      dictionary, BRVQuadStore::kProtocolName,
      [](const BRVStoreObject* store) { return dynamic_cast<const BRVQuadStore*>(store) != nullptr; },
      {&QVXMemoryQuadStore::plugin()}, "Failed to create quad store from source '%@'");
  if (!configuration) return nullptr;
  return wrap(std::dynamic_pointer_cast<BRVQuadStore>(configuration->store),
              QVXLanguagePreference::initWithPreferredLanguages(
                  std::move(configuration->preferredLanguages)));
}

const std::string& BRVLanguagePreferenceQuadStore::usage() {
  static const std::string text = "{ \"store\": <sub-store config> }";
  return text;
}

const BRVProtocolSet& BRVLanguagePreferenceQuadStore::implementedProtocols() {
  static const BRVProtocolSet protocols{std::string(BRVQuadStore::kProtocolName)};
  return protocols;
}

const BRVPluginClassMap& BRVLanguagePreferenceQuadStore::classesImplementingProtocols() {
  return classesImplementingProtocolsOfItself<BRVLanguagePreferenceQuadStore>();
}

const BRVPluginClass& BRVLanguagePreferenceQuadStore::plugin() {
  static const BRVPluginClass record{
      .name = "BRVLanguagePreferenceQuadStore",
      .classesImplementingProtocols = &BRVLanguagePreferenceQuadStore::classesImplementingProtocols,
      .implementedProtocols = &BRVLanguagePreferenceQuadStore::implementedProtocols,
  };
  return record;
}

QVXLanguagePreferencePtr BRVLanguagePreferenceQuadStore::langPref() const {
  std::lock_guard lock(mutex_);
  return langPref_;
}

void BRVLanguagePreferenceQuadStore::setLangPref(QVXLanguagePreferencePtr langPref) {
  std::lock_guard lock(mutex_);
  langPref_ = std::move(langPref);
}

std::vector<BRVQuadPtr> BRVLanguagePreferenceQuadStore::getQuadsMatchingSubject(
    const BRVTermPtr& subject, const BRVTermPtr& predicate, const BRVTermPtr& object,
    const BRVTermPtr& graph, Error* error) const {
  QVXLanguagePreferencePtr preference = langPref();
  std::vector<BRVQuadPtr> kept;
  for (BRVQuadPtr& quad : store_->getQuadsMatchingSubject(subject, predicate, object, graph, error))
    if (preference->languagePreferenceAllowsQuad(*quad, *store_)) kept.push_back(std::move(quad));
  return kept;
}

bool BRVLanguagePreferenceQuadStore::enumerateQuadsMatchingSubject(
    const BRVTermPtr& subject, const BRVTermPtr& predicate, const BRVTermPtr& object,
    const BRVTermPtr& graph, const BRVQuadBlock& block, Error* error) const {
  QVXLanguagePreferencePtr preference = langPref();
  return store_->enumerateQuadsMatchingSubject(
      subject, predicate, object, graph,
      [&](const BRVQuadPtr& quad) {
        if (preference->languagePreferenceAllowsQuad(*quad, *store_)) block(quad);
      },
      error);
}

EnumeratorPtr<BRVQuadPtr> BRVLanguagePreferenceQuadStore::quadEnumeratorMatchingSubject(
    const BRVTermPtr& subject, const BRVTermPtr& predicate, const BRVTermPtr& object,
    const BRVTermPtr& graph, Error* error) const {
  return std::make_unique<ArrayEnumerator<BRVQuadPtr>>(
      getQuadsMatchingSubject(subject, predicate, object, graph, error));
}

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
