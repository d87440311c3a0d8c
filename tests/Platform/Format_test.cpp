/*
 * Feeds fixed inputs to the formatting, number, logging and error helpers and compares the exact
 * results, with emphasis on null objects, values out of range and independence from the locale.
 */
#include "Platform/Format.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <limits>

#include "Platform/Error.h"
#include "Platform/Log.h"
#include "Platform/Numbers.h"

namespace {

// "%@" prints what description() returns; a null pointer prints as "(null)".
struct Printable {
  std::string description() const { return "<x:a>"; }
};

TEST(Format, FillsObjectsAndNumbers) {
  auto object = std::make_shared<Printable>();
  std::shared_ptr<Printable> missing;
  EXPECT_EQ(stringWithFormat("%@ and %@", object, missing), "<x:a> and (null)");
  EXPECT_EQ(stringWithFormat("b%lu", 7ul), "b7");
  EXPECT_EQ(stringWithFormat("%ld|%d|%s", -5L, 3, "x"), "-5|3|x");
  EXPECT_EQ(stringWithFormat("%lE", 1.5), "1.500000E+00");
  EXPECT_EQ(stringWithFormat("%lf", 1.5), "1.500000");
  EXPECT_EQ(stringWithFormat("%lg", 1e6), "1e+06");
  EXPECT_EQ(stringWithFormat("%04ld-%02ld", 7L, 3L), "0007-03");
  EXPECT_EQ(stringWithFormat("100%%"), "100%");
  // These spellings differ from those of C's printf, which would give "NAN" and "-inf" here.
  EXPECT_EQ(stringWithFormat("%lE %lf", std::nan(""), -INFINITY), "NaN -INF");
}

TEST(Numbers, IgnoreTheProcessLocale) {
  // German uses a decimal comma. If that locale is not installed, setlocale returns null, nothing
  // changes and nothing needs resetting.
  const char* previous = std::setlocale(LC_ALL, "de_DE.UTF-8");
  EXPECT_EQ(formatDouble(1.5, 'f'), "1.500000");
  double value = 0;
  EXPECT_TRUE(parseDouble("2.25", value));
  EXPECT_EQ(value, 2.25);
  if (previous) std::setlocale(LC_ALL, "C");
}

TEST(Numbers, ParseLikeScanf) {
  struct Case {
    const char* text;
    bool ok;
    int64_t value;
    size_t consumed;
  };
  // "  +007x" consumes six characters: two blanks, the sign and three digits. Numbers out of range
  // still succeed, clamped to the nearest limit, with all their digits consumed.
  const Case cases[] = {
      {"  +007x", true, 7, 6},
      {"-12", true, -12, 3},
      {"abc", false, 0, 0},
      {"99999999999999999999", true, std::numeric_limits<int64_t>::max(), 20},
      {"-99999999999999999999", true, std::numeric_limits<int64_t>::min(), 21},
  };
  for (const auto& c : cases) {
    int64_t value = 0;
    size_t consumed = 0;
    EXPECT_EQ(parseInteger(c.text, value, &consumed), c.ok) << c.text;
    if (c.ok) {
      EXPECT_EQ(value, c.value) << c.text;
    }
    EXPECT_EQ(consumed, c.consumed) << c.text;
  }
  double d = 0;
  size_t consumed = 0;
  EXPECT_TRUE(parseDouble(" 1.5e2xyz", d, &consumed));
  EXPECT_EQ(d, 150.0);
  // One blank plus the five characters of "1.5e2".
  EXPECT_EQ(consumed, 6u);
  EXPECT_FALSE(parseDouble("x", d));
}

TEST(Numbers, DoubleToIntegerNeverOverflows) {
  // A plain cast of NaN or of a value out of range is undefined in C++. Here NaN gives 0, large
  // values stop at the limits, and fractions are cut towards zero.
  EXPECT_EQ(doubleToInt64(std::nan("")), 0);
  EXPECT_EQ(doubleToInt64(1e300), std::numeric_limits<int64_t>::max());
  EXPECT_EQ(doubleToInt64(-1e300), std::numeric_limits<int64_t>::min());
  EXPECT_EQ(doubleToInt64(-2.9), -2);
}

TEST(Log, CaptureSeesEveryLine) {
  LogCapture capture;
  logFormat("failed to create IRI: <%@> with base %@", std::string("a b"), nullptr);
  EXPECT_TRUE(capture.contains("failed to create IRI: <a b> with base (null)"));
}

TEST(Error, OptionalPlaceIsFilledOnlyWhenGiven) {
  Error::set(nullptr, "d", 1, "m");
  Error error;
  Error::set(&error, "us.ombrel.brevane.iri", 2, "message", {{"iri", "x"}});
  EXPECT_EQ(error.domain(), "us.ombrel.brevane.iri");
  EXPECT_EQ(error.code(), 2);
  EXPECT_EQ(error.description(), "message");
  EXPECT_EQ(error.userInfo()["iri"], "x");
}

}  // namespace
