#pragma once

#include <nlohmann/json.hpp>

#include <string>

// Writes JSON text the way the system writes it to files and attributes: objects keep
// their insertion order, text stays UTF-8 (not escaped to \u form), and bytes that are not
// valid UTF-8 become U+FFFD instead of making the write fail.
class JSONWriter {
 public:
  enum class Options { Compact, PrettyPrinted };

  static std::string stringWithJSONObject(const nlohmann::ordered_json& object,
                                          Options options = Options::Compact);
};
