#include "Quarvex/Utilities/BRVUtilities.h"

#include <gtest/gtest.h>

TEST(BRVUtilities, ComponentsSeparatedByPattern) {
  using Items = std::vector<std::string>;
  struct Case {
    const char* text;
    const char* pattern;
    int64_t maximum;
    Items items;
  } cases[] = {
      {"abc", ",", 0, {"abc"}},
      {"", ",", 0, {""}},
      {"a,b,c", ",", 0, {"a", "b", "c"}},
      {",a,", ",", 0, {"", "a", ""}},
      {"a,,b", ",", 0, {"a", "", "b"}},
      {"a, b ,c", "\\s*,\\s*", 0, {"a", "b", "c"}},
      // Over the maximum: the rest joined without its separators.
      {"a,b,c", ",", 2, {"a", "bc"}},
      {"a,b,c", ",", 1, {"abc"}},
      {"a,b,c", ",", 3, {"a", "b", "c"}},
      {"a,b,c", ",", 7, {"a", "b", "c"}},
      {"a,b,c", ",", -1, {"a", "b", "c"}},
      // Patterns that match the empty string end, and split between characters.
      {"abc", "x*", 0, {"a", "b", "c"}},
      {"a,b", ",*", 0, {"a", "b"}},
      {"", "x*", 0, {""}},
      {"a\xF0\x9F\x98\x80" "b", "", 0, {"a", "\xF0\x9F\x98\x80", "b"}},
      // A pattern that does not compile matches nothing.
      {"a(b", "(", 0, {"a(b"}},
      // Each search starts afresh on the rest, so an anchor holds at every item.
      {"aaa", "^a", 0, {"", "", "", ""}},
  };
  for (const Case& c : cases)
    EXPECT_EQ(brv_componentsSeparatedByPattern(c.text, c.pattern, c.maximum), c.items)
        << c.text << " / " << c.pattern << " / " << c.maximum;
}
