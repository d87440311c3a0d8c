#pragma once

#include <nlohmann/json.hpp>

#include <memory>
#include <string>
#include <string_view>

#include "Quarvex/DataSources/BRVQuadStore.h"
#include "Quarvex/DataSources/QVXLanguagePreferenceProxy.h"

// A quad store that shows another one with only the preferred language of each subject,
// predicate and graph: everything it hands out (arrays, enumerations, enumerators) has passed
// the language preference. Counts of quads are not offered, so that a caller counts what
// passes; graphs, indexes, tags and dates come from the wrapped store. It is mutable when the
// wrapped store is, and it never plans queries.
class BRVLanguagePreferenceQuadStore
    : public QVXLanguagePreferenceProxy<BRVLanguagePreferenceQuadStore, BRVQuadStore> {
 public:
  static constexpr std::string_view kClassName = "BRVLanguagePreferenceQuadStore";

  static std::shared_ptr<BRVLanguagePreferenceQuadStore> initWithStore(
      BRVQuadStorePtr store, QVXLanguagePreference::Ranges preferringLanguages);
  // { "prefLanguages": { range: quality, ... }, "store": { "storetype": <class>, ... } };
  // none when the wrapped store cannot be made (logged).
  static std::shared_ptr<BRVLanguagePreferenceQuadStore> initWithDictionary(
      const nlohmann::ordered_json& dictionary);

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
  std::optional<std::string> etagForQuadsMatchingSubject(const BRVTermPtr& subject,
                                                         const BRVTermPtr& predicate,
                                                         const BRVTermPtr& object,
                                                         const BRVTermPtr& graph,
                                                         Error* error) const override;
  std::optional<BRVDate> lastModifiedDateForQuadsMatchingSubject(const BRVTermPtr& subject,
                                                                 const BRVTermPtr& predicate,
                                                                 const BRVTermPtr& object,
                                                                 const BRVTermPtr& graph,
                                                                 Error* error) const override;

 protected:
  using QVXLanguagePreferenceProxy::QVXLanguagePreferenceProxy;
};
