#pragma once

#include <tsl/ordered_map.h>

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "Brevane/BRVParser.h"

class BRVIRI;
struct BRVPluginClass;

// Interface names (BRVParser::kProtocolName and the like).
using BRVProtocolSet = BRVStringSet;
// From a class to the interfaces it implements.
using BRVPluginClassMap = tsl::ordered_map<const BRVPluginClass*, BRVProtocolSet>;

// What a plug-in registry needs to know about a class: its name and its class-level
// operations. An operation the class does not offer is left null, so that the registry can
// test for its presence. Each class hands out one record for the life of the process, so
// records can be compared by address.
struct BRVPluginClass {
  using ParserFactory = std::unique_ptr<BRVParser> (*)(std::string_view data,
                                                       const std::shared_ptr<const BRVIRI>& base);

  std::string name;
  uint32_t (*interfaceVersion)() = nullptr;
  const BRVPluginClassMap& (*classesImplementingProtocols)() = nullptr;
  const BRVProtocolSet& (*implementedProtocols)() = nullptr;
  // Readers.
  const BRVStringSet& (*handledParserMediaTypes)() = nullptr;
  const BRVStringSet& (*handledFileExtensions)() = nullptr;
  ParserFactory initWithData = nullptr;
  // Writers.
  const BRVStringSet& (*handledSerializerMediaTypes)() = nullptr;
  const std::string& (*preferredMediaTypes)() = nullptr;

  // True when the class's interface set names `protocol`.
  bool conformsToProtocol(std::string_view protocol) const;
};

// The record of a reader class T, from its class-level operations.
template <typename T>
BRVPluginClass parserPluginClass(std::string name) {
  return BRVPluginClass{
      .name = std::move(name),
      .interfaceVersion = &T::interfaceVersion,
      .classesImplementingProtocols = &T::classesImplementingProtocols,
      .implementedProtocols = &T::implementedProtocols,
      .handledParserMediaTypes = &T::handledParserMediaTypes,
      .handledFileExtensions = &T::handledFileExtensions,
      .initWithData = [](std::string_view data,
                         const std::shared_ptr<const BRVIRI>& base) -> std::unique_ptr<BRVParser> {
        return T::initWithData(std::string(data), base);
      },
  };
}

// The record of a writer class T, from its class-level operations.
template <typename T>
BRVPluginClass serializerPluginClass(std::string name) {
  return BRVPluginClass{
      .name = std::move(name),
      .interfaceVersion = &T::interfaceVersion,
      .classesImplementingProtocols = &T::classesImplementingProtocols,
      .implementedProtocols = &T::implementedProtocols,
      .handledSerializerMediaTypes = &T::handledSerializerMediaTypes,
      .preferredMediaTypes = &T::preferredMediaTypes,
  };
}

// `classesImplementingProtocols` of a class that brings only itself into view.
template <typename T>
const BRVPluginClassMap& classesImplementingProtocolsOfItself() {
  static const BRVPluginClassMap classes{{&T::plugin(), T::implementedProtocols()}};
  return classes;
}
