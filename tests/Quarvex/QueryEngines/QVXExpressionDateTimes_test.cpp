// Date-time fields (as written, not moved to UTC), time zones, NOW and the digests.
#include <gtest/gtest.h>

#include "Quarvex/QueryEngines/ExpressionTestSupport.h"

using namespace exprtest;

namespace {

QVXTreePtr dt(const std::string& form) { return typed(form, "dateTime"); }

TEST(QVXExpressionDateTimes, FieldsAndZones) {
  // The cases share this one tree, which works because each evaluation reads the node in a context
  // of its own. It has a fraction and a negative offset, so SECONDS must keep .815 and the zone
  // functions must keep the sign.
  auto v = dt("2011-01-10T14:45:13.815-05:00");
  // Fields come from the written form: 23:30 at -02:00 is 01:30 the next day in UTC, yet HOURS
  // gives 23. A zone duration leaves out its zero parts, so +00:45 is PT45M, but a zero offset is
  // written PT0S. Without a zone TIMEZONE has no value, while TZ gives an empty string. The day
  // 2011-02-30 does not exist, so even its year is refused.
  expectCases({
      {"YEAR", call(kExprYear, {v}), "\"2011\"^^xsd:integer"},
      {"MONTH", call(kExprMonth, {v}), "\"1\"^^xsd:integer"},
      {"DAY", call(kExprDay, {v}), "\"10\"^^xsd:integer"},
      {"HOURS", call(kExprHours, {v}), "\"14\"^^xsd:integer"},
      {"MINUTES", call(kExprMinutes, {v}), "\"45\"^^xsd:integer"},
      {"SECONDS", call(kExprSeconds, {v}), "\"13.815\"^^xsd:decimal"},
      {"SECONDS whole", call(kExprSeconds, {dt("2011-01-10T14:45:00Z")}), "\"0\"^^xsd:decimal"},
      {"TIMEZONE", call(kExprTimeZone, {v}), "\"-PT5H\"^^xsd:dayTimeDuration"},
      {"TZ", call(kExprTZ, {v}), "\"-05:00\""},
      {"HOURS local", call(kExprHours, {dt("2011-01-10T23:30:00-02:00")}), "\"23\"^^xsd:integer"},
      {"TIMEZONE Z", call(kExprTimeZone, {dt("2011-01-10T09:05:00Z")}), "\"PT0S\"^^xsd:dayTimeDuration"},
      {"TZ Z", call(kExprTZ, {dt("2011-01-10T09:05:00Z")}), "\"Z\""},
      {"TIMEZONE +05:30", call(kExprTimeZone, {dt("2011-01-10T09:05:00+05:30")}), "\"PT5H30M\"^^xsd:dayTimeDuration"},
      {"TIMEZONE +00:45", call(kExprTimeZone, {dt("2011-01-10T09:05:00+00:45")}), "\"PT45M\"^^xsd:dayTimeDuration"},
      {"TZ +05:30", call(kExprTZ, {dt("2011-01-10T09:05:00+05:30")}), "\"+05:30\""},
      {"TIMEZONE none", call(kExprTimeZone, {dt("2011-01-10T09:05:00")}), "none"},
      {"TZ none", call(kExprTZ, {dt("2011-01-10T09:05:00")}), "\"\""},
      {"YEAR negative", call(kExprYear, {dt("-0044-03-15T12:00:00")}), "\"-44\"^^xsd:integer"},
      {"YEAR of a date", call(kExprYear, {typed("2011-01-10", "date")}), "none"},
      {"YEAR of a string", call(kExprYear, {str("2011-01-10T09:05:00Z")}), "none"},
      {"YEAR of invalid", call(kExprYear, {dt("2011-02-30T09:05:00Z")}), "none"},
      {"YEAR unbound", call(kExprYear, {var("u")}), "none"},
  });
}

TEST(QVXExpressionDateTimes, NowIsOneInstantPerEvaluation) {
  QVXExpressionEvaluationContext context({});
  auto now = call(kExprNow);
  auto first = context.evaluateExpression(now.get(), {}, model());
  ASSERT_TRUE(first);
  EXPECT_EQ(*first->datatype(), kXSD + "dateTime");
  EXPECT_TRUE(first->value().ends_with("Z"));
  // Both calls go through the same context. Reading the clock on each call could give two
  // different instants within one query.
  EXPECT_TRUE(first->isEqual(*context.evaluateExpression(now.get(), {}, model())));
}

TEST(QVXExpressionDateTimes, Digests) {
  // Digests are printed in lower-case hexadecimal and accept plain and xsd:string literals.
  // Language-tagged strings, IRIs and unbound variables give no value.
  expectCases({
      {"MD5 empty", call(kExprMD5, {str("")}), "\"d41d8cd98f00b204e9800998ecf8427e\""},
      {"MD5 abc", call(kExprMD5, {typed("abc", "string")}), "\"900150983cd24fb0d6963f7d28e17f72\""},
      {"SHA1 abc", call(kExprSHA1, {str("abc")}), "\"a9993e364706816aba3e25717850c26c9cd0d89d\""},
      {"SHA224 abc", call(kExprSHA224, {str("abc")}),
       "\"23097d223405d8228642a477bda255b32aadbce4bda0b3f7e36c9da7\""},
      {"SHA256 abc", call(kExprSHA256, {str("abc")}),
       "\"ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad\""},
      {"SHA1 of IRI", call(kExprSHA1, {iri("http://a")}), "none"},
      {"MD5 tagged", call(kExprMD5, {lang("abc", "en")}), "none"},
      {"MD5 unbound", call(kExprMD5, {var("u")}), "none"},
  });
  QVXExpressionEvaluationContext context({});
  // Two hexadecimal digits stand for each byte, so the 48 bytes of SHA-384 print as 96 characters
  // and the 64 of SHA-512 as 128. The non-ASCII input shows that such text is accepted; only the
  // length is checked.
  EXPECT_EQ(context.evaluateExpression(call(kExprSHA384, {str("é")}).get(), {}, model())->value().size(), 96u);
  EXPECT_EQ(context.evaluateExpression(call(kExprSHA512, {str("é")}).get(), {}, model())->value().size(), 128u);
}

}  // namespace
