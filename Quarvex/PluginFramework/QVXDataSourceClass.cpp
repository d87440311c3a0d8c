#include "Quarvex/PluginFramework/QVXDataSourceClass.h"

#include <mutex>
#include <unordered_map>

#include "Quarvex/DataSources/BRVLanguagePreferenceQuadStore.h"
#include "Quarvex/DataSources/BRVLanguagePreferenceTripleStore.h"
#include "Quarvex/DataSources/QVXMemoryQuadStore.h"

namespace {

struct Declarations {
  std::mutex mutex;
  // Entries are never removed, so the addresses handed out stay valid.
  std::unordered_map<const BRVPluginClass*, QVXDataSourceClass> byRecord;
};

// The framework's own data sources are declared from the start.
Declarations& declarations() {
  static Declarations* shared = [] {
    auto* created = new Declarations;
    created->byRecord.emplace(
        &QVXMemoryQuadStore::plugin(),
        QVXDataSourceClass{&QVXMemoryQuadStore::usage,
                           [](const nlohmann::ordered_json& dictionary) -> std::shared_ptr<BRVStoreObject> {
                             return QVXMemoryQuadStore::initWithDictionary(dictionary);
                           }});
    created->byRecord.emplace(
        &BRVLanguagePreferenceTripleStore::plugin(),
        QVXDataSourceClass{&BRVLanguagePreferenceTripleStore::usage,
                           [](const nlohmann::ordered_json& dictionary) -> std::shared_ptr<BRVStoreObject> {
                             return BRVLanguagePreferenceTripleStore::initWithDictionary(dictionary);
                           }});
    created->byRecord.emplace(
        &BRVLanguagePreferenceQuadStore::plugin(),
        QVXDataSourceClass{&BRVLanguagePreferenceQuadStore::usage,
                           [](const nlohmann::ordered_json& dictionary) -> std::shared_ptr<BRVStoreObject> {
                             return BRVLanguagePreferenceQuadStore::initWithDictionary(dictionary);
                           }});
    return created;
  }();
  return *shared;
}

}  // namespace

bool QVXDataSourceClass::declare(const BRVPluginClass& record, QVXDataSourceClass operations) {
  Declarations& all = declarations();
  std::lock_guard lock(all.mutex);
  all.byRecord.try_emplace(&record, operations);
  return true;
}

const QVXDataSourceClass* QVXDataSourceClass::forPluginClass(const BRVPluginClass& record) {
  Declarations& all = declarations();
  std::lock_guard lock(all.mutex);
  auto found = all.byRecord.find(&record);
  return found == all.byRecord.end() ? nullptr : &found->second;
}
