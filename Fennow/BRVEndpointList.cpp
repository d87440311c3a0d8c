/*
 * Works on copies and leaves the caller's list untouched; the lookup is a linear scan for an exact
 * match.
 */
#include "Fennow/BRVEndpointList.h"

#include <algorithm>

std::vector<std::string> BRVEndpointList::addingEndpoint(const std::vector<std::string>& list,
                                                         const std::string& endpoint) {
  std::vector<std::string> members = list;
  members.push_back(endpoint);
  // Sorting comes first because std::unique drops only neighbouring duplicates: {"b", "a"} plus
  // "a" becomes {"a", "a", "b"}, then {"a", "b"}.
  std::stable_sort(members.begin(), members.end());
  members.erase(std::unique(members.begin(), members.end()), members.end());
  return members;
}

std::optional<size_t> BRVEndpointList::indexOfEndpoint(const std::vector<std::string>& list,
                                                       const std::string& endpoint) {
  auto it = std::find(list.begin(), list.end(), endpoint);
  if (it == list.end()) return std::nullopt;
  return static_cast<size_t>(it - list.begin());
}
