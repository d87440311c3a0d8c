/*
 * Checks and compares XML Schema numbers and dates by working on their text, so that no digit is
 * lost to rounding. Numbers are split into sign, whole and fraction digits, which are compared as
 * strings. Dates become days and seconds in a DateValue, while their fraction stays behind as a
 * position in the form. A caller therefore validates a number before asking for its value, and
 * keeps the text of a date together with its DateValue for compareDates.
 */
#include "Brevane/BRVXSDValues.h"

#include <cmath>
#include <limits>

#include "Platform/Numbers.h"

namespace xsdvalue {

size_t skipDigits(std::string_view text, size_t i) {
  while (i < text.size() && text[i] >= '0' && text[i] <= '9') ++i;
  return i;
}

size_t skipSign(std::string_view text, size_t i) {
  return i < text.size() && (text[i] == '+' || text[i] == '-') ? i + 1 : i;
}

// In "12.50e3" from 0 the whole part ends at 2 and the fraction at 5, which makes four digits and
// the result 5.
size_t decimalEnd(std::string_view text, size_t i) {
  size_t end = skipDigits(text, i);
  size_t digits = end - i;
  if (end < text.size() && text[end] == '.') {
    size_t fractionEnd = skipDigits(text, end + 1);
    digits += fractionEnd - end - 1;
    end = fractionEnd;
  }
  return digits == 0 ? std::string_view::npos : end;
}

namespace {

bool isDigit(char c) { return c >= '0' && c <= '9'; }

// A valid integer or decimal form split into sign, whole digits without leading zeros and
// fraction digits without trailing zeros; zero is never negative.
struct Numeral {
  bool negative = false;
  std::string_view whole;
  std::string_view fraction;
};

// The form must already be valid. The parts are views into it, so it has to outlive them:
// "-007.50" gives negative, "7" and "5".
Numeral numeral(std::string_view form) {
  Numeral n;
  size_t i = skipSign(form, 0);
  n.negative = i > 0 && form[0] == '-';
  size_t point = form.find('.', i);
  n.whole = form.substr(i, point == std::string_view::npos ? std::string_view::npos : point - i);
  if (point != std::string_view::npos) n.fraction = form.substr(point + 1);
  while (!n.whole.empty() && n.whole.front() == '0') n.whole.remove_prefix(1);
  while (!n.fraction.empty() && n.fraction.back() == '0') n.fraction.remove_suffix(1);
  // Otherwise "-0.0" and "0" would differ in sign, and compareDecimalForms would order them apart.
  if (n.whole.empty() && n.fraction.empty()) n.negative = false;
  return n;
}

int sign(int value) { return value < 0 ? -1 : value > 0 ? 1 : 0; }

int compareMagnitudes(const Numeral& a, const Numeral& b) {
  // Without leading zeros the longer whole part is the larger number; plain string order would put
  // "10" before "9".
  if (a.whole.size() != b.whole.size()) return a.whole.size() < b.whole.size() ? -1 : 1;
  if (int c = a.whole.compare(b.whole)) return sign(c);
  // With trailing zeros gone a fraction that is a prefix of the other is the smaller one, as "5"
  // is of "51".
  return sign(a.fraction.compare(b.fraction));
}

}  // namespace

bool isIntegerForm(std::string_view form) {
  size_t i = skipSign(form, 0);
  size_t end = skipDigits(form, i);
  return end > i && end == form.size();
}

bool isDecimalForm(std::string_view form) {
  // The npos for a form without digits never equals the size, so it needs no test of its own.
  return decimalEnd(form, skipSign(form, 0)) == form.size();
}

bool isDoubleForm(std::string_view form) {
  if (form == "NaN" || form == "INF" || form == "+INF" || form == "-INF") return true;
  size_t i = decimalEnd(form, skipSign(form, 0));
  if (i == form.size()) return true;
  // npos has to be ruled out before it could be used as an index.
  if (i == std::string_view::npos || (form[i] != 'e' && form[i] != 'E')) return false;
  size_t exponent = skipSign(form, i + 1);
  size_t end = skipDigits(form, exponent);
  return end > exponent && end == form.size();
}

bool isBooleanForm(std::string_view form) {
  return form == "true" || form == "false" || form == "1" || form == "0";
}

std::optional<int64_t> exactInt64(std::string_view form) {
  Numeral n = numeral(form);
  // 9223372036854775807 has 19 digits, so a longer whole part cannot fit. "1.0" passes, since its
  // fraction is already stripped.
  if (!n.fraction.empty() || n.whole.size() > 19) return std::nullopt;
  uint64_t magnitude = 0;
  for (char c : n.whole) {
    uint64_t digit = uint64_t(c - '0');
    if (magnitude > (std::numeric_limits<uint64_t>::max() - digit) / 10) return std::nullopt;
    magnitude = magnitude * 10 + digit;
  }
  // The negative range reaches one further: 9223372036854775808 fits only with a minus sign.
  const uint64_t limit = uint64_t(std::numeric_limits<int64_t>::max()) + (n.negative ? 1 : 0);
  if (magnitude > limit) return std::nullopt;
  // Negating in unsigned arithmetic avoids the signed overflow that the smallest value would
  // cause.
  return n.negative ? int64_t(0 - magnitude) : int64_t(magnitude);
}

int compareDecimalForms(std::string_view a, std::string_view b) {
  Numeral x = numeral(a), y = numeral(b);
  if (x.negative != y.negative) return x.negative ? -1 : 1;
  int magnitude = compareMagnitudes(x, y);
  // Of two negative numbers the larger magnitude is the smaller value: -3 against -2 gives -1.
  return x.negative ? -magnitude : magnitude;
}

bool decimalFormIsZero(std::string_view form) {
  Numeral n = numeral(form);
  return n.whole.empty() && n.fraction.empty();
}

// The value must be finite, since the text of an infinity or NaN is no decimal form. The surplus
// zeros of the 1080 places are stripped by numeral.
int compareDecimalFormWithDouble(std::string_view form, double value) {
  // Every finite double is a decimal numeral with at most 1074 fraction digits, which
  // printf writes out exactly.
  return compareDecimalForms(form, formatDouble(value, 'f', 1080));
}

// ---------------------------------------------------------------------------------------------
// Dates and times

namespace {

constexpr int32_t kSecondsPerDay = 86400;
constexpr int32_t kZoneLimit = 14 * 3600;

bool twoDigits(std::string_view text, size_t i, int& value) {
  if (i + 2 > text.size() || !isDigit(text[i]) || !isDigit(text[i + 1])) return false;
  value = (text[i] - '0') * 10 + (text[i + 1] - '0');
  return true;
}

bool isLeapYear(int64_t year) { return year % 4 == 0 && (year % 100 != 0 || year % 400 == 0); }

int daysInMonth(int64_t year, int month) {
  static const int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  return month == 2 && isLeapYear(year) ? 29 : kDays[month - 1];
}

// Days since 1970-01-01 in the proleptic Gregorian calendar, year 0 included.
int64_t daysFromCivil(int64_t year, int month, int day) {
  // The year is counted from March, which puts the leap day at its end; January and February
  // belong to the year before.
  year -= month <= 2;
  // Rounds down, so that yearOfEra stays in 0..399 for negative years as well: year -1 gives era
  // -1 and 399.
  int64_t era = (year >= 0 ? year : year - 399) / 400;
  int64_t yearOfEra = year - era * 400;
  // March counts as month 0, and the fraction yields the days before the month: April gives (153 +
  // 2) / 5 = 31.
  int64_t dayOfYear = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1;
  int64_t dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
  // 400 years have 146097 days. 1970-01-01 has era 4 and dayOfEra 135080, so 584388 + 135080 -
  // 719468 gives 0.
  return era * 146097 + dayOfEra - 719468;
}

void normalise(DateValue& value) {
  // Division rounded down: -1 second gives a carry of -1 and leaves 86399 seconds on the day
  // before.
  int64_t carry = value.seconds >= 0 ? value.seconds / kSecondsPerDay
                                     : -((-int64_t(value.seconds) + kSecondsPerDay - 1) / kSecondsPerDay);
  value.days += carry;
  value.seconds = int32_t(value.seconds - carry * kSecondsPerDay);
}

// Year, month and day from `i`; the days since the epoch.
bool readDate(std::string_view form, size_t& i, int64_t& days) {
  bool negative = i < form.size() && form[i] == '-';
  if (negative) ++i;
  size_t end = skipDigits(form, i);
  size_t digits = end - i;
  // Fifteen digits keep the year and the day count made from it well inside 64 bits.
  if (digits < 4 || digits > 15 || (digits > 4 && form[i] == '0')) return false;
  int64_t year = 0;
  for (size_t k = i; k < end; ++k) year = year * 10 + (form[k] - '0');
  if (negative) year = -year;
  i = end;
  int month = 0, day = 0;
  if (i >= form.size() || form[i] != '-' || !twoDigits(form, i + 1, month)) return false;
  i += 3;
  if (i >= form.size() || form[i] != '-' || !twoDigits(form, i + 1, day)) return false;
  i += 3;
  // The month is checked before daysInMonth uses it as an index.
  if (month < 1 || month > 12 || day < 1 || day > daysInMonth(year, month)) return false;
  days = daysFromCivil(year, month, day);
  return true;
}

// hh:mm:ss with an optional fraction from `i`; "24:00:00" is the start of the next day.
bool readTime(std::string_view form, size_t& i, DateValue& value) {
  int hour = 0, minute = 0, second = 0;
  if (!twoDigits(form, i, hour) || i + 2 >= form.size() || form[i + 2] != ':' ||
      !twoDigits(form, i + 3, minute) || i + 5 >= form.size() || form[i + 5] != ':' ||
      !twoDigits(form, i + 6, second))
    return false;
  i += 8;
  if (i < form.size() && form[i] == '.') {
    size_t end = skipDigits(form, i + 1);
    if (end == i + 1) return false;
    // ".50" and ".5" thus become the same fraction and ".000" an empty one, which lets
    // "24:00:00.000" pass below.
    size_t last = end;
    while (last > i + 1 && form[last - 1] == '0') --last;
    value.fractionBegin = uint32_t(i + 1);
    value.fractionLength = uint32_t(last - i - 1);
    i = end;
  }
  if (minute > 59 || second > 59 || hour > 24) return false;
  if (hour == 24 && (minute != 0 || second != 0 || value.fractionLength != 0)) return false;
  value.seconds = hour * 3600 + minute * 60 + second;
  return true;
}

// An optional time zone from `i` to the end of the form.
bool readZone(std::string_view form, size_t i, DateValue& value) {
  if (i == form.size()) return true;
  value.hasZone = true;
  if (form[i] == 'Z') return i + 1 == form.size();
  if (form[i] != '+' && form[i] != '-') return false;
  int hours = 0, minutes = 0;
  if (!twoDigits(form, i + 1, hours) || i + 3 >= form.size() || form[i + 3] != ':' ||
      !twoDigits(form, i + 4, minutes) || i + 6 != form.size())
    return false;
  int32_t offset = hours * 3600 + minutes * 60;
  // The whole offset is limited, so "+14:00" passes and "+14:01" does not.
  if (minutes > 59 || offset > kZoneLimit) return false;
  // The local time minus the offset is UTC.
  value.seconds -= form[i] == '-' ? -offset : offset;
  return true;
}

int compareFractions(const DateValue& a, std::string_view formA, const DateValue& b,
                     std::string_view formB) {
  std::string_view x = formA.substr(a.fractionBegin, a.fractionLength);
  std::string_view y = formB.substr(b.fractionBegin, b.fractionLength);
  return sign(x.compare(y));
}

int compareTimeLines(const DateValue& a, std::string_view formA, const DateValue& b,
                     std::string_view formB) {
  // Days can decide first only because normalise keeps the seconds within one day.
  if (a.days != b.days) return a.days < b.days ? -1 : 1;
  if (a.seconds != b.seconds) return a.seconds < b.seconds ? -1 : 1;
  return compareFractions(a, formA, b, formB);
}

DateValue shifted(DateValue value, int32_t seconds) {
  value.seconds += seconds;
  normalise(value);
  return value;
}

}  // namespace

std::optional<DateValue> parseDate(std::string_view form, DateKind kind) {
  DateValue value;
  size_t i = 0;
  if (kind != DateKind::Time && !readDate(form, i, value.days)) return std::nullopt;
  if (kind == DateKind::DateTime) {
    if (i >= form.size() || form[i] != 'T') return std::nullopt;
    ++i;
  }
  if (kind != DateKind::Date && !readTime(form, i, value)) return std::nullopt;
  if (!readZone(form, i, value)) return std::nullopt;
  // The zone can push the seconds out of the day: 01:00:00+02:00 gives -3600, which becomes 82800
  // on the day before.
  normalise(value);
  return value;
}

int compareDates(const DateValue& a, std::string_view formA, const DateValue& b,
                 std::string_view formB, bool* determinate) {
  if (determinate) *determinate = true;
  int onTimeLine = compareTimeLines(a, formA, b, formB);
  if (a.hasZone == b.hasZone) return onTimeLine;
  // The one without a zone lies somewhere from 14 hours before to 14 hours after its
  // reading as UTC.
  bool aZoned = a.hasZone;
  const DateValue& zoned = aZoned ? a : b;
  const DateValue& local = aZoned ? b : a;
  std::string_view zonedForm = aZoned ? formA : formB;
  std::string_view localForm = aZoned ? formB : formA;
  int order = 0;
  // The order is certain only when the zoned value lies outside the whole 28-hour window. Noon UTC
  // on 1 January against a local midnight starting 2 January stays open, as the window begins at
  // 10:00 on the 1st; against midnight starting 3 January it is earlier.
  if (compareTimeLines(zoned, zonedForm, shifted(local, -kZoneLimit), localForm) < 0) order = -1;
  else if (compareTimeLines(zoned, zonedForm, shifted(local, kZoneLimit), localForm) > 0) order = 1;
  if (order == 0) {
    if (determinate) *determinate = false;
    return onTimeLine;
  }
  // The order was found from the zoned side, so it is turned round when b is the zoned one.
  return aZoned ? order : -order;
}

}  // namespace xsdvalue
