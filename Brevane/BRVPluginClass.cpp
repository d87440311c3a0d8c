/*
 * Searches a class's interface names for an exact match; a record without implementedProtocols
 * conforms to nothing.
 */
#include "Brevane/BRVPluginClass.h"

bool BRVPluginClass::conformsToProtocol(std::string_view protocol) const {
  if (!implementedProtocols) return false;
  const BRVProtocolSet& protocols = implementedProtocols();
  for (const auto& name : protocols)
    if (name == protocol) return true;
  return false;
}
