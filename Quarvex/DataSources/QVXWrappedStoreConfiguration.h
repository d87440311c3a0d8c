#pragma once

#include <nlohmann/json.hpp>

#include <memory>
#include <optional>
#include <string_view>
#include <vector>

#include "Quarvex/Utilities/QVXLanguagePreference.h"

struct BRVPluginClass;
class BRVStoreObject;

// What a language-preference store reads from its configuration: "prefLanguages" (the
// user's language when absent) and the store it wraps, made by the data-source class named
// by "storetype" in the sub-dictionary "store".
struct QVXWrappedStoreConfiguration {
  QVXLanguagePreference::Ranges preferredLanguages;
  std::shared_ptr<BRVStoreObject> store;

  // The class is looked for among the registry's data sources and then `extraCandidates`;
  // the first class its dictionary names with `protocol` creates the store, which must pass
  // `isOfInterface`. Logs "No data
  // source class found with config: %@" when no class has the name, and `failureFormat`
  // with the class when it makes no store; answers none then, and also (silently) when the
  // named class brings no class of the interface.
  static std::optional<QVXWrappedStoreConfiguration> read(
      const nlohmann::ordered_json& dictionary, std::string_view protocol,
      bool (*isOfInterface)(const BRVStoreObject*),
      const std::vector<const BRVPluginClass*>& extraCandidates, std::string_view failureFormat);
};
