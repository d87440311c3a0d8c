#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

// The part of a time text that names its zone: a "Z", a "+" or a "-" and what follows.
struct W3CDTFRange {
  size_t location = 0;
  size_t length = 0;
};

// A time text split at its zone designator. The offsets are the texts around the ":" after a
// "+" or "-" ("0" and "0" for "Z"); both are empty when there is no such pair.
struct W3CDTFTimeDictionary {
  std::string timeString;
  std::string offsetHour;
  std::string offsetMin;

  bool operator==(const W3CDTFTimeDictionary&) const = default;
};

// Reading and writing of W3C date-times (the lexical form of xsd:dateTime).
//
// Reading is positional: the text is split at "T", "-" and ":" and each field is read as the
// number it begins with; trailing characters of a field are ignored. A text that lacks a
// field or whose field does not begin with a number has no date. Fractions of seconds are
// kept.
//
// Dates count microseconds, so that every year a four-digit lexical form can hold fits.
class W3CDTFSupport {
 public:
  using Date = std::chrono::sys_time<std::chrono::microseconds>;

  // The instant the text names; a text without zone is read as UTC. When the text gives a
  // zone and `havingTimeZone` is given, it receives the zone's offset from GMT in seconds;
  // otherwise it is left alone.
  static std::optional<Date> dateWithW3CDTFString(std::string_view text,
                                                  std::optional<int32_t>* havingTimeZone);
  static std::optional<Date> dateWithW3CDTFString(std::string_view text);

  // Splits a time text (the part after "T") at the designator in `range`. A range at the end
  // of the text, with length 0, stands for no designator.
  static W3CDTFTimeDictionary W3CDTF_timeDictionaryWithString(std::string_view time,
                                                              W3CDTFRange range);

  // "yyyy-MM-ddTHH:mm:ssZ" in UTC, without the fraction of the second.
  static std::string getW3CDTFString(Date date);
  template <typename Duration>
  static std::string getW3CDTFString(std::chrono::sys_time<Duration> date) {
    return getW3CDTFString(std::chrono::floor<std::chrono::microseconds>(date));
  }
};
