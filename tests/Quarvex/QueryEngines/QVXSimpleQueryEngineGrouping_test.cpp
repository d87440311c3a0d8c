#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Platform/Log.h"
#include "Quarvex/QueryEngines/QVXSimpleQueryEngine.h"
#include "Quarvex/Trees/QVXExpression.h"
#include "Quarvex/Trees/QVXQueryPlan.h"
#include "Quarvex/QueryEngines/support/EngineFixture.h"

using namespace engine_fixture;

namespace {

const char* const kPrologue =
    "PREFIX : <http://example.org/>\nPREFIX xsd: <http://www.w3.org/2001/XMLSchema#>\n";

// The rows in canonical lexical forms: a value may come in any valid form of its datatype.
std::vector<std::string> canonicalRows(BRVModel& model, const std::string& query) {
  QVXOperation operation(std::string(kPrologue) + query, kBase);
  QVXQueryResultEnumerator results = operation.executeWithModel(model, nullptr);
  if (!results) return {"(no result)"};
  std::vector<std::string> rows;
  while (auto item = results->nextObject())
    rows.push_back(std::get<BRVQueryBindings>(*item).copyWithCanonicalization().description());
  return rows;
}

struct AggregateCase {
  const char* query;
  std::vector<std::string> rows;  // in output order
};

void expectCases(const std::vector<AggregateCase>& cases) {
  auto model = modelWithTurtle("");
  for (const AggregateCase& c : cases) EXPECT_EQ(canonicalRows(*model, c.query), c.rows) << c.query;
}

const std::string kInteger = "^^<http://www.w3.org/2001/XMLSchema#integer>";
const std::string kDecimal = "^^<http://www.w3.org/2001/XMLSchema#decimal>";
const std::string kDouble = "^^<http://www.w3.org/2001/XMLSchema#double>";

}  // namespace

TEST(QVXSimpleQueryEngineGrouping, CountAndEmptyInput) {
  expectCases({
      // Without GROUP BY the empty input is one group; with GROUP BY it has none.
      {"SELECT (COUNT(*) AS ?c) { ?s :nothing ?o }", {"{c: \"0\"" + kInteger + "}"}},
      {"SELECT ?s (COUNT(*) AS ?c) { ?s :nothing ?o } GROUP BY ?s", {}},
      {"SELECT (COUNT(?x) AS ?c) { VALUES ?x { :a UNDEF :b } }", {"{c: \"2\"" + kInteger + "}"}},
      {"SELECT (COUNT(DISTINCT ?x) AS ?c) { VALUES ?x { :a :a :b } }", {"{c: \"2\"" + kInteger + "}"}},
      {"SELECT (COUNT(DISTINCT *) AS ?c) { VALUES ?x { :a :a :b } }", {"{c: \"2\"" + kInteger + "}"}},
      {"SELECT (COUNT(*) AS ?c) { VALUES ?x { :a :a :b } }", {"{c: \"3\"" + kInteger + "}"}},
  });
}

TEST(QVXSimpleQueryEngineGrouping, SumAndAverage) {
  expectCases({
      {"SELECT (SUM(?x) AS ?v) { VALUES ?x { 1 2 3 } }", {"{v: \"6\"" + kInteger + "}"}},
      {"SELECT (SUM(?x) AS ?v) { ?s :nothing ?x }", {"{v: \"0\"" + kInteger + "}"}},
      {"SELECT (SUM(?x) AS ?v) { VALUES ?x { 1 2.5 } }", {"{v: \"3.5\"" + kDecimal + "}"}},
      // A value that is not a number, or none at all, leaves the sum without value.
      {"SELECT (SUM(?x) AS ?v) { VALUES ?x { 1 \"a\" } }", {"{}"}},
      {"SELECT (SUM(?x) AS ?v) { VALUES ?x { 1 UNDEF } }", {"{}"}},
      {"SELECT (SUM(DISTINCT ?x) AS ?v) { VALUES ?x { 1 2 2 } }", {"{v: \"3\"" + kInteger + "}"}},
      {"SELECT (AVG(?x) AS ?v) { VALUES ?x { 1 2 3 } }", {"{v: \"2\"" + kDecimal + "}"}},
      {"SELECT (AVG(DISTINCT ?x) AS ?v) { VALUES ?x { 1 2 2 } }", {"{v: \"1.5\"" + kDecimal + "}"}},
      {"SELECT (AVG(?x) AS ?v) { ?s :nothing ?x }", {"{v: \"0\"" + kInteger + "}"}},
      {"SELECT (AVG(?x) AS ?v) { VALUES ?x { 1 :a } }", {"{}"}},
  });
}

TEST(QVXSimpleQueryEngineGrouping, MinMaxAndSample) {
  expectCases({
      {"SELECT (MIN(?x) AS ?v) { VALUES ?x { 3 UNDEF 2 } }", {"{v: \"2\"" + kInteger + "}"}},
      {"SELECT (MAX(?x) AS ?v) { VALUES ?x { 3 UNDEF 2 } }", {"{v: \"3\"" + kInteger + "}"}},
      // Literals order after IRIs.
      {"SELECT (MAX(?x) AS ?v) { VALUES ?x { \"z\" :a } }", {"{v: \"z\"}"}},
      {"SELECT (MIN(?x) AS ?v) { VALUES ?x { \"z\" :a } }", {"{v: <http://example.org/a>}"}},
      // Numbers equal after promotion: the first one stays.
      {"SELECT (MIN(?x) AS ?v) { VALUES ?x { 2E-1 0.2 } }", {"{v: \"2.000000E-01\"" + kDouble + "}"}},
      {"SELECT (MAX(?x) AS ?v) { VALUES ?x { 0.2 2E-1 } }", {"{v: \"0.2\"" + kDecimal + "}"}},
      {"SELECT (MIN(?x) AS ?v) { ?s :nothing ?x }", {"{}"}},
      {"SELECT (SAMPLE(?x) AS ?v) { VALUES ?x { :a :b } }", {"{v: <http://example.org/a>}"}},
      {"SELECT (SAMPLE(?x) AS ?v) { VALUES ?x { UNDEF :b } }", {"{}"}},
  });
}

TEST(QVXSimpleQueryEngineGrouping, GroupConcat) {
  expectCases({
      // Only the lexical forms count; the result is a simple literal.
      {"SELECT (GROUP_CONCAT(?x) AS ?v) { VALUES ?x { \"a\" \"b\"@en 1 } }", {"{v: \"a b 1\"}"}},
      {"SELECT (GROUP_CONCAT(?x; SEPARATOR=\", \") AS ?v) { VALUES ?x { \"a\" UNDEF \"b\" } }", {"{v: \"a, b\"}"}},
      {"SELECT (GROUP_CONCAT(DISTINCT ?x) AS ?v) { VALUES ?x { \"a\" \"b\" \"a\" } }", {"{v: \"a b\"}"}},
      // Distinct terms, even when their forms are alike.
      {"SELECT (GROUP_CONCAT(DISTINCT ?x) AS ?v) { VALUES ?x { \"a\" \"a\"@en \"a\" } }", {"{v: \"a a\"}"}},
      {"SELECT (GROUP_CONCAT(?x) AS ?v) { ?s :nothing ?x }", {"{v: \"\"}"}},
  });
}

TEST(QVXSimpleQueryEngineGrouping, GroupKeys) {
  const std::string a = "<http://example.org/a>", b = "<http://example.org/b>";
  expectCases({
      // Groups come in the order of their first row; rows without the key make a group of
      // their own whose row lacks it.
      {"SELECT ?g (COUNT(*) AS ?c) { VALUES (?g ?v) { (:b 1) (UNDEF 2) (:a 3) (:b 4) (UNDEF 5) } } GROUP BY ?g",
       {"{c: \"2\"" + kInteger + ", g: " + b + "}", "{c: \"2\"" + kInteger + "}",
        "{c: \"1\"" + kInteger + ", g: " + a + "}"}},
      // An aggregate without value leaves only that group's variable unbound.
      {"SELECT ?g (SUM(?v) AS ?s) { VALUES (?g ?v) { (:a 1) (:b \"x\") (:a 2) } } GROUP BY ?g",
       {"{g: " + a + ", s: \"3\"" + kInteger + "}", "{g: " + b + "}"}},
      {"SELECT ?k (COUNT(*) AS ?c) { VALUES ?v { 1 2 } } GROUP BY (:a AS ?k)",
       {"{c: \"2\"" + kInteger + ", k: " + a + "}"}},
      // An expression without AS groups under a key no query can name.
      {"SELECT (COUNT(*) AS ?c) { VALUES ?v { 1 2 } } GROUP BY (\"k\")", {"{c: \"2\"" + kInteger + "}"}},
      {"SELECT ?v { VALUES ?v { 1 2 1 } } GROUP BY ?v", {"{v: \"1\"" + kInteger + "}", "{v: \"2\"" + kInteger + "}"}},
      {"SELECT (COUNT(*) AS ?c) { VALUES ?v { 1 2 3 } } GROUP BY (?v > 1)",
       {"{c: \"1\"" + kInteger + "}", "{c: \"2\"" + kInteger + "}"}},
      {"SELECT (COUNT(*) AS ?c) { VALUES ?v { 1 2 2 } } GROUP BY (?v > 1) (STR(?v))",
       {"{c: \"1\"" + kInteger + "}", "{c: \"2\"" + kInteger + "}"}},
      // A condition without value for a row leaves it out of that row's key.
      {"SELECT (COUNT(*) AS ?c) { VALUES ?v { 1 :a 2 } } GROUP BY (?v + 0 > 1)",
       {"{c: \"1\"" + kInteger + "}", "{c: \"1\"" + kInteger + "}", "{c: \"1\"" + kInteger + "}"}},
  });
}

TEST(QVXSimpleQueryEngineGrouping, ReadsTheStore) {
  auto model = modelWithTurtle(
      "@prefix : <http://example.org/> . :r1 :for :p1 ; :rating 4 . :r2 :for :p1 ; :rating 8 . "
      ":r3 :for :p2 ; :rating 7 .");
  EXPECT_EQ(sorted(canonicalRows(*model,
                                 "SELECT ?p (COUNT(?r) AS ?n) (MAX(?x) AS ?top) { ?r :for ?p ; :rating ?x } GROUP BY ?p")),
            sorted({"{n: \"2\"" + kInteger + ", p: <http://example.org/p1>, top: \"8\"" + kInteger + "}",
                    "{n: \"1\"" + kInteger + ", p: <http://example.org/p2>, top: \"7\"" + kInteger + "}"}));
}

TEST(QVXSimpleQueryEngineGrouping, ExpressionsOverGroups) {
  const std::string a = "<http://example.org/a>", b = "<http://example.org/b>";
  expectCases({
      {"SELECT ?g { VALUES (?g ?v) { (:a 1) (:a 2) (:b 5) } } GROUP BY ?g HAVING (SUM(?v) > 3)", {"{g: " + b + "}"}},
      {"SELECT ?g (AVG(?v) * 2 AS ?x) { VALUES (?g ?v) { (:a 1) (:a 2) } } GROUP BY ?g",
       {"{g: " + a + ", x: \"3\"" + kDecimal + "}"}},
      // An error inside the aggregated expression costs that aggregate its value, nothing more.
      {"SELECT ?g (SUM(?v / 0) AS ?s) (COUNT(?v / 0) AS ?c) (MAX(?v) AS ?m) { VALUES (?g ?v) { (:a 1) (:a 2) } } "
       "GROUP BY ?g",
       {"{c: \"0\"" + kInteger + ", g: " + a + ", m: \"2\"" + kInteger + "}"}},
  });
}

// Path joints and the blank nodes of a pattern are not variables of the solutions.
TEST(QVXSimpleQueryEngineGrouping, DistinctRowsIgnoreEngineVariables) {
  auto model = modelWithTurtle("@prefix : <http://example.org/> . :a :p :b1 , :b2 . :b1 :q :c . :b2 :q :c .");
  const std::string two = "{c: \"2\"" + kInteger + "}", one = "{c: \"1\"" + kInteger + "}";
  EXPECT_EQ(canonicalRows(*model, "SELECT (COUNT(*) AS ?c) { ?s :p/:q ?o }"), std::vector<std::string>{two});
  EXPECT_EQ(canonicalRows(*model, "SELECT (COUNT(DISTINCT *) AS ?c) { ?s :p/:q ?o }"), std::vector<std::string>{one});
  EXPECT_EQ(canonicalRows(*model, "SELECT (COUNT(DISTINCT *) AS ?c) { ?s :p _:x . _:x :q ?o }"),
            std::vector<std::string>{one});
}

TEST(QVXSimpleQueryEngineGrouping, MalformedGroupPlansAreLoggedFailures) {
  auto model = modelWithTurtle("");
  auto engine = std::make_shared<QVXSimpleQueryEngine>();
  QVXTreePtr child = QVXQueryPlan::initWithType(kPlanJoinIdentity, {});
  QVXTreePtr noLists = QVXQueryPlan::initWithType(kPlanGroup, {child});
  // An aggregate entry without a variable.
  QVXTreePtr entry = QVXTree::initWithType(kTreeList, {QVXExpression::initWithTypeValue(kExprCount, 0, {})});
  QVXTreePtr lists = QVXTree::initWithType(
      kTreeList, {QVXTree::initWithType(kTreeList, {}), QVXTree::initWithType(kTreeList, {entry})});
  QVXTreePtr badEntry = QVXQueryPlan::initWithTypeTreeValue(kPlanGroup, lists, {child});
  for (const QVXTreePtr& plan : {noLists, badEntry}) {
    LogCapture log;
    EXPECT_EQ(engine->evaluateQueryPlan(plan, *model), nullptr) << plan->description();
    bool logged = false;
    for (const std::string& line : log.lines()) logged = logged || line.starts_with("Malformed");
    EXPECT_TRUE(logged) << plan->description();
  }
}

