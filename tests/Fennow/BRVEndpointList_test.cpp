/*
 * Checks that adding an endpoint returns a sorted list without duplicates, even when the stored
 * list is unsorted or repeats itself, and that lookup gives the index of an exact match or
 * nullopt.
 */
#include "Fennow/BRVEndpointList.h"

#include <gtest/gtest.h>

namespace {

using List = std::vector<std::string>;

struct AddCase {
  const char* name;
  List stored;
  std::string added;
  List expected;
};

TEST(BRVEndpointList, AddingKeepsTheListSortedWithoutDuplicates) {
  const AddCase cases[] = {
      {"first entry", {}, "http://a.example/sparql", {"http://a.example/sparql"}},
      {"between two", {"Z", "X"}, "Y", {"X", "Y", "Z"}},
      {"already stored", {"X", "Z"}, "Z", {"X", "Z"}},
      {"stored duplicates collapse", {"b", "a", "b"}, "c", {"a", "b", "c"}},
      // Plain byte order: upper case before lower case, "https" after "http:".
      {"byte order",
       {"https://b/", "http://b/"},
       "HTTP://a/",
       {"HTTP://a/", "http://b/", "https://b/"}},
      {"empty string is an entry", {"x"}, "", {"", "x"}},
  };
  for (const AddCase& c : cases)
    EXPECT_EQ(BRVEndpointList::addingEndpoint(c.stored, c.added), c.expected) << c.name;
}

TEST(BRVEndpointList, IndexLookupFindsExactEntriesOnly) {
  List list = {"http://a/", "http://b/"};
  EXPECT_EQ(BRVEndpointList::indexOfEndpoint(list, "http://b/"), 1u);
  // Differs only in the case of the host, which a comparison of URLs would ignore; lookup compares
  // plain strings, so nothing is found.
  EXPECT_EQ(BRVEndpointList::indexOfEndpoint(list, "http://B/"), std::nullopt);
  EXPECT_EQ(BRVEndpointList::indexOfEndpoint({}, "http://a/"), std::nullopt);
}

}  // namespace
