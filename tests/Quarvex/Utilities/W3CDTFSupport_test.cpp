/*
 * Checks reading W3CDTF date texts into instants and writing instants back as UTC text. Reading
 * also reports the zone offset in seconds through an optional out-parameter, which keeps the
 * caller's value when the text names no usable zone or cannot be read. Writing drops fractions of
 * a second, so a round trip returns the instant rounded down to the whole second.
 */
#include "Quarvex/Utilities/W3CDTFSupport.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>

namespace {

using namespace std::chrono;

struct ReadCase {
  const char* text;
  const char* instant;  // UTC, as written back
  int64_t fractionMicros;
  std::optional<int32_t> zone;  // what the out-parameter receives
};

TEST(W3CDTFSupportTest, ReadsTheInstantAndTheZone) {
  // An offset is subtracted to get UTC: 10:30 at +05:30 is 05:00Z, and the zone is 5 * 3600 + 30 *
  // 60 = 19800. Digits beyond microseconds are cut, not rounded: .123456789 gives 123456. Month 13
  // of 2013 becomes January 2014, and 29 February 2013 at hour 24 becomes 1 March and then 2
  // March.
  const ReadCase cases[] = {
      {"2013", "2013-01-01T00:00:00Z", 0, 0},
      {"2013-05", "2013-05-01T00:00:00Z", 0, 0},
      {"2013-05-17", "2013-05-17T00:00:00Z", 0, 0},
      {"2013-05-17T10:30:00", "2013-05-17T10:30:00Z", 0, std::nullopt},
      {"2013-05-17T10:30:00Z", "2013-05-17T10:30:00Z", 0, 0},
      {"2013-05-17T10:30:00+05:30", "2013-05-17T05:00:00Z", 0, 19800},
      {"2013-05-17T10:30:00-05:00", "2013-05-17T15:30:00Z", 0, -18000},
      {"2013-05-17T01:30:00+05:00", "2013-05-16T20:30:00Z", 0, 18000},
      // An offset that is not hours and minutes around one ":" is no zone.
      {"2013-05-17T10:30:00+0530", "2013-05-17T10:30:00Z", 0, std::nullopt},
      {"2013-05-17T10:30Z", "2013-05-17T10:30:00Z", 0, 0},
      {"2013-05-17T10:30:00.75Z", "2013-05-17T10:30:00Z", 750000, 0},
      {"2011-01-10T14:45:13.5Z", "2011-01-10T14:45:13Z", 500000, 0},
      {"2011-01-10T14:45:13.123456789Z", "2011-01-10T14:45:13Z", 123456, 0},
      // Fields are read as the numbers they begin with; the calendar carries over.
      {"2013-13-01T00:00:00Z", "2014-01-01T00:00:00Z", 0, 0},
      {"2013-02-29T24:00:00Z", "2013-03-02T00:00:00Z", 0, 0},
      {"9999-12-31T23:59:59Z", "9999-12-31T23:59:59Z", 0, 0},
      {"0044-03-15T12:00:00Z", "0044-03-15T12:00:00Z", 0, 0},
  };
  for (const ReadCase& c : cases) {
    SCOPED_TRACE(c.text);
    // Starts empty, so an expected nullopt means that the reader stored nothing.
    std::optional<int32_t> zone;
    std::optional<W3CDTFSupport::Date> date = W3CDTFSupport::dateWithW3CDTFString(c.text, &zone);
    ASSERT_TRUE(date.has_value());
    EXPECT_EQ(W3CDTFSupport::getW3CDTFString(*date), c.instant);
    // The written text has no fraction, so the part below one second is compared separately, in
    // microseconds.
    EXPECT_EQ((date->time_since_epoch() % seconds(1)).count(), c.fractionMicros);
    EXPECT_EQ(zone, c.zone);
  }
}

TEST(W3CDTFSupportTest, TextsWithoutTheirFieldsHaveNoDate) {
  for (const char* text : {"", "T", "2013T10:30:00Z", "2013-05T10:30:00Z", "2013-05-17T",
                           "2013-05-17T10Z", "2013-05-17T10:30:00+ab:00", "year-05-17",
                           "2013-05-17Tten:30:00Z", "2013-05-17T10:30:x0Z", "-2013-05-17",
                           "99999999999-01-01T00:00:00Z", "2013-05-17T10:30:00+99999999999:00"}) {
    SCOPED_TRACE(text);
    // The 7 is a marker: a failed read must leave the caller's value as it was.
    std::optional<int32_t> zone = 7;
    EXPECT_FALSE(W3CDTFSupport::dateWithW3CDTFString(text, &zone).has_value());
    EXPECT_EQ(zone, 7);
  }
}

TEST(W3CDTFSupportTest, KeepsTheCallersZoneWhenTheTextHasNone) {
  std::optional<int32_t> zone = 3600;
  ASSERT_TRUE(W3CDTFSupport::dateWithW3CDTFString("2013-05-17T10:30:00", &zone));
  EXPECT_EQ(zone, 3600);
}

TEST(W3CDTFSupportTest, SplitsTheTimeAtItsDesignator) {
  // The pair is the position and length of the zone designator. "10:30:00" has 8 characters, so
  // the designator is at index 8, and length 0 means there is none. Z gives a zero offset, whereas
  // a missing or malformed offset gives empty strings.
  EXPECT_EQ(W3CDTFSupport::W3CDTF_timeDictionaryWithString("10:30:00Z", {8, 1}),
            (W3CDTFTimeDictionary{"10:30:00", "0", "0"}));
  EXPECT_EQ(W3CDTFSupport::W3CDTF_timeDictionaryWithString("10:30:00+05:30", {8, 1}),
            (W3CDTFTimeDictionary{"10:30:00", "05", "30"}));
  EXPECT_EQ(W3CDTFSupport::W3CDTF_timeDictionaryWithString("10:30:00+05:30:00", {8, 1}),
            (W3CDTFTimeDictionary{"10:30:00", "", ""}));
  EXPECT_EQ(W3CDTFSupport::W3CDTF_timeDictionaryWithString("10:30:00", {8, 0}),
            (W3CDTFTimeDictionary{"10:30:00", "", ""}));
}

TEST(W3CDTFSupportTest, WritesUTCWhateverTheProcessZone) {
  const char* old = getenv("TZ");
  // Copied because setenv may invalidate what getenv returned. Afterwards the old pointer is only
  // tested for null.
  std::string saved = old ? old : "";
  setenv("TZ", "Asia/Kolkata", 1);
  tzset();
  W3CDTFSupport::Date date{seconds(1368786600) + milliseconds(750)};
  // Kolkata is 5:30 ahead of UTC, so local time would read 16:00:00 here.
  EXPECT_EQ(W3CDTFSupport::getW3CDTFString(date), "2013-05-17T10:30:00Z");
  // The model's dates have a finer grain; they are written the same way.
  EXPECT_EQ(W3CDTFSupport::getW3CDTFString(system_clock::time_point(seconds(1368786600))),
            "2013-05-17T10:30:00Z");
  // Before the epoch the fields must still come out right, with one second less than 1970 falling
  // in 1969.
  EXPECT_EQ(W3CDTFSupport::getW3CDTFString(W3CDTFSupport::Date(seconds(-1))),
            "1969-12-31T23:59:59Z");
  if (old)
    setenv("TZ", saved.c_str(), 1);
  else
    unsetenv("TZ");
  // The C library reads TZ again only when told to.
  tzset();
}

TEST(W3CDTFSupportTest, ReadsBackWhatItWrites) {
  W3CDTFSupport::Date date{seconds(1700000000) + microseconds(250)};
  std::optional<W3CDTFSupport::Date> back =
      W3CDTFSupport::dateWithW3CDTFString(W3CDTFSupport::getW3CDTFString(date));
  ASSERT_TRUE(back.has_value());
  EXPECT_EQ(*back, floor<seconds>(date));
}

}  // namespace
