// Arithmetic and the numeric functions: exact integers and decimals, IEEE doubles and floats.
#include <gtest/gtest.h>

#include <cstdio>

#include "Platform/Numbers.h"
#include "Quarvex/QueryEngines/ExpressionTestSupport.h"

using namespace exprtest;

namespace {

QVXTreePtr dec(const std::string& form) { return typed(form, "decimal"); }
QVXTreePtr dbl(const std::string& form) { return typed(form, "double"); }
QVXTreePtr flt(const std::string& form) { return typed(form, "float"); }

TEST(QVXExpressionArithmetic, Operators) {
  // The operand types choose the result type: int times short widens to integer, integer with
  // decimal gives decimal, and a double or float operand carries its type through. Dividing two
  // integers gives a decimal even when it comes out whole, so 6 / 3 is the decimal "2". A zero
  // divisor gives no value for integers and decimals, but INF, -INF or NaN for doubles and floats.
  // Integers must fit in 64 signed bits: 4294967296 times itself is 2^64, so the result is no
  // value, not a wrapped one.
  expectCases({
      {"2 + 3", call(kExprPlus, {integer("2"), integer("3")}), "\"5\"^^xsd:integer"},
      {"int × short", call(kExprMul, {typed("2", "int"), typed("3", "short")}), "\"6\"^^xsd:integer"},
      {"7 / 2 exact", call(kExprDiv, {integer("7"), integer("2")}), "\"3.5\"^^xsd:decimal"},
      {"6 / 3", call(kExprDiv, {integer("6"), integer("3")}), "\"2\"^^xsd:decimal"},
      {"1 / 3", call(kExprDiv, {integer("1"), integer("3")}), "\"0.333333333333333333333333\"^^xsd:decimal"},
      {"-7 / 2", call(kExprDiv, {integer("-7"), integer("2")}), "\"-3.5\"^^xsd:decimal"},
      {"1 / 0", call(kExprDiv, {integer("1"), integer("0")}), "none"},
      {"1.0 / 0.0", call(kExprDiv, {dec("1.0"), dec("0.0")}), "none"},
      {"1.5 + 1", call(kExprPlus, {dec("1.5"), integer("1")}), "\"2.5\"^^xsd:decimal"},
      {"0.1 + 0.2 exact", call(kExprPlus, {dec("0.1"), dec("0.2")}), "\"0.3\"^^xsd:decimal"},
      {"1e-9 as decimal × 1", call(kExprMul, {dec("0.000000001"), integer("1")}), "\"0.000000001\"^^xsd:decimal"},
      {"1 double × 2", call(kExprMul, {dbl("1"), integer("2")}), "\"2.000000E+00\"^^xsd:double"},
      {"1.5 float - 1", call(kExprMinus, {flt("1.5"), integer("1")}), "\"5.000000E-01\"^^xsd:float"},
      {"0.1 double + 0.2", call(kExprPlus, {dbl("0.1"), dbl("0.2")}), "\"3.0000000000000004E-01\"^^xsd:double"},
      {"1 / 0 double", call(kExprDiv, {dbl("1"), integer("0")}), "\"INF\"^^xsd:double"},
      {"-1 / 0 float", call(kExprDiv, {flt("-1"), integer("0")}), "\"-INF\"^^xsd:float"},
      {"0 / 0 double", call(kExprDiv, {dbl("0"), dbl("0")}), "\"NaN\"^^xsd:double"},
      {"string + 1", call(kExprPlus, {str("1"), integer("1")}), "none"},
      {"IRI + 1", call(kExprPlus, {iri("http://a"), integer("1")}), "none"},
      {"invalid integer + 1", call(kExprPlus, {integer("abc"), integer("1")}), "none"},
      {"overflow +", call(kExprPlus, {integer("9223372036854775807"), integer("1")}), "none"},
      {"overflow ×", call(kExprMul, {integer("4294967296"), integer("4294967296")}), "none"},
      {"beyond 64 bits", call(kExprPlus, {integer("99999999999999999999"), integer("1")}), "none"},
      {"min - 1", call(kExprMinus, {integer("-9223372036854775808"), integer("1")}), "none"},
      {"min + 1", call(kExprPlus, {integer("-9223372036854775808"), integer("1")}),
       "\"-9223372036854775807\"^^xsd:integer"},
      {"unbound", call(kExprPlus, {var("u"), integer("1")}), "none"},
  });
}

TEST(QVXExpressionArithmetic, UnaryMinusAbsAndRounding) {
  // Halves round toward positive infinity, so 2.5 gives 3 and -2.5 gives -2, while -2.6 still
  // gives -3. Results keep the operand's numeric type, except that derived types such as int and
  // byte come back as integer. The smallest 64-bit integer has no positive counterpart, so both
  // negating it and taking its absolute value give no value.
  expectCases({
      {"-int", call(kExprUMinus, {typed("2", "int")}), "\"-2\"^^xsd:integer"},
      {"-1.5", call(kExprUMinus, {dec("1.5")}), "\"-1.5\"^^xsd:decimal"},
      {"-1e0", call(kExprUMinus, {dbl("1")}), "\"-1.000000E+00\"^^xsd:double"},
      {"-unbound", call(kExprUMinus, {var("u")}), "none"},
      {"-min", call(kExprUMinus, {integer("-9223372036854775808")}), "none"},
      {"ABS -5", call(kExprAbs, {integer("-5")}), "\"5\"^^xsd:integer"},
      {"ABS byte", call(kExprAbs, {typed("-7", "byte")}), "\"7\"^^xsd:integer"},
      {"ABS -1.5", call(kExprAbs, {dec("-1.5")}), "\"1.5\"^^xsd:decimal"},
      {"ABS -1234567.5", call(kExprAbs, {dec("-1234567.5")}), "\"1234567.5\"^^xsd:decimal"},
      {"ABS -2.5e0", call(kExprAbs, {dbl("-2.5")}), "\"2.500000E+00\"^^xsd:double"},
      {"ABS min", call(kExprAbs, {integer("-9223372036854775808")}), "none"},
      {"CEIL 1.2", call(kExprCeil, {dec("1.2")}), "\"2\"^^xsd:decimal"},
      {"CEIL -1.2", call(kExprCeil, {dec("-1.2")}), "\"-1\"^^xsd:decimal"},
      {"FLOOR -1.5e0", call(kExprFloor, {dbl("-1.5")}), "\"-2.000000E+00\"^^xsd:double"},
      {"FLOOR -1.5", call(kExprFloor, {dec("-1.5")}), "\"-2\"^^xsd:decimal"},
      {"ROUND 2.5", call(kExprRound, {dec("2.5")}), "\"3\"^^xsd:decimal"},
      {"ROUND -2.5 up", call(kExprRound, {dec("-2.5")}), "\"-2\"^^xsd:decimal"},
      {"ROUND -2.6", call(kExprRound, {dec("-2.6")}), "\"-3\"^^xsd:decimal"},
      {"ROUND -2.5e0", call(kExprRound, {dbl("-2.5")}), "\"-2.000000E+00\"^^xsd:double"},
      {"ROUND float", call(kExprRound, {flt("2.5")}), "\"3.000000E+00\"^^xsd:float"},
      {"CEIL 5", call(kExprCeil, {integer("5")}), "\"5\"^^xsd:integer"},
      {"FLOOR int", call(kExprFloor, {typed("7", "int")}), "\"7\"^^xsd:integer"},
      {"ROUND string", call(kExprRound, {str("2.5")}), "none"},
  });
}

TEST(QVXExpressionArithmetic, RandLiesInTheUnitInterval) {
  QVXExpressionEvaluationContext context({});
  // One node is evaluated again and again in one context, so a value remembered from an earlier
  // call must also stay within the interval.
  auto rand = call(kExprRand);
  for (int i = 0; i < 100; ++i) {
    auto value = context.evaluateExpression(rand.get(), {}, model());
    ASSERT_TRUE(value);
    ASSERT_EQ(*value->datatype(), kXSD + "double");
    // Reading the printed form back tests the text as well as the number: a value just below 1
    // that was printed as 1 would fail the upper bound.
    double x = std::stod(value->value());
    EXPECT_GE(x, 0.0);
    EXPECT_LT(x, 1.0);
  }
}

// Results are written by value, never through a fixed printf precision: every double and
// float sum reads back to the value that C-locale printf shows at full precision.
TEST(QVXExpressionArithmetic, DoubleResultsReadBackToTheirValue) {
  // The 36 ordered pairs mix magnitudes and signs. Adding 1e-300 to 3 leaves 3, adding it to
  // itself gives a tiny sum that needs an exponent, and 123456789.123456789 has more digits than a
  // double can hold.
  const char* operands[] = {"1e-300", "0.1", "123456789.123456789", "-2.5e17", "3", "7e-9"};
  QVXExpressionEvaluationContext context({});
  for (const char* a : operands) {
    for (const char* b : operands) {
      auto value = context.evaluateExpression(call(kExprPlus, {dbl(a), dbl(b)}).get(), {}, model());
      ASSERT_TRUE(value) << a << " + " << b;
      char expected[64];
      // Seventeen significant digits tell any two different finite doubles apart, so equal text
      // here means equal values. The comparison is between values, which leaves the engine free to
      // choose its own spelling.
      std::snprintf(expected, sizeof expected, "%.17g", std::strtod(a, nullptr) + std::strtod(b, nullptr));
      double read = 0;
      // A result the platform's own parser rejects must stop the test here, since read would
      // otherwise keep its initial 0 and be compared as if it were the answer.
      ASSERT_TRUE(parseDouble(value->value(), read));
      char actual[64];
      std::snprintf(actual, sizeof actual, "%.17g", read);
      EXPECT_STREQ(actual, expected) << value->value();
    }
  }
}

TEST(QVXExpressionArithmetic, SumAndAverageStepsOnValues) {
  QVXExpressionEvaluationContext context({});
  // This entry point takes finished terms where evaluateExpression takes trees, so a running total
  // can be fed straight back in: 1 + 2 gives the integer 3, and 3 / 2 then gives the decimal 1.5.
  auto sum = context.evaluateNumericExpressionOfType(kExprPlus, BRVLiteral::integerLiteralWithValue(1),
                                                     BRVLiteral::integerLiteralWithValue(2));
  EXPECT_EQ(show(sum), "\"3\"^^xsd:integer");
  EXPECT_EQ(show(context.evaluateNumericExpressionOfType(kExprDiv, sum, BRVLiteral::integerLiteralWithValue(2))),
            "\"1.5\"^^xsd:decimal");
  // A missing operand gives no result, and so does a one-operand operator such as kExprAbs, even
  // when both operands are valid numbers.
  EXPECT_EQ(context.evaluateNumericExpressionOfType(kExprPlus, sum, nullptr), nullptr);
  EXPECT_EQ(context.evaluateNumericExpressionOfType(kExprAbs, sum, sum), nullptr);
}

}  // namespace
