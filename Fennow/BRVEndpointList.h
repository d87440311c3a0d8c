#pragma once

#include <optional>
#include <string>
#include <vector>

// The rules of the stored endpoint list: every endpoint once, sorted ascending by plain
// (byte) comparison of the URL strings.
class BRVEndpointList {
 public:
  // The list with `endpoint` added, duplicates dropped, sorted.
  static std::vector<std::string> addingEndpoint(const std::vector<std::string>& list,
                                                 const std::string& endpoint);
  // The index of the entry equal to `endpoint`, or none.
  static std::optional<size_t> indexOfEndpoint(const std::vector<std::string>& list,
                                               const std::string& endpoint);
};
