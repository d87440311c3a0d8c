/*
 * Splits UTF-8 text at the matches of a pattern. The search runs on a UTF-16 copy, whose code
 * units the match positions count, and each piece is converted back. A helper finds the next match
 * that really separates; the public function cuts there and goes on with the remainder.
 */
#include "Quarvex/Utilities/BRVUtilities.h"

#include <optional>

#include "Platform/Regex.h"
#include "Platform/Text.h"

namespace {

// The first match in `rest` that separates something, or none.
std::optional<TextRange> separatorIn(const Regex& regex, std::u16string_view rest) {
  size_t from = 0;
  while (from <= rest.size()) {
    auto match = regex.firstMatch(rest.substr(from));
    if (!match) return std::nullopt;
    TextRange found{match->location + from, match->length};
    // An empty match counts only strictly inside the rest. For "abc" and a pattern matching the
    // empty string, the match at 0 is passed over and the one at 1 cuts off "a"; "bc" then gives
    // "b", and "c" is left as the last item.
    if (found.length > 0 || (found.location > 0 && found.location < rest.size())) return found;
    if (found.location >= rest.size()) return std::nullopt;
    // Step over one character, a surrogate pair as a whole.
    char16_t unit = rest[found.location];
    from = found.location + (unit >= 0xD800 && unit < 0xDC00 && found.location + 1 < rest.size() ? 2 : 1);
  }
  return std::nullopt;
}

}  // namespace

std::vector<std::string> brv_componentsSeparatedByPattern(std::string_view text,
                                                          std::string_view pattern,
                                                          int64_t maximumItems) {
  const Regex& regex = Regex::shared(pattern);
  std::u16string whole = utf8ToUtf16(text);
  std::u16string_view rest = whole;
  std::vector<std::string> items;
  if (regex.isValid()) {
    while (auto match = separatorIn(regex, rest)) {
      items.push_back(utf16ToUtf8(rest.substr(0, match->location)));
      rest = rest.substr(match->end());
    }
  }
  items.push_back(utf16ToUtf8(rest));
  if (maximumItems < 1 || items.size() <= static_cast<uint64_t>(maximumItems)) return items;
  // With items a, b, c, d and a maximum of 2, keep is 1 and the result is "a", "bcd".
  size_t keep = static_cast<size_t>(maximumItems - 1);
  std::string last;
  for (size_t i = keep; i < items.size(); ++i) last += items[i];
  items.resize(keep);
  items.push_back(std::move(last));
  return items;
}
