#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// Splits `text` at every match of the ICU pattern, in text order; never an empty list. With
// `maximumItems` above zero and more items than that, the items from the last allowed one
// onwards are joined without their separators. An empty match at either end of the
// remaining text separates nothing (the search moves on one character), so a pattern that
// matches the empty string splits between characters. A pattern that does not compile
// matches nothing.
std::vector<std::string> brv_componentsSeparatedByPattern(std::string_view text,
                                                          std::string_view pattern,
                                                          int64_t maximumItems);
