#pragma once

#include <nlohmann/json.hpp>

#include <memory>
#include <mutex>
#include <string>

#include "Brevane/BRVPluginClass.h"
#include "Quarvex/DataSources/BRVTripleStore.h"
#include "Quarvex/Utilities/QVXLanguagePreference.h"

// A triple store that shows another one with only the preferred language of each subject
// and predicate: everything it hands out (arrays, enumerations, enumerators) has passed the
// language preference. Counts are not offered, so that a caller counts what passes; tags and
// dates come from the wrapped store. It is mutable when the wrapped store is, and it never
// plans queries.
//
// A data source, but without `interfaceVersion`: the registry refuses to register it.
class BRVLanguagePreferenceTripleStore : public BRVTripleStore {
 public:
  static std::shared_ptr<BRVLanguagePreferenceTripleStore> initWithStore(
      BRVTripleStorePtr store, QVXLanguagePreference::Ranges preferringLanguages);
  // { "prefLanguages": { range: quality, ... }, "store": { "storetype": <class>, ... } };
  // none when the wrapped store cannot be made (logged).
  static std::shared_ptr<BRVLanguagePreferenceTripleStore> initWithDictionary(
      const nlohmann::ordered_json& dictionary);

  static const std::string& usage();
  static const BRVProtocolSet& implementedProtocols();
  static const BRVPluginClassMap& classesImplementingProtocols();
  static const BRVPluginClass& plugin();
  BRVStringSet requiredInitKeys() const { return BRVStringSet{"store"}; }

  const BRVTripleStorePtr& store() const { return store_; }
  QVXLanguagePreferencePtr langPref() const;
  void setLangPref(QVXLanguagePreferencePtr langPref);

  std::vector<BRVTriplePtr> getTriplesMatchingSubject(const BRVTermPtr& subject,
                                                      const BRVTermPtr& predicate,
                                                      const BRVTermPtr& object,
                                                      Error* error) const override;
  bool enumerateTriplesMatchingSubject(const BRVTermPtr& subject, const BRVTermPtr& predicate,
                                       const BRVTermPtr& object, const BRVTripleBlock& block,
                                       Error* error) const override;
  bool respondsToTripleEnumerator() const override { return true; }
  EnumeratorPtr<BRVTriplePtr> tripleEnumeratorMatchingSubject(const BRVTermPtr& subject,
                                                              const BRVTermPtr& predicate,
                                                              const BRVTermPtr& object,
                                                              Error* error) const override;
  bool respondsToEtag() const override { return store_->respondsToEtag(); }
  std::optional<std::string> etagForTriplesMatchingSubject(const BRVTermPtr& subject,
                                                           const BRVTermPtr& predicate,
                                                           const BRVTermPtr& object,
                                                           Error* error) const override;
  bool respondsToLastModifiedDate() const override { return store_->respondsToLastModifiedDate(); }
  std::optional<BRVDate> lastModifiedDateForTriplesMatchingSubject(const BRVTermPtr& subject,
                                                                   const BRVTermPtr& predicate,
                                                                   const BRVTermPtr& object,
                                                                   Error* error) const override;
  std::string description() const override { return store_->description(); }

 protected:
  BRVLanguagePreferenceTripleStore(BRVTripleStorePtr store, QVXLanguagePreferencePtr langPref);

 private:
  BRVTripleStorePtr store_;
  mutable std::mutex mutex_;
  QVXLanguagePreferencePtr langPref_;
};
