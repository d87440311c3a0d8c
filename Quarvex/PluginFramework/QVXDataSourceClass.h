#pragma once

#include <nlohmann/json.hpp>

#include <memory>
#include <string>

struct BRVPluginClass;
class BRVStoreObject;

// What a data source adds to its plug-in record: the text that shows the shape of its
// configuration, and creation from such a configuration (none when it cannot be made).
//
// A data source declares these once for its record, where the record is made, so that
// whoever holds the record can find them.
struct QVXDataSourceClass {
  using Factory = std::shared_ptr<BRVStoreObject> (*)(const nlohmann::ordered_json& dictionary);

  const std::string& (*usage)() = nullptr;
  Factory initWithDictionary = nullptr;

  // Declares the operations of `record`; a later declaration for the same record changes
  // nothing. Answers true, so that it can initialise a static.
  static bool declare(const BRVPluginClass& record, QVXDataSourceClass operations);
  // The operations declared for `record`, or none.
  static const QVXDataSourceClass* forPluginClass(const BRVPluginClass& record);
};
