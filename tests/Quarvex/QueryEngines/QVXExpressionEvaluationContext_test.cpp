/*
 * Evaluates hand-built expression trees against a row of bindings and checks the resulting term,
 * where a null result stands for a SPARQL error or an unbound value. Table-driven tests go through
 * expectCases, which gives each case a fresh context and an empty row. The others hold a context
 * themselves, because they depend on its state: extension functions, the engine, captured warnings
 * or the blank node counter. An error does not throw; it travels up the tree as null until an
 * operator such as OR, IN or COALESCE can decide without it.
 */
#include "Quarvex/QueryEngines/QVXExpressionEvaluationContext.h"

#include <gtest/gtest.h>

#include "Platform/Log.h"
#include "Quarvex/QueryEngines/QVXSimpleQueryEngine.h"
#include "Platform/Numbers.h"
#include "Quarvex/QueryEngines/ExpressionTestSupport.h"

using namespace exprtest;

namespace {

// Operands shared by the tables below. They are built during static initialization, and typed()
// reads kXSD, which the support header defines earlier in this same translation unit. U works as
// an error operand only while no row binds a variable called "unbound".
const QVXTreePtr T = typed("true", "boolean");
const QVXTreePtr F = typed("false", "boolean");
const QVXTreePtr U = var("unbound");
const QVXTreePtr E = typed("2014-01-01", "date");  // EBV type error

TEST(QVXExpressionEvaluationContext, LeavesGiveTheirTermOrTheRowsBinding) {
  QVXExpressionEvaluationContext ctx({});
  BRVQueryBindings row{{"x", BRVLiteral::integerLiteralWithValue(7)}};
  EXPECT_EQ(show(ctx.evaluateExpression(var("x").get(), row, model())), "\"7\"^^xsd:integer");
  EXPECT_EQ(ctx.evaluateExpression(var("y").get(), row, model()), nullptr);
  auto iriTerm = BRVIRI::initWithValue("http://example.org/a");
  // Compares pointers: a constant leaf hands back the very term it holds, not an equal copy.
  EXPECT_EQ(ctx.evaluateExpression(leaf(iriTerm).get(), row, model()).get(), iriTerm.get());
  EXPECT_EQ(ctx.evaluateExpression(nullptr, row, model()), nullptr);
}

// The three-valued logic: an error (unbound or no EBV) loses to a deciding operand on
// either side.
TEST(QVXExpressionEvaluationContext, LogicTruthTableWithErrors) {
  // Each row holds one pair of operands with the expected result of both OR and AND, so the two
  // operators are checked over the same combinations.
  struct Row {
    QVXTreePtr a, b;
    const char *orResult, *andResult;
  };
  const char* t = "\"true\"^^xsd:boolean";
  const char* f = "\"false\"^^xsd:boolean";
  // True decides OR and false decides AND. With {T, U}, OR is true although one side failed, but
  // AND has no value; with {F, U} it is the other way round. Listing mixed pairs in both orders
  // catches an evaluator that gives up as soon as its left operand fails.
  std::vector<Row> rows = {
      {T, T, t, t}, {T, F, t, f}, {F, T, t, f}, {F, F, f, f},
      {T, U, t, "none"}, {U, T, t, "none"}, {F, U, "none", f}, {U, F, "none", f},
      {U, U, "none", "none"}, {E, T, t, "none"}, {T, E, t, "none"}, {E, F, "none", f},
  };
  std::vector<Case> cases;
  // The index in the case name leads back to the table: a failure in "or 5" concerns rows[5],
  // which is {U, T}.
  for (size_t i = 0; i < rows.size(); ++i) {
    cases.push_back({"or " + formatUnsigned(i), call(kExprOr, {rows[i].a, rows[i].b}), rows[i].orResult});
    cases.push_back({"and " + formatUnsigned(i), call(kExprAnd, {rows[i].a, rows[i].b}), rows[i].andResult});
  }
  cases.push_back({"not true", call(kExprBang, {T}), f});
  cases.push_back({"not unbound", call(kExprBang, {U}), "none"});
  // NOT works on the effective boolean value. An empty string and an invalid integer both count as
  // false, so their negation is true, whereas an IRI has no such value and stays an error.
  cases.push_back({"not of a string", call(kExprBang, {str("")}), t});
  cases.push_back({"not of a tagged string", call(kExprBang, {lang("a", "en")}), f});
  cases.push_back({"not of an IRI", call(kExprBang, {iri("http://a")}), "none"});
  cases.push_back({"not of an invalid integer", call(kExprBang, {integer("x")}), t});
  // With no operands, each operator gives its neutral value: false for OR, true for AND.
  cases.push_back({"empty or", call(kExprOr), f});
  cases.push_back({"empty and", call(kExprAnd), t});
  expectCases(cases);
}

TEST(QVXExpressionEvaluationContext, ComparisonsFollowValueSemantics) {
  const char* t = "\"true\"^^xsd:boolean";
  const char* f = "\"false\"^^xsd:boolean";
  // Numbers compare by value across types, so 1 equals 1.0 and 1e0. Literals of an unknown
  // datatype are equal when they are the same term; otherwise both = and != give no value, because
  // different spellings might still mean the same thing. A date with a zone cannot be settled
  // against one without. In the last case 01:00 at +02:00 is 23:00 UTC on the previous day, so the
  // left side is later and < is false.
  expectCases({
      {"integer = decimal", call(kExprEq, {integer("1"), typed("1.0", "decimal")}), t},
      {"integer = double", call(kExprEq, {integer("1"), typed("1e0", "double")}), t},
      {"plain = tagged", call(kExprEq, {str("a"), lang("a", "en")}), f},
      {"plain = xsd:string", call(kExprEq, {str("a"), typed("a", "string")}), t},
      {"integer = string", call(kExprEq, {integer("1"), str("1")}), f},
      {"IRIs", call(kExprEq, {iri("http://a"), iri("http://a")}), t},
      {"IRI = literal", call(kExprEq, {iri("http://a"), str("http://a")}), f},
      {"unknown datatypes differ", call(kExprEq, {leaf(BRVLiteral::initWithValueDatatype("a", "http://ex/t")),
                                                  leaf(BRVLiteral::initWithValueDatatype("b", "http://ex/t"))}),
       "none"},
      {"unknown datatypes, same term", call(kExprEq, {leaf(BRVLiteral::initWithValueDatatype("a", "http://ex/t")),
                                                      leaf(BRVLiteral::initWithValueDatatype("a", "http://ex/t"))}),
       t},
      {"!= unknown", call(kExprNeq, {leaf(BRVLiteral::initWithValueDatatype("a", "http://ex/t")),
                                     leaf(BRVLiteral::initWithValueDatatype("b", "http://ex/t"))}),
       "none"},
      {"invalid integer", call(kExprEq, {integer("abc"), integer("1")}), "none"},
      {"!= numbers", call(kExprNeq, {integer("1"), integer("2")}), t},
      {"unbound =", call(kExprEq, {U, integer("1")}), "none"},
      {"dates", call(kExprEq, {typed("2014-01-01", "date"), typed("2014-01-01Z", "date")}), "none"},
      {"1 < 2.5", call(kExprLt, {integer("1"), typed("2.5", "decimal")}), t},
      {"b > a", call(kExprGt, {str("b"), str("a")}), t},
      {"2 <= 2", call(kExprLe, {integer("2"), integer("02")}), t},
      {"1 >= 2", call(kExprGe, {integer("1"), integer("2")}), f},
      {"IRIs <", call(kExprLt, {iri("http://a"), iri("http://a")}), "none"},
      {"number < string", call(kExprLt, {integer("1"), str("a")}), "none"},
      {"tagged <", call(kExprLt, {lang("a", "en"), lang("b", "en")}), "none"},
      {"false < true", call(kExprLt, {F, T}), t},
      {"dateTimes", call(kExprLt, {typed("2014-01-01T00:00:00Z", "dateTime"),
                                   typed("2014-01-01T01:00:00+02:00", "dateTime")}),
       f},
  });
}

TEST(QVXExpressionEvaluationContext, InIfCoalesceBoundSameTerm) {
  const char* t = "\"true\"^^xsd:boolean";
  const char* f = "\"false\"^^xsd:boolean";
  // The members sit in a single list node, so IN has two arguments however many members there are,
  // even none.
  auto list = [](QVXTreeList members) { return QVXExpression::initWithType(kTreeList, std::move(members)); };
  // IN acts like a chain of = joined by OR: a match after a failing member still gives true, but a
  // failing member without a match leaves no value, and NOT IN keeps that error. sameTerm compares
  // terms, not values, so 1 and 1.0 differ, while language tags match regardless of case. BOUND
  // turns a failed argument into false, but sameTerm passes the failure on.
  expectCases({
      {"2 IN (2.0)", call(kExprIn, {integer("2"), list({typed("2.0", "decimal")})}), t},
      {"2 IN (1, 3)", call(kExprIn, {integer("2"), list({integer("1"), integer("3")})}), f},
      {"IN ()", call(kExprIn, {integer("2"), list({})}), f},
      {"unbound IN (1)", call(kExprIn, {U, list({integer("1")})}), "none"},
      {"unbound NOT IN (1)", call(kExprNotIn, {U, list({integer("1")})}), "none"},
      {"error then match", call(kExprIn, {integer("2"), list({U, integer("2")})}), t},
      {"error, no match", call(kExprIn, {integer("2"), list({U, integer("3")})}), "none"},
      {"NOT IN", call(kExprNotIn, {integer("2"), list({integer("3")})}), t},
      {"IF 1", call(kExprIf, {integer("1"), str("yes"), str("no")}), "\"yes\""},
      {"IF 0", call(kExprIf, {integer("0"), str("yes"), str("no")}), "\"no\""},
      {"IF error", call(kExprIf, {iri("http://a"), str("yes"), str("no")}), "none"},
      {"IF keeps a failing branch away", call(kExprIf, {T, str("yes"), U}), "\"yes\""},
      {"COALESCE", call(kExprCoalesce, {U, call(kExprDiv, {integer("1"), integer("0")}), integer("3")}),
       "\"3\"^^xsd:integer"},
      {"COALESCE none", call(kExprCoalesce, {U}), "none"},
      {"COALESCE empty", call(kExprCoalesce), "none"},
      {"BOUND of an error", call(kExprBound, {call(kExprDiv, {integer("1"), integer("0")})}), f},
      {"sameTerm 1 1.0", call(kExprSameTerm, {integer("1"), typed("1.0", "decimal")}), f},
      {"sameTerm", call(kExprSameTerm, {lang("a", "EN"), lang("a", "en")}), t},
      {"sameTerm unbound", call(kExprSameTerm, {U, U}), "none"},
      {"sameTerm with one unbound", call(kExprSameTerm, {integer("1"), U}), "none"},
  });
}

TEST(QVXExpressionEvaluationContext, UnknownNodesAndFunctionsAreLoggedAndGiveNoValue) {
  LogCapture log;
  QVXExpressionEvaluationContext ctx({});
  // The same text as a constant but another object: not recognised.
  auto impostor = QVXExpression::initWithType(QVXTreeTypeName::named("ExprAnd"), {});
  EXPECT_EQ(ctx.evaluateExpression(impostor.get(), {}, model()), nullptr);
  EXPECT_TRUE(log.contains("Cannot evaluate expression " + impostor->description()));
  // This is the real constant, not a lookalike, yet it is refused as well: COUNT needs a group of
  // rows, and this call sees only one.
  auto count = call(kExprCount, {});
  EXPECT_EQ(ctx.evaluateExpression(count.get(), {}, model()), nullptr);
  EXPECT_TRUE(log.contains("Cannot evaluate expression " + count->description()));
  // A leaf is recognised by its text alone.
  auto textLeaf = QVXExpression::initLeafWithTypeValue(QVXTreeTypeName::named("TreeNode"),
                                                       BRVTermPtr(BRVLiteral::initWithValue("a")));
  EXPECT_EQ(show(ctx.evaluateExpression(textLeaf.get(), {}, model())), "\"a\"");

  // The argument can be evaluated, so the missing implementation is the only reason for the null
  // result.
  auto unknown = function("http://example.org/f", {integer("1")});
  EXPECT_EQ(ctx.evaluateExpression(unknown.get(), {}, model()), nullptr);
  EXPECT_TRUE(log.contains("No implementation for function http://example.org/f"));
}

TEST(QVXExpressionEvaluationContext, ExtensionFunctionsGetTheArgumentValues) {
  int calls = 0;
  BRVFunctionImplementations functions;
  // The lambda captures the counter by reference, so calls must outlive each evaluation that might
  // reach it. The count shows whether the function ran at all, which the returned term alone
  // cannot.
  functions["http://example.org/first"] = [&](BRVQueryEngine*, const BRVModelPtr&,
                                              const std::vector<BRVTermPtr>& arguments) {
    ++calls;
    return arguments.empty() ? nullptr : arguments.front();
  };
  QVXExpressionEvaluationContext ctx(functions);
  // The local shared pointer keeps the engine alive until the test ends, whatever kind of
  // reference the context holds.
  auto engine = std::make_shared<QVXSimpleQueryEngine>();
  ctx.setQueryengine(engine);
  BRVQueryBindings row{{"x", BRVLiteral::initWithValue("v")}};
  auto good = function("http://example.org/first", {var("x"), integer("2")});
  EXPECT_EQ(show(ctx.evaluateExpression(good.get(), row, model())), "\"v\"");
  // One argument without a value makes the whole call fail before the function is entered, so the
  // counter stays at 1 from the successful call above.
  auto unbound = function("http://example.org/first", {var("x"), U});
  EXPECT_EQ(ctx.evaluateExpression(unbound.get(), row, model()), nullptr);
  EXPECT_EQ(calls, 1);
}

TEST(QVXExpressionEvaluationContext, ExistsWithoutEngineGivesNoValue) {
  // EXISTS has to run a plan, which takes an engine. This context was never given one, and the
  // outcome must be an ordinary missing value, not a crash or false.
  QVXExpressionEvaluationContext ctx({});
  auto plan = QVXExpression::initWithType(kPlanJoinIdentity, {});
  auto exists = call(kExprExists, {plan});
  EXPECT_EQ(ctx.evaluateExpression(exists.get(), {}, model()), nullptr);
}

TEST(QVXExpressionEvaluationContext, NestedContextsShareBlankNodeNumbering) {
  QVXExpressionEvaluationContext outer({});
  auto bnode = call(kExprBNode);
  EXPECT_EQ(show(outer.evaluateExpression(bnode.get(), {}, model())), "_:B0");
  {
    // While this scope lives, contexts created inside it draw labels from the outer context's
    // counter. The counter is shared, not copied: the nested context takes B1 and the outer one
    // then continues with B2, where a copy would hand out B1 twice and merge two distinct nodes.
    QVXExpressionEvaluationContext::NestedEvaluationScope scope(outer);
    QVXExpressionEvaluationContext nested({});
    EXPECT_EQ(show(nested.evaluateExpression(bnode.get(), {}, model())), "_:B1");
  }
  EXPECT_EQ(show(outer.evaluateExpression(bnode.get(), {}, model())), "_:B2");
  // Created after the scope has closed, this context is independent and starts counting from B0
  // again.
  QVXExpressionEvaluationContext separate({});
  EXPECT_EQ(show(separate.evaluateExpression(bnode.get(), {}, model())), "_:B0");
}

}  // namespace
