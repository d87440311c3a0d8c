/*
 * Converts between W3C date-time text and instants counted in microseconds. Reading cuts the text
 * into date, clock and zone, turns each piece into a bounded integer and adds them up as seconds
 * since 1970, less the zone's offset; a piece that fails to parse ends the attempt with no date.
 * Days, hours and minutes are not held to calendar ranges but carry into the larger units. Writing
 * goes the other way in UTC and drops the fraction.
 */
#include "Quarvex/Utilities/W3CDTFSupport.h"

#include <fmt/format.h>

#include <cctype>
#include <vector>

#include "Platform/Numbers.h"

namespace {

using namespace std::chrono;

// Returns one piece more than there are separators, empty ones included, so even an empty text
// yields one piece and index 0 is valid. The pieces are views into the text, which must outlive
// them.
std::vector<std::string_view> split(std::string_view text, char separator) {
  std::vector<std::string_view> pieces;
  size_t start = 0;
  for (;;) {
    size_t at = text.find(separator, start);
    if (at == std::string_view::npos) break;
    pieces.push_back(text.substr(start, at - start));
    start = at + 1;
  }
  pieces.push_back(text.substr(start));
  return pieces;
}

// Fields beyond this size name no date that a microsecond count can hold, and keeping them
// small keeps the sums below from overflowing.
constexpr int64_t kFieldLimit = 1'000'000'000;

// The number a field begins with, after optional white space and a sign.
std::optional<int64_t> integerField(std::string_view field) {
  int64_t value = 0;
  if (!parseInteger(field, value)) return std::nullopt;
  if (value > kFieldLimit || value < -kFieldLimit) return std::nullopt;
  return value;
}

// Seconds with their fraction, in microseconds ("13.5" gives 13500000).
std::optional<int64_t> secondsField(std::string_view field) {
  int64_t whole = 0;
  size_t consumed = 0;
  if (!parseInteger(field, whole, &consumed)) return std::nullopt;
  if (whole > kFieldLimit || whole < -kFieldLimit) return std::nullopt;
  int64_t fraction = 0;
  if (consumed < field.size() && field[consumed] == '.') {
    // Each digit weighs a tenth of the one before: ".25" adds 200000 and 50000. After six digits
    // the scale is 0, so finer digits are read but add nothing.
    int64_t scale = 100000;
    for (size_t i = consumed + 1; i < field.size() && std::isdigit(static_cast<unsigned char>(field[i])); ++i) {
      fraction += (field[i] - '0') * scale;
      scale /= 10;
    }
  }
  // The sign is looked up in the text because "-0.5" has the whole part 0, which cannot carry it;
  // the result must be -500000.
  bool negative = field.substr(0, consumed).find('-') != std::string_view::npos;
  return whole * 1'000'000 + (negative ? -fraction : fraction);
}

// The first day of the month, months counted on past December or before January as a
// lenient calendar does.
std::optional<sys_days> firstOfMonth(int64_t year, int64_t month) {
  // Months are counted from year 0 and split again. Year 2023, month 14 is 24289 months, which
  // gives 2024 and month 2; year 2024, month 0 gives December 2023.
  int64_t months = year * 12 + (month - 1);
  // Division truncates towards zero, so negative totals are rounded down by hand: -1 month must
  // fall in year -1, as its December, to keep the month between 1 and 12.
  int64_t normalYear = months >= 0 ? months / 12 : -((-months + 11) / 12);
  int64_t normalMonth = months - normalYear * 12 + 1;
  // Checked while still 64 bits wide, before the year is narrowed to int.
  if (normalYear < int(std::chrono::year::min()) || normalYear > int(std::chrono::year::max()))
    return std::nullopt;
  return sys_days(std::chrono::year(int(normalYear)) / std::chrono::month(unsigned(normalMonth)) /
                  std::chrono::day(1));
}

}  // namespace

W3CDTFTimeDictionary W3CDTFSupport::W3CDTF_timeDictionaryWithString(std::string_view time,
                                                                    W3CDTFRange range) {
  W3CDTFTimeDictionary dictionary;
  // A location beyond the text is pulled back to its end, which means no designator.
  size_t location = std::min(range.location, time.size());
  dictionary.timeString = std::string(time.substr(0, location));
  if (location < time.size() && time[location] == 'Z') {
    dictionary.offsetHour = "0";
    dictionary.offsetMin = "0";
    return dictionary;
  }
  std::string_view rest = location < time.size() ? time.substr(location + 1) : std::string_view();
  std::vector<std::string_view> pieces = split(rest, ':');
  if (pieces.size() == 2) {
    dictionary.offsetHour = std::string(pieces[0]);
    dictionary.offsetMin = std::string(pieces[1]);
  }
  return dictionary;
}

std::optional<W3CDTFSupport::Date> W3CDTFSupport::dateWithW3CDTFString(std::string_view text) {
  return dateWithW3CDTFString(text, nullptr);
}

std::optional<W3CDTFSupport::Date> W3CDTFSupport::dateWithW3CDTFString(
    std::string_view text, std::optional<int32_t>* havingTimeZone) {
  std::string dateText;
  std::string_view timeText;
  size_t t = text.find('T');
  if (t == std::string_view::npos) {
    // A date alone is filled up with "01" and set to midnight UTC: "2004-05" reads as
    // 2004-05-01T00:00:00Z.
    std::vector<std::string_view> pieces = split(text, '-');
    dateText = fmt::format("{}-{}-{}", pieces[0], pieces.size() > 1 ? pieces[1] : "01",
                           pieces.size() > 2 ? pieces[2] : "01");
    timeText = "00:00:00Z";
  } else {
    dateText = std::string(text.substr(0, t));
    timeText = text.substr(t + 1);
  }

  // These pieces point into dateText, which therefore has to be a local that lives on to the end
  // of the parse.
  std::vector<std::string_view> dateFields = split(dateText, '-');
  if (dateFields.size() < 3) return std::nullopt;
  std::optional<int64_t> year = integerField(dateFields[0]);
  std::optional<int64_t> month = integerField(dateFields[1]);
  std::optional<int64_t> day = integerField(dateFields[2]);
  if (!year || !month || !day) return std::nullopt;

  W3CDTFRange designator{timeText.size(), 0};
  int64_t sign = 1;
  if (size_t z = timeText.find('Z'); z != std::string_view::npos) {
    designator = {z, 1};
  } else if (size_t plus = timeText.find('+'); plus != std::string_view::npos) {
    designator = {plus, 1};
  } else if (size_t minus = timeText.find('-'); minus != std::string_view::npos) {
    designator = {minus, 1};
    sign = -1;
  }
  W3CDTFTimeDictionary dictionary = W3CDTF_timeDictionaryWithString(timeText, designator);

  int64_t offset = 0;
  if (!dictionary.offsetHour.empty()) {
    std::optional<int64_t> hours = integerField(dictionary.offsetHour);
    std::optional<int64_t> minutes = integerField(dictionary.offsetMin);
    if (!hours || !minutes) return std::nullopt;
    // The sign covers hours and minutes together: "-05:30" gives -(18000 + 1800) = -19800.
    offset = sign * (*hours * 3600 + *minutes * 60);
    if (offset > INT32_MAX || offset < INT32_MIN) return std::nullopt;
  }

  std::vector<std::string_view> clock = split(dictionary.timeString, ':');
  if (clock.size() < 2) return std::nullopt;
  std::optional<int64_t> hour = integerField(clock[0]);
  std::optional<int64_t> minute = integerField(clock[1]);
  std::optional<int64_t> second = clock.size() >= 3 ? secondsField(clock[2]) : int64_t(0);
  if (!hour || !minute || !second) return std::nullopt;

  std::optional<sys_days> first = firstOfMonth(*year, *month);
  if (!first) return std::nullopt;
  // The offset is subtracted because it says how far local time is ahead: 12:00+02:00 is 10:00
  // UTC. An excess day carries on, so 30 February 2004 becomes 1 March.
  int64_t seconds = int64_t(first->time_since_epoch().count() + (*day - 1)) * 86400 +
                    *hour * 3600 + *minute * 60 - offset;
  // About 31 000 years either side of 1970: the calendar years a date can be written with.
  constexpr int64_t kSecondsLimit = 1'000'000'000'000;
  // This bound also protects the multiplication below: 10^12 seconds are 10^18 microseconds, which
  // a signed 64-bit count still holds.
  if (seconds > kSecondsLimit || seconds < -kSecondsLimit) return std::nullopt;

  if (!dictionary.offsetHour.empty() && havingTimeZone) *havingTimeZone = int32_t(offset);
  return Date(microseconds(seconds * 1'000'000 + *second));
}

std::string W3CDTFSupport::getW3CDTFString(Date date) {
  // Rounding down, not towards zero, keeps times before 1970 right: half a second before the epoch
  // is 1969-12-31T23:59:59Z. It also leaves a clock part that is never negative.
  sys_seconds whole = floor<seconds>(date);
  sys_days day = floor<days>(whole);
  year_month_day ymd(day);
  hh_mm_ss<seconds> clock(whole - day);
  return fmt::format("{:04d}-{:02d}-{:02d}T{:02d}:{:02d}:{:02d}Z", int(ymd.year()),
                     unsigned(ymd.month()), unsigned(ymd.day()), clock.hours().count(),
                     clock.minutes().count(), clock.seconds().count());
}
