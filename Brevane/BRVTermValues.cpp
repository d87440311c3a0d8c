/*
 * Offers the literal operations as free functions over any object, and reads numbers and dates
 * from bare lexical forms. BRVAnyObject first resolves its argument to a literal and a term
 * pointer; most functions then forward to the literal or give their empty answer, while the
 * effective boolean value goes through the term. The form checks rest on xsdvalue, whereas the
 * date and double readers also accept a form of which only a part matches.
 */
#include "Brevane/BRVTermValues.h"

#include <cmath>
#include <limits>

#include "Brevane/BRVLiteral.h"
#include "Brevane/BRVXSDValues.h"
#include "Platform/Error.h"
#include "Platform/Numbers.h"
#include "Platform/Regex.h"
#include "Platform/Text.h"

namespace {

using xsdvalue::skipDigits;
using xsdvalue::skipSign;

// `at` must not lie past the end of `text`, or the unsigned subtraction wraps round.
bool equalsIgnoringCase(std::string_view text, size_t at, std::string_view word) {
  return text.size() - at >= word.size() && equalsIgnoringAsciiCase(text.substr(at, word.size()), word);
}

// Gives the spellings of a zero offset one form, so that components can be compared as strings. An
// empty zone stays empty and thus differs from UTC.
std::string normalisedZone(std::string zone) {
  if (zone == "Z" || zone == "-00:00") return "+00:00";
  return zone;
}

}  // namespace

BRVAnyObject::BRVAnyObject(const BRVLiteral* literal) : literal_(literal), term_(literal) {}

// The kind check replaces a dynamic_cast; the static_cast would be undefined if a class other than
// BRVLiteral answered BRVTermTypeLiteral.
BRVAnyObject::BRVAnyObject(const BRVTerm* term)
    : literal_(term && term->termType() == BRVTermTypeLiteral ? static_cast<const BRVLiteral*>(term)
                                                              : nullptr),
      term_(term) {}

BRVAnyObject::BRVAnyObject(const BRVObject* object)
    : BRVAnyObject(dynamic_cast<const BRVTerm*>(object)) {}

bool lexicalFormIsInteger(std::string_view form) { return xsdvalue::isIntegerForm(form); }

bool lexicalFormIsDecimal(std::string_view form) { return xsdvalue::isDecimalForm(form); }

bool lexicalFormIsDouble(std::string_view form) { return xsdvalue::isDoubleForm(form); }

bool lexicalFormIsXSDDate(std::string_view form) {
  return xsdvalue::parseDate(form, xsdvalue::DateKind::Date).has_value();
}

// Text around the match is ignored: "x-0001-02-03Z" fails at offset 0, matches at 1 and gives "-",
// "0001", "02", "03" and "+00:00".
BRVDateComponents dateComponentsOfLexicalForm(std::string_view form) {
  static const Regex& pattern = Regex::shared(XSD_DATE_PATTERN);
  // Group positions count UTF-16 units, so they index this copy and not `form`.
  std::u16string text = utf8ToUtf16(form);
  // The first match anywhere is the match at the first offset where one starts.
  for (size_t offset = 0; offset <= text.size(); ++offset) {
    auto groups = pattern.matchGroupsAtStart(text, offset);
    if (!groups) continue;
    auto part = [&](size_t group) -> std::string {
      // An optional group that took no part, such as an absent time zone, becomes an empty string.
      if (group >= groups->size() || (*groups)[group].location == Regex::npos) return {};
      return utf16ToUtf8(std::u16string_view(text).substr((*groups)[group].location,
                                                          (*groups)[group].length));
    };
    // Group 5 spans the whole zone, either the offset or Z; the groups nested in it are not
    // needed.
    return BRVDateComponents{part(1), part(2), part(3), part(4), normalisedZone(part(5))};
  }
  return BRVDateComponents{};
}

// Reads the longest numeric prefix: " 12.5e+x" skips the space, drops the "e+" that no digit
// follows, and gives 12.5 with 5 bytes consumed.
double readLexicalDouble(std::string_view form, size_t* consumed) {
  size_t i = 0;
  while (i < form.size() && (form[i] == ' ' || (form[i] >= '\t' && form[i] <= '\r'))) ++i;
  size_t start = i;
  bool negative = i < form.size() && form[i] == '-';
  i = skipSign(form, i);
  auto finish = [&](double value, size_t end) {
    if (consumed) *consumed = end;
    return value;
  };
  if (equalsIgnoringCase(form, i, "nan")) return finish(std::numeric_limits<double>::quiet_NaN(), i + 3);
  // Must be tested before "inf", which would otherwise match first and leave "inity" unread.
  if (equalsIgnoringCase(form, i, "infinity"))
    return finish(negative ? -HUGE_VAL : HUGE_VAL, i + 8);
  if (equalsIgnoringCase(form, i, "inf")) return finish(negative ? -HUGE_VAL : HUGE_VAL, i + 3);
  size_t end = xsdvalue::decimalEnd(form, i);
  // Zero bytes consumed, even after skipped white space, lets a caller tell a missing number from
  // a real 0.
  if (end == std::string_view::npos) return finish(0, 0);
  if (end < form.size() && (form[end] == 'e' || form[end] == 'E')) {
    size_t exponentDigits = skipSign(form, end + 1);
    size_t exponentEnd = skipDigits(form, exponentDigits);
    if (exponentEnd > exponentDigits) end = exponentEnd;
  }
  double value = 0;
  // The slice begins at `start`, so the sign is parsed with the digits.
  if (!parseDouble(form.substr(start, end - start), value)) return finish(0, 0);
  return finish(value, end);
}

// The pointer refers into this object and is valid only as long as it. An empty part gives a
// pointer to an empty string, not null.
const std::string* BRVDateComponents::objectForKey(std::string_view key) const {
  if (key == "sign") return &sign;
  if (key == "year") return &year;
  if (key == "month") return &month;
  if (key == "day") return &day;
  if (key == "tz") return &tz;
  return nullptr;
}

bool isIntegerLiteral(BRVAnyObject object) {
  return object.literal() && object.literal()->isIntegerLiteral();
}

bool isDoubleLiteral(BRVAnyObject object) {
  return object.literal() && object.literal()->isDoubleLiteral();
}

bool isNumericLiteral(BRVAnyObject object) {
  return object.literal() && object.literal()->isNumericLiteral();
}

bool isSimpleLiteral(BRVAnyObject object) {
  return object.literal() && object.literal()->isSimpleLiteral();
}

bool isValidLexicalInteger(BRVAnyObject object) {
  return object.literal() && object.literal()->isValidLexicalInteger();
}

bool isValidLexicalDouble(BRVAnyObject object) {
  return object.literal() && object.literal()->isValidLexicalDouble();
}

bool isValidXSDDate(BRVAnyObject object) {
  return object.literal() && object.literal()->isValidXSDDate();
}

int64_t integerValue(BRVAnyObject object) {
  return object.literal() ? object.literal()->integerValue() : 0;
}

double doubleValue(BRVAnyObject object) {
  return object.literal() ? object.literal()->doubleValue() : 0;
}

// No value means there was no literal; a literal without a date still gives five empty parts. The
// datatype is not looked at.
std::optional<BRVDateComponents> xsdDateComponents(BRVAnyObject object) {
  if (!object.literal()) return std::nullopt;
  return dateComponentsOfLexicalForm(object.literal()->value());
}

bool isArgumentCompatibileWith(BRVAnyObject receiver, BRVAnyObject argument) {
  return receiver.literal() && receiver.literal()->isArgumentCompatibileWith(argument.literal());
}

// Going through the term lets IRIs, blank nodes and variables reach the BRVTerm default that fills
// `error`. Without a term, the && stops before `error` is touched.
bool effectiveBooleanValueWithError(BRVAnyObject object, Error* error) {
  return object.term() && object.term()->effectiveBooleanValueWithError(error);
}
