#pragma once

#include <nlohmann/json.hpp>

#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "Brevane/BRVPluginClass.h"
#include "Quarvex/DataSources/QVXWrappedStoreConfiguration.h"
#include "Quarvex/Utilities/QVXLanguagePreference.h"

// What the two language-preference stores share: the wrapped store of interface `Store`, the
// preference, the data-source metadata and creation. `Derived` names itself by `kClassName`
// and filters its matching operations; tags, dates and the printed form are the wrapped
// store's.
template <typename Derived, typename Store>
class QVXLanguagePreferenceProxy : public Store {
 public:
  using StorePtr = std::shared_ptr<Store>;

  static const std::string& usage() {
    static const std::string text = "{ \"store\": <sub-store config> }";
    return text;
  }
  static const BRVProtocolSet& implementedProtocols() {
    static const BRVProtocolSet protocols{std::string(Store::kProtocolName)};
    return protocols;
  }
  static const BRVPluginClassMap& classesImplementingProtocols() {
    return classesImplementingProtocolsOfItself<Derived>();
  }
  // Without `interfaceVersion`: the registry refuses to register the class.
  static const BRVPluginClass& plugin() {
    static const BRVPluginClass record{
        .name = std::string(Derived::kClassName),
        .classesImplementingProtocols = &Derived::classesImplementingProtocols,
        .implementedProtocols = &Derived::implementedProtocols,
    };
    return record;
  }
  BRVStringSet requiredInitKeys() const { return BRVStringSet{"store"}; }

  const StorePtr& store() const { return store_; }
  QVXLanguagePreferencePtr langPref() const {
    std::lock_guard lock(mutex_);
    return langPref_;
  }
  void setLangPref(QVXLanguagePreferencePtr langPref) {
    std::lock_guard lock(mutex_);
    langPref_ = std::move(langPref);
  }

  bool respondsToEtag() const override { return store_->respondsToEtag(); }
  bool respondsToLastModifiedDate() const override { return store_->respondsToLastModifiedDate(); }
  std::string description() const override { return store_->description(); }

 protected:
  QVXLanguagePreferenceProxy(StorePtr store, QVXLanguagePreferencePtr langPref)
      : store_(std::move(store)), langPref_(std::move(langPref)) {}

  // The proxy of `store`: a `Mutable` (a Derived that also takes changes) when the store is
  // a `MutableStore`, so that callers testing for mutability get the store's answer.
  template <typename Mutable, typename MutableStore>
  static std::shared_ptr<Derived> wrap(StorePtr store, QVXLanguagePreferencePtr langPref) {
    if (!store) return nullptr;
    if (auto* target = dynamic_cast<MutableStore*>(store.get()))
      return std::make_shared<Mutable>(std::move(store), std::move(langPref), *target);
    struct Readable final : Derived {
      Readable(StorePtr store, QVXLanguagePreferencePtr langPref)
          : Derived(std::move(store), std::move(langPref)) {}
    };
    return std::make_shared<Readable>(std::move(store), std::move(langPref));
  }

  template <typename Mutable, typename MutableStore>
  static std::shared_ptr<Derived> wrapFromDictionary(
      const nlohmann::ordered_json& dictionary,
      const std::vector<const BRVPluginClass*>& extraCandidates, std::string_view failureFormat) {
    std::optional<QVXWrappedStoreConfiguration> configuration = QVXWrappedStoreConfiguration::read(
        dictionary, Store::kProtocolName,
        [](const BRVStoreObject* made) { return dynamic_cast<const Store*>(made) != nullptr; },
        extraCandidates, failureFormat);
    if (!configuration) return nullptr;
    return wrap<Mutable, MutableStore>(
        std::dynamic_pointer_cast<Store>(configuration->store),
        QVXLanguagePreference::initWithPreferredLanguages(std::move(configuration->preferredLanguages)));
  }

  StorePtr store_;

 private:
  mutable std::mutex mutex_;
  QVXLanguagePreferencePtr langPref_;
};
