#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "Brevane/BRVObject.h"
#include "Brevane/BRVTerm.h"

class BRVLiteral;
class Error;

// The literal value operations. Every object answers them, a missing one included: anything
// that is not a literal gives false, 0 or none, and never an error.

// The datatypes of the integer family, matched at the start of a datatype IRI.
inline constexpr std::string_view INTEGER_PATTERN =
    "http://www.w3.org/2001/XMLSchema#(byte|int|integer|long|short|nonPositiveInteger|"
    "nonNegativeInteger|unsignedLong|unsignedInt|unsignedShort|unsignedByte|positiveInteger|"
    "negativeInteger)";
// The datatypes of the double family, matched at the start of a datatype IRI.
inline constexpr std::string_view DOUBLE_PATTERN =
    "http://www.w3.org/2001/XMLSchema#(decimal|double|float)";
// The parts of xsd:date lexical forms; the groups are sign, year, month, day and time zone.
inline constexpr std::string_view XSD_DATE_PATTERN =
    "(-?)(\\d\\d\\d\\d)-(\\d\\d)-(\\d\\d)((([+]|-)\\d\\d:\\d\\d)|Z)?";
// The lexical spaces of XML Schema's numbers (ASCII digits only).
inline constexpr std::string_view LEXICAL_INTEGER_PATTERN = "[+-]?[0-9]+";
inline constexpr std::string_view LEXICAL_DECIMAL_PATTERN = "[+-]?([0-9]+([.][0-9]*)?|[.][0-9]+)";
inline constexpr std::string_view LEXICAL_DOUBLE_PATTERN =
    "[+-]?([0-9]+([.][0-9]*)?|[.][0-9]+)([eE][+-]?[0-9]+)?|[+-]?INF|NaN";

// Any object or none, seen through its literal and its term (null when it is not one). Lets one function
// take raw pointers, shared pointers and null alike.
class BRVAnyObject {
 public:
  BRVAnyObject(std::nullptr_t) {}
  BRVAnyObject(const BRVLiteral* literal);
  BRVAnyObject(const BRVTerm* term);
  BRVAnyObject(const BRVObject* object);
  template <typename T>
  BRVAnyObject(const std::shared_ptr<T>& object) : BRVAnyObject(object.get()) {}

  const BRVLiteral* literal() const { return literal_; }
  // The object as a term, or null.
  const BRVTerm* term() const { return term_; }

 private:
  const BRVLiteral* literal_ = nullptr;
  const BRVTerm* term_ = nullptr;
};

// Kind tests by datatype. The family tests look at the start of the datatype only.
bool isIntegerLiteral(BRVAnyObject object);
bool isDoubleLiteral(BRVAnyObject object);
bool isNumericLiteral(BRVAnyObject object);
// No language tag and no datatype (a literal typed xsd:string is built as one).
bool isSimpleLiteral(BRVAnyObject object);

// Lexical checks: the form lies in the lexical space of its XML Schema datatype (for dates
// also the calendar and the time-zone range are checked).
bool isValidLexicalInteger(BRVAnyObject object);
bool isValidLexicalDouble(BRVAnyObject object);
bool isValidXSDDate(BRVAnyObject object);

// The leading integer of an integer-family form (saturating at the 64-bit limits: the order
// and value equality compare the digits exactly); for xsd:decimal the whole number it holds,
// or the double value truncated; for xsd:double and xsd:float the double value truncated;
// else 0.
int64_t integerValue(BRVAnyObject object);
// The form read as a number for xsd:decimal, xsd:double and xsd:float (a float rounded to its
// 32-bit value); the nearest double for the integer family; else 0.
double doubleValue(BRVAnyObject object);

// The parts of the first xsd:date match in a lexical form. A form with no match gives five
// empty parts.
struct BRVDateComponents {
  std::string sign;   // "-" or empty
  std::string year;
  std::string month;
  std::string day;
  std::string tz;     // empty, "+00:00" for Z and -00:00, or the offset as written

  // The part named "sign", "year", "month", "day" or "tz"; null for any other key.
  const std::string* objectForKey(std::string_view key) const;
  bool operator==(const BRVDateComponents&) const = default;
};
std::optional<BRVDateComponents> xsdDateComponents(BRVAnyObject object);

// Whether two literals may be the arguments of one string function: both simple, both with
// the same language tag, or a tagged receiver with a simple argument.
bool isArgumentCompatibileWith(BRVAnyObject receiver, BRVAnyObject argument);

// The effective boolean value. A boolean or numeric literal whose form is not valid for its
// type gives false. A literal of a type that has none, and any other term (IRI, blank node,
// variable), gives false and fills `error` ("us.ombrel.brevane.ebv", code 1, "EBV TypeError");
// an object that is not a term, or none, gives false and leaves `error` alone.
bool effectiveBooleanValueWithError(BRVAnyObject object, Error* error);

inline constexpr const char* kBRVEBVErrorDomain = "us.ombrel.brevane.ebv";

// The same checks on bare lexical forms.
bool lexicalFormIsInteger(std::string_view form);
bool lexicalFormIsDecimal(std::string_view form);
bool lexicalFormIsDouble(std::string_view form);
bool lexicalFormIsXSDDate(std::string_view form);
BRVDateComponents dateComponentsOfLexicalForm(std::string_view form);
// Leading white space skipped, then an optional sign and a decimal number (digits, optional
// fraction, optional exponent), or NaN, INF and infinity; 0 when there is none. `consumed`
// receives the bytes read, white space included.
double readLexicalDouble(std::string_view form, size_t* consumed = nullptr);
