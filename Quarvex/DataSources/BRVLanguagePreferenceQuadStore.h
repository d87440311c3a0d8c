#pragma once

#include <nlohmann/json.hpp>

#include <memory>
#include <mutex>
#include <string>

#include "Brevane/BRVPluginClass.h"
#include "Quarvex/DataSources/BRVQuadStore.h"
#include "Quarvex/Utilities/QVXLanguagePreference.h"

// A quad store that shows another one with only the preferred language of each subject
// and predicate: everything it hands out (arrays, enumerations, enumerators) has passed the
// language preference. Counts are not offered, so that a caller counts what passes; tags and
// dates come from the wrapped store. It is mutable when the wrapped store is, and it never
// plans queries.
//
// The memory store is among the classes a configuration may name, registered or not.
//
// A data source, but without `interfaceVersion`: the registry refuses to register it.
class BRVLanguagePreferenceQuadStore : public BRVQuadStore {
 public:
  static std::shared_ptr<BRVLanguagePreferenceQuadStore> initWithStore(
      BRVQuadStorePtr store, QVXLanguagePreference::Ranges preferringLanguages);
  // { "prefLanguages": { range: quality, ... }, "store": { "storetype": <class>, ... } };
  // none when the wrapped store cannot be made (logged).
  static std::shared_ptr<BRVLanguagePreferenceQuadStore> initWithDictionary(
      const nlohmann::ordered_json& dictionary);

  static const std::string& usage();
  static const BRVProtocolSet& implementedProtocols();
  static const BRVPluginClassMap& classesImplementingProtocols();
  static const BRVPluginClass& plugin();
  BRVStringSet requiredInitKeys() const { return BRVStringSet{"store"}; }

  const BRVQuadStorePtr& store() const { return store_; }
  QVXLanguagePreferencePtr langPref() const;
  void setLangPref(QVXLanguagePreferencePtr langPref);

  std::vector<BRVQuadPtr> getQuadsMatchingSubject(const BRVTermPtr& subject,
                                                  const BRVTermPtr& predicate,
                                                  const BRVTermPtr& object, const BRVTermPtr& graph,
                                                  Error* error) const override;
  bool enumerateQuadsMatchingSubject(const BRVTermPtr& subject, const BRVTermPtr& predicate,
                                     const BRVTermPtr& object, const BRVTermPtr& graph,
                                     const BRVQuadBlock& block, Error* error) const override;
  bool respondsToQuadEnumerator() const override { return true; }
  EnumeratorPtr<BRVQuadPtr> quadEnumeratorMatchingSubject(const BRVTermPtr& subject,
                                                          const BRVTermPtr& predicate,
                                                          const BRVTermPtr& object,
                                                          const BRVTermPtr& graph,
                                                          Error* error) const override;

  // Graphs, indexes, tags and dates are the wrapped store's.
  std::vector<BRVTermPtr> getGraphsWithError(Error* error) const override;
  bool enumerateGraphsUsingBlock(const BRVGraphBlock& block, Error* error) const override;
  bool respondsToCountGraphs() const override { return store_->respondsToCountGraphs(); }
  uint64_t countGraphsWithError(Error* error) const override;
  bool respondsToAddIndex() const override { return store_->respondsToAddIndex(); }
  bool addIndexType(const std::string& type, const std::vector<std::string>& positions,
                    bool synchronous, Error* error) override;
  bool respondsToEtag() const override { return store_->respondsToEtag(); }
  std::optional<std::string> etagForQuadsMatchingSubject(const BRVTermPtr& subject,
                                                         const BRVTermPtr& predicate,
                                                         const BRVTermPtr& object,
                                                         const BRVTermPtr& graph,
                                                         Error* error) const override;
  bool respondsToLastModifiedDate() const override { return store_->respondsToLastModifiedDate(); }
  std::optional<BRVDate> lastModifiedDateForQuadsMatchingSubject(const BRVTermPtr& subject,
                                                                 const BRVTermPtr& predicate,
                                                                 const BRVTermPtr& object,
                                                                 const BRVTermPtr& graph,
                                                                 Error* error) const override;
  std::string description() const override { return store_->description(); }

 protected:
  BRVLanguagePreferenceQuadStore(BRVQuadStorePtr store, QVXLanguagePreferencePtr langPref);

 private:
  BRVQuadStorePtr store_;
  mutable std::mutex mutex_;
  QVXLanguagePreferencePtr langPref_;
};
