/*
 * Serializes a JSON value with nlohmann's dump.
 */
#include "Platform/JSONWriter.h"

std::string JSONWriter::stringWithJSONObject(const nlohmann::ordered_json& object,
                                             Options options) {
  // With -1, dump puts everything on one line.
  const int indent = options == Options::PrettyPrinted ? 2 : -1;
  return object.dump(indent, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
}
