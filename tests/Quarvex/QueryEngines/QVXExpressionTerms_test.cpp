// Term constructors, term tests and the casts of the XPath table.
#include <gtest/gtest.h>

#include "Platform/Log.h"
#include "Quarvex/QueryEngines/ExpressionTestSupport.h"

using namespace exprtest;

namespace {

// Expected results are compared in printed form, with xsd: for the datatype namespace; "none"
// marks an expression without a value.
const char* kTrue = "\"true\"^^xsd:boolean";
const char* kFalse = "\"false\"^^xsd:boolean";

QVXTreePtr iriCall(QVXTreePtr argument) {
  return call(kExprIRI, {std::move(argument), iri("http://example.org/a/")});
}

// An absolute string ignores the base and an IRI passes through unchanged. A string that still is
// no valid IRI after resolving, such as one with a space, gives no value.
TEST(QVXExpressionTerms, IRIsAndTermTests) {
  // isNumeric looks at the lexical form and range as well as the datatype: 300 does not fit a byte
  // (-128 to 127), and "abc" is no integer, so both are false. An unbound variable is an error for
  // the term tests, hence "none" and not false.
  expectCases({
      {"relative", iriCall(str("b")), "<http://example.org/a/b>"},
      {"absolute", iriCall(str("http://x.org/y")), "<http://x.org/y>"},
      {"an IRI", iriCall(iri("http://x.org/y")), "<http://x.org/y>"},
      {"a space", iriCall(str("a b")), "none"},
      {"an integer", iriCall(integer("1")), "none"},
      {"unbound", iriCall(var("u")), "none"},
      {"isIRI", call(kExprIsURI, {iri("http://a")}), kTrue},
      {"isBlank", call(kExprIsBlank, {bnode("x")}), kTrue},
      {"isLiteral", call(kExprIsLiteral, {iri("http://a")}), kFalse},
      {"isIRI unbound", call(kExprIsURI, {var("u")}), "none"},
      {"isNumeric int", call(kExprIsNumeric, {typed("1", "int")}), kTrue},
      {"isNumeric byte out of range", call(kExprIsNumeric, {typed("300", "byte")}), kFalse},
      {"isNumeric abc", call(kExprIsNumeric, {integer("abc")}), kFalse},
      {"isNumeric string", call(kExprIsNumeric, {str("1")}), kFalse},
      {"isNumeric double", call(kExprIsNumeric, {typed("1e3", "double")}), kTrue},
  });
}

// Labels are numbered by the context, so the two calls without an argument must come first here
// for B0 and B1 to hold.
TEST(QVXExpressionTerms, BlankNodesUuids) {
  QVXExpressionEvaluationContext context({});
  // One expression object evaluated twice must still give two nodes; its result may not be
  // remembered.
  auto fresh = call(kExprBNode);
  EXPECT_EQ(show(context.evaluateExpression(fresh.get(), {}, model())), "_:B0");
  EXPECT_EQ(show(context.evaluateExpression(fresh.get(), {}, model())), "_:B1");

  auto named = call(kExprBNode, {var("s")});
  // The rows agree on ?s, the only variable the call names, and differ in ?n. Different nodes for
  // them show that the whole row counts, not just the argument's value.
  BRVQueryBindings row1{{"s", BRVLiteral::initWithValue("x")}, {"n", BRVLiteral::initWithValue("1")}};
  BRVQueryBindings row2{{"s", BRVLiteral::initWithValue("x")}, {"n", BRVLiteral::initWithValue("2")}};
  auto a = context.evaluateExpression(named.get(), row1, model());
  ASSERT_TRUE(a && a->isBlank());
  // Within one row, the same argument must give the same node again.
  EXPECT_TRUE(a->isEqual(*context.evaluateExpression(named.get(), row1, model())));
  EXPECT_FALSE(a->isEqual(*context.evaluateExpression(named.get(), row2, model())));
  // Positions stand for the rows where EXTEND passes them.
  auto p0 = context.evaluateExpression(named.get(), row1, model(), QVXResultIdentity{0});
  auto p1 = context.evaluateExpression(named.get(), row1, model(), QVXResultIdentity{1});
  // Both evaluations use row1, so only the position differs: duplicate rows still get nodes of
  // their own.
  EXPECT_FALSE(p0->isEqual(*p1));
  EXPECT_EQ(context.evaluateExpression(named.get(), {}, model()), nullptr);

  // The temporary expression lives until the end of the full statement, so the raw pointer from
  // get() stays valid throughout the evaluation.
  auto uuid = context.evaluateExpression(call(kExprUUID).get(), {}, model());
  ASSERT_TRUE(uuid && uuid->isIRI());
  EXPECT_TRUE(uuid->value().starts_with("urn:uuid:"));
  // The prefix urn:uuid: has 9 characters; the UUID has 32 hexadecimal digits and 4 hyphens.
  EXPECT_EQ(uuid->value().size(), 9u + 36u);
  EXPECT_FALSE(uuid->isEqual(*context.evaluateExpression(call(kExprUUID).get(), {}, model())));
  auto struuid = context.evaluateExpression(call(kExprStrUUID).get(), {}, model());
  ASSERT_TRUE(struuid && struuid->isLiteral());
  EXPECT_EQ(struuid->value().size(), 36u);
}

// The outcome depends on the source's type, not only on its text. The string "1.5" is parsed as an
// integer and fails, while the decimal -1.9 is a number and is truncated towards zero to -1.
// Likewise "1e5" is no decimal as a string, since that syntax has no exponent, but the double 1e-9
// converts.
TEST(QVXExpressionTerms, Casts) {
  // Results are canonical: " +007 " loses its spaces, sign and zeros. The 30-digit integer must
  // survive unchanged, so it cannot pass through 64 bits or a double. Zero and NaN are false as
  // booleans, other numbers true. Doubles become strings in plain notation for magnitudes from
  // 1e-6 up to 1e6 and in scientific notation outside, so 12345678.9 gives 1.23456789E7. A cast to
  // xsd:int has no value even for "5".
  expectCases({
      {"integer of 12", cast("integer", str("12")), "\"12\"^^xsd:integer"},
      {"integer of +7", cast("integer", str(" +007 ")), "\"7\"^^xsd:integer"},
      {"integer of 1.5 string", cast("integer", str("1.5")), "none"},
      {"integer of 1.9 decimal", cast("integer", typed("-1.9", "decimal")), "\"-1\"^^xsd:integer"},
      {"integer of 2.5e0", cast("integer", typed("2.5e0", "double")), "\"2\"^^xsd:integer"},
      {"integer of INF", cast("integer", typed("INF", "double")), "none"},
      {"integer of true", cast("integer", typed("true", "boolean")), "\"1\"^^xsd:integer"},
      {"integer of big", cast("integer", str("123456789012345678901234567890")),
       "\"123456789012345678901234567890\"^^xsd:integer"},
      {"integer of IRI", cast("integer", iri("http://a")), "none"},
      {"integer of invalid", cast("integer", integer("abc")), "none"},
      {"double of 1", cast("double", str("1")), "\"1.000000E+00\"^^xsd:double"},
      {"double of 1e5", cast("double", str("1e5")), "\"1.000000E+05\"^^xsd:double"},
      {"double of INF", cast("double", str("INF")), "\"INF\"^^xsd:double"},
      {"double of 0.1 decimal", cast("double", typed("0.1", "decimal")), "\"1.000000E-01\"^^xsd:double"},
      {"float of 0.1", cast("float", str("0.1")), "\"1.000000E-01\"^^xsd:float"},
      {"double of abc", cast("double", str("abc")), "none"},
      {"decimal of 1e5", cast("decimal", str("1e5")), "none"},
      {"decimal of .5", cast("decimal", str(".5")), "\"0.5\"^^xsd:decimal"},
      {"decimal of 1e-9 double", cast("decimal", typed("1e-9", "double")), "\"0.000000001\"^^xsd:decimal"},
      {"decimal of 7", cast("decimal", integer("7")), "\"7\"^^xsd:decimal"},
      {"decimal of NaN", cast("decimal", typed("NaN", "double")), "none"},
      {"boolean of 1", cast("boolean", str("1")), kTrue},
      {"boolean of yes", cast("boolean", str("yes")), "none"},
      {"boolean of 0.0", cast("boolean", typed("0.0", "decimal")), kFalse},
      {"boolean of NaN", cast("boolean", typed("NaN", "double")), kFalse},
      {"boolean of 2", cast("boolean", integer("2")), kTrue},
      {"string of IRI", cast("string", iri("http://a")), "\"http://a\""},
      {"string of integer", cast("string", integer("+05")), "\"5\""},
      {"string of decimal", cast("string", typed("-1.0", "decimal")), "\"-1\""},
      {"string of double", cast("string", typed("1E0", "double")), "\"1\""},
      {"string of float", cast("string", typed("-7.875", "float")), "\"-7.875\""},
      {"string of big double", cast("string", typed("12345678.9", "double")), "\"1.23456789E7\""},
      {"string of small double", cast("string", typed("1e-7", "double")), "\"1.0E-7\""},
      {"string of boolean 0", cast("string", typed("0", "boolean")), "\"false\""},
      {"string of invalid", cast("string", integer("x")), "none"},
      {"string of blank", cast("string", bnode("x")), "none"},
      {"dateTime", cast("dateTime", str("2014-01-02T03:04:05Z")), "\"2014-01-02T03:04:05Z\"^^xsd:dateTime"},
      {"dateTime of date", cast("dateTime", str("2014-01-02")), "none"},
      {"dateTime of month 13", cast("dateTime", str("2014-13-02T03:04:05Z")), "none"},
      {"int", cast("int", str("5")), "none"},
      {"tagged", cast("integer", lang("1", "en")), "none"},
  });
}

TEST(QVXExpressionTerms, FailedIntegerCastIsLogged) {
  // Set up before the evaluation so that the message falls within its lifetime. A null result
  // alone does not say why the cast failed.
  LogCapture log;
  QVXExpressionEvaluationContext context({});
  EXPECT_EQ(context.evaluateExpression(cast("integer", str("1.5")).get(), {}, model()), nullptr);
  EXPECT_TRUE(log.contains("no value for xsd:integer cast"));
}

}  // namespace
