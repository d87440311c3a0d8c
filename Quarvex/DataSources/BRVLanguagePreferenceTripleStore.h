#pragma once

#include <nlohmann/json.hpp>

#include <memory>
#include <string>
#include <string_view>

#include "Quarvex/DataSources/BRVTripleStore.h"
#include "Quarvex/DataSources/QVXLanguagePreferenceProxy.h"

// A triple store that shows another one with only the preferred language of each subject
// and predicate: everything it hands out (arrays, enumerations, enumerators) has passed the
// language preference. Counts are not offered, so that a caller counts what passes; tags and
// dates come from the wrapped store. It is mutable when the wrapped store is, and it never
// plans queries.
class BRVLanguagePreferenceTripleStore
    : public QVXLanguagePreferenceProxy<BRVLanguagePreferenceTripleStore, BRVTripleStore> {
 public:
  static constexpr std::string_view kClassName = "BRVLanguagePreferenceTripleStore";

  static std::shared_ptr<BRVLanguagePreferenceTripleStore> initWithStore(
      BRVTripleStorePtr store, QVXLanguagePreference::Ranges preferringLanguages);
  // { "prefLanguages": { range: quality, ... }, "store": { "storetype": <class>, ... } };
  // none when the wrapped store cannot be made (logged).
  static std::shared_ptr<BRVLanguagePreferenceTripleStore> initWithDictionary(
      const nlohmann::ordered_json& dictionary);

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
  std::optional<std::string> etagForTriplesMatchingSubject(const BRVTermPtr& subject,
                                                           const BRVTermPtr& predicate,
                                                           const BRVTermPtr& object,
                                                           Error* error) const override;
  std::optional<BRVDate> lastModifiedDateForTriplesMatchingSubject(const BRVTermPtr& subject,
                                                                   const BRVTermPtr& predicate,
                                                                   const BRVTermPtr& object,
                                                                   Error* error) const override;

 protected:
  using QVXLanguagePreferenceProxy::QVXLanguagePreferenceProxy;
};
