/*
 * Turns a JSON dictionary into language ranges and an inner store. The type name in the
 * sub-dictionary picks a plugin class, that class's own table is searched for the protocol, and
 * the class found there is resolved to a factory that receives the sub-dictionary. Each failure on
 * the way returns nullopt, so a returned configuration holds a store that passed the caller's
 * check.
 */
#include "Quarvex/DataSources/QVXWrappedStoreConfiguration.h"

#include <unordered_map>

#include "Brevane/BRVPluginClass.h"
#include "Platform/Format.h"
#include "Quarvex/PluginFramework/QVXDataSourceClass.h"
#include "Quarvex/PluginFramework/QVXSPARQLPluginHandler.h"

namespace {

// Null also for a non-object; the pointer is into `object`, so it must not outlive it.
const nlohmann::ordered_json* member(const nlohmann::ordered_json& object, const char* key) {
  if (!object.is_object()) return nullptr;
  auto found = object.find(key);
  return found == object.end() ? nullptr : &*found;
}

QVXLanguagePreference::Ranges rangesOf(const nlohmann::ordered_json* preferences) {
  if (!preferences || !preferences->is_object())
    return QVXLanguagePreference::defaultPreferredLanguages();
  QVXLanguagePreference::Ranges ranges;
  // Non-numeric qualities are skipped: {"en": 1, "de": "x"} keeps only en, and an object without
  // numbers gives empty ranges, not the defaults.
  for (const auto& [range, quality] : preferences->items())
    if (quality.is_number()) ranges[range] = quality.get<float>();
  return ranges;
}

}  // namespace

std::optional<QVXWrappedStoreConfiguration> QVXWrappedStoreConfiguration::read(
    const nlohmann::ordered_json& dictionary, std::string_view protocol,
    bool (*isOfInterface)(const BRVStoreObject*),
    const std::vector<const BRVPluginClass*>& extraCandidates, std::string_view failureFormat) {
  QVXWrappedStoreConfiguration configuration;
  configuration.preferredLanguages = rangesOf(member(dictionary, "prefLanguages"));

  // A later class of the same name replaces an earlier one.
  std::unordered_map<std::string, const BRVPluginClass*> byName;
  for (const BRVPluginClass* candidate : QVXSPARQLPluginHandler::dataSourceClasses())
    byName[candidate->name] = candidate;
  for (const BRVPluginClass* candidate : extraCandidates) byName[candidate->name] = candidate;

  const nlohmann::ordered_json* sub = member(dictionary, "store");
  const nlohmann::ordered_json* type = sub ? member(*sub, "storetype") : nullptr;
  auto found = type && type->is_string() ? byName.find(type->get<std::string>()) : byName.end();
  if (found == byName.end()) {
    logFormat("No data source class found with config: %@", sub ? sub->dump() : "(null)");
    return std::nullopt;
  }

  for (const auto& [keyClass, protocols] : found->second->classesImplementingProtocols()) {
    if (!protocols.contains(std::string(protocol))) continue;
    const QVXDataSourceClass* dataSource = QVXDataSourceClass::forPluginClass(*keyClass);
    if (dataSource && dataSource->initWithDictionary)
      configuration.store = dataSource->initWithDictionary(*sub);
    // The store is still null here if there was no factory, so `isOfInterface` must accept null.
    // Either outcome returns; later classes are not tried.
    if (!isOfInterface(configuration.store.get())) {
      logFormat(failureFormat, keyClass->name);
      return std::nullopt;
    }
    return configuration;
  }
  return std::nullopt;
}
