/*
 * Keeps one process-wide table, guarded by a mutex, from the address of a plug-in record to its
 * data source operations; a copy of a record therefore finds nothing.
 */
#include "Quarvex/PluginFramework/QVXDataSourceClass.h"

#include <mutex>
#include <unordered_map>

namespace {

struct Declarations {
  std::mutex mutex;
  // Entries are never removed, so the addresses handed out stay valid.
  std::unordered_map<const BRVPluginClass*, QVXDataSourceClass> byRecord;
};

Declarations& declarations() {
  // Made on first use, so that static initialisers in any source file can declare, whatever order
  // they run in.
  static Declarations* shared = new Declarations;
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
