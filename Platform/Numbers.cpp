/*
 * Converts numbers to text and back independently of the process locale. Integers are formatted by
 * fmt and parsed by hand, while doubles go through the C locale helpers. The parsers leave value
 * untouched when they return false.
 */
#include "Platform/Numbers.h"

#include <fmt/format.h>

#include <charconv>
#include <clocale>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <locale.h>

#include "Platform/CLocale.h"

std::string formatInteger(int64_t value) { return fmt::format("{}", value); }

std::string formatUnsigned(uint64_t value) { return fmt::format("{}", value); }

std::string formatDouble(double value, char conversion, int precision) {
  // printf would spell these "nan" and "inf", so they are settled first.
  if (std::isnan(value)) return "NaN";
  if (std::isinf(value)) return value < 0 ? "-INF" : "INF";
  char spec[16];
  std::snprintf(spec, sizeof spec, "%%.%d%c", precision, conversion);
  return cLocaleFormat(spec, value);
}

bool parseInteger(std::string_view text, int64_t& value, size_t* consumed) {
  size_t i = 0;
  while (i < text.size() && (text[i] == ' ' || (text[i] >= '\t' && text[i] <= '\r'))) ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
  size_t digitsStart = i;
  uint64_t magnitude = 0;
  bool overflow = false;
  // The negative side reaches one further, to 9223372036854775808.
  const uint64_t limit = negative ? uint64_t(std::numeric_limits<int64_t>::max()) + 1
                                  : uint64_t(std::numeric_limits<int64_t>::max());
  while (i < text.size() && text[i] >= '0' && text[i] <= '9') {
    uint64_t digit = uint64_t(text[i] - '0');
    // Tested before multiplying, so the magnitude cannot wrap: after 922337203685477580 a positive
    // number accepts the digit 7 but not 8. Digits after an overflow are still consumed.
    if (!overflow && magnitude > (limit - digit) / 10) overflow = true;
    if (!overflow) magnitude = magnitude * 10 + digit;
    ++i;
  }
  if (i == digitsStart) {
    if (consumed) *consumed = 0;
    return false;
  }
  if (overflow) magnitude = limit;
  // Negating while unsigned also works for the lowest value, whose magnitude int64_t cannot hold.
  value = negative ? int64_t(0 - magnitude) : int64_t(magnitude);
  if (consumed) *consumed = i;
  return true;
}

bool parseDouble(std::string_view text, double& value, size_t* consumed) {
  // strtod needs a terminated string; numbers are short, so copy onto the stack when we can.
  char small[64];
  std::string large;
  const char* begin;
  if (text.size() < sizeof small) {
    text.copy(small, text.size());
    small[text.size()] = '\0';
    begin = small;
  } else {
    large.assign(text);
    begin = large.c_str();
  }
  char* end = nullptr;
  double result = strtod_l(begin, &end, cLocale());
  // An unmoved end pointer tells "nothing read" apart from a number that is zero.
  if (end == begin) {
    if (consumed) *consumed = 0;
    return false;
  }
  value = result;
  if (consumed) *consumed = size_t(end - begin);
  return true;
}

int64_t doubleToInt64(double value) {
  if (std::isnan(value)) return 0;
  // This is 2^63, the first double too large for int64_t, and casting it would be undefined. -2^63
  // still fits, hence the strict comparison below.
  if (value >= 9223372036854775808.0) return std::numeric_limits<int64_t>::max();
  if (value < -9223372036854775808.0) return std::numeric_limits<int64_t>::min();
  return int64_t(value);
}
