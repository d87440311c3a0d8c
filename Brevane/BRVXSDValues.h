#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

// The XML Schema value spaces behind literal values: exact decimal numerals and the
// date/time types. Lexical forms are ASCII; anything else is not a valid form.
namespace xsdvalue {

// The end of the ASCII digits from `i`; past an optional sign at `i`.
size_t skipDigits(std::string_view text, size_t i);
size_t skipSign(std::string_view text, size_t i);
// Digits with an optional point, at least one digit in all, from `i`; the end, or npos.
size_t decimalEnd(std::string_view text, size_t i);

// Lexical spaces of xsd:integer, xsd:decimal, xsd:double/xsd:float and xsd:boolean.
bool isIntegerForm(std::string_view form);
bool isDecimalForm(std::string_view form);  // ".5" and "5." included
bool isDoubleForm(std::string_view form);   // "1E0", ".5e-3", "INF", "+INF", "-INF", "NaN"
bool isBooleanForm(std::string_view form);  // "true", "false", "1", "0"

// The value of a valid integer or decimal form when it is a whole number in the 64-bit range.
std::optional<int64_t> exactInt64(std::string_view form);

// Exact comparison of two valid integer or decimal forms: -1, 0 or 1.
int compareDecimalForms(std::string_view a, std::string_view b);
// Whether a valid integer or decimal form denotes zero.
bool decimalFormIsZero(std::string_view form);
// Exact comparison of a valid integer or decimal form with a finite double.
int compareDecimalFormWithDouble(std::string_view form, double value);

// The date/time types with values: xsd:date, xsd:dateTime and xsd:time.
enum class DateKind : uint8_t { Date, DateTime, Time };

// A point on the time line: whole days and seconds of the day, normalised to UTC when the
// form has a time zone (a time is placed on one reference day). Fractions of a second are
// the digits `fractionBegin` .. `fractionBegin + fractionLength` of the form, trailing
// zeros left out.
struct DateValue {
  int64_t days = 0;
  int32_t seconds = 0;
  uint32_t fractionBegin = 0;
  uint32_t fractionLength = 0;
  bool hasZone = false;
};

// The value of a valid form: year, month and day in range (leap years included), "24:00:00"
// only as a whole, time zones from -14:00 to +14:00. Years take at most 15 digits.
std::optional<DateValue> parseDate(std::string_view form, DateKind kind);

// The order of two values read from `formA` and `formB`. Both with or both without a time
// zone: the time line. One of each: XML Schema's partial order, where the one without a
// zone may lie anywhere from -14:00 to +14:00; `determinate` is set false when that leaves
// the order open, and the result then orders the one without a zone as if it were UTC.
int compareDates(const DateValue& a, std::string_view formA, const DateValue& b,
                 std::string_view formB, bool* determinate);

}  // namespace xsdvalue
