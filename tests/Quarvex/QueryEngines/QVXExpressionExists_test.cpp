// EXISTS and NOT EXISTS: substitution of the row's bindings, the answer remembered per
// binding of the shared variables, and blank-node numbering shared with the nested
// evaluation. End to end through the facade, and against a counting engine.
#include <gtest/gtest.h>

#include <set>

#include "Platform/Numbers.h"

#include "Quarvex/QueryEngines/ExpressionTestSupport.h"
#include "Quarvex/QueryEngines/support/EngineFixture.h"

using namespace exprtest;

namespace {

const char* kData = R"(
@prefix : <http://example.org/> .
:a :p 1 . :b :p 2 . :c :p 3 .
:a :q 1 .
)";

TEST(QVXExpressionExists, FilterExistsAndNotExistsEndToEnd) {
  auto data = engine_fixture::modelWithTurtle(kData);
  EXPECT_EQ(engine_fixture::sorted(engine_fixture::run(
                *data, "PREFIX : <http://example.org/> SELECT ?s WHERE { ?s :p ?o FILTER EXISTS { ?s :q ?o } }")),
            (std::vector<std::string>{"{s: <http://example.org/a>}"}));
  EXPECT_EQ(engine_fixture::sorted(engine_fixture::run(
                *data, "PREFIX : <http://example.org/> SELECT ?s WHERE { ?s :p ?o FILTER NOT EXISTS { ?s :q ?o } }")),
            (std::vector<std::string>{"{s: <http://example.org/b>}", "{s: <http://example.org/c>}"}));
  EXPECT_EQ(engine_fixture::run(*data, "PREFIX : <http://example.org/> ASK { FILTER EXISTS { ?x :nothing ?y } }"),
            (std::vector<std::string>{"{.bool: \"false\"^^<http://www.w3.org/2001/XMLSchema#boolean>}"}));
}

// The nested evaluation makes a context of its own, and the rest of the query goes on with
// it: its BNODE() numbers must continue the outer ones, never start again at B0.
TEST(QVXExpressionExists, BlankNodesAfterAnExistsStayDistinct) {
  auto data = engine_fixture::modelWithTurtle(kData);
  auto rows = engine_fixture::run(*data, R"(PREFIX : <http://example.org/>
      SELECT ?b ?c WHERE {
        { ?s :p ?o BIND(BNODE() AS ?b) FILTER EXISTS { ?s :p ?o } }
        BIND(BNODE() AS ?c)
      })");
  ASSERT_EQ(rows.size(), 3u);
  std::set<std::string> labels;
  size_t count = 0;
  for (const std::string& row : rows) {
    for (size_t at = row.find("_:"); at != std::string::npos; at = row.find("_:", at + 2)) {
      labels.insert(row.substr(at, row.find_first_of(",}", at) - at));
      ++count;
    }
  }
  EXPECT_EQ(count, 6u);
  EXPECT_EQ(labels.size(), 6u);
}

// Enough rows that a plain pattern is evaluated once whole and looked up from then on; the
// answers must be those of evaluating it under each row's substitution.
TEST(QVXExpressionExists, LookedUpPatternsAnswerAsSubstitutedOnes) {
  std::string turtle = "@prefix : <http://example.org/> .\n:s1 :r 1 .\n";
  for (int i = 0; i < 40; ++i) {
    turtle += ":s" + formatInteger(i) + " :p " + formatInteger(i) + " .\n";
    if (i % 2 == 0) turtle += ":s" + formatInteger(i) + " :q " + formatInteger(i) + " .\n";
  }
  auto data = engine_fixture::modelWithTurtle(turtle);
  auto count = [&](const std::string& where) {
    return engine_fixture::run(*data, "PREFIX : <http://example.org/> SELECT ?s WHERE { ?s :p ?o " + where + " }").size();
  };
  EXPECT_EQ(count("FILTER EXISTS { ?s :q ?o }"), 20u);
  EXPECT_EQ(count("FILTER NOT EXISTS { ?s :q ?v FILTER(?v > 30) }"), 36u);
  // ?o is bound by the row only: the pattern stays substituted.
  EXPECT_EQ(count("FILTER EXISTS { ?s :q ?v FILTER(?v = ?o) }"), 20u);
  EXPECT_EQ(count("FILTER EXISTS { { ?s :q ?o } UNION { ?s :r ?o } }"), 21u);
  // The shared variable ?m is unbound in every row: any solution will do.
  EXPECT_EQ(count("OPTIONAL { ?s :missing ?m } FILTER EXISTS { ?m :nothing ?x }"), 0u);
  EXPECT_EQ(count("OPTIONAL { ?s :missing ?m } FILTER EXISTS { ?x :q ?m }"), 40u);
}

// Answers each plan with one row when it holds the IRI <http://example.org/yes>.
class CountingEngine final : public BRVQueryEngine {
 public:
  QVXQueryResultEnumerator evaluateQueryPlan(const QVXTreePtr& plan, BRVModel&) override {
    plans.push_back(plan->description());
    std::vector<QVXQueryResult> results;
    if (plans.back().find("<http://example.org/yes>") != std::string::npos) results.push_back(BRVQueryBindings{});
    return std::make_unique<ArrayEnumerator<QVXQueryResult>>(std::move(results));
  }
  void registerFunction(const std::string&, BRVFunctionImplementationBlock) override {}
  std::vector<std::string> plans;
};

QVXTreePtr patternWith(QVXTreeList extra) {
  QVXTreeList arguments{var("x"), var("y")};
  for (auto& e : extra) arguments.push_back(e);
  return QVXExpression::initWithType(kPlanFilter, arguments);
}

TEST(QVXExpressionExists, AnswersAreRememberedPerBindingOfTheSharedVariables) {
  auto engine = std::make_shared<CountingEngine>();
  QVXExpressionEvaluationContext context({});
  context.setQueryengine(engine);
  auto exists = call(kExprExists, {patternWith({})});
  auto yes = BRVIRI::initWithValue("http://example.org/yes");
  auto no = BRVIRI::initWithValue("http://example.org/no");
  std::vector<BRVQueryBindings> rows = {
      {{"x", yes}, {"z", no}}, {{"x", yes}, {"z", yes}}, {{"x", no}}, {{"x", yes}}, {{"x", no}},
  };
  std::vector<std::string> answers;
  for (const auto& row : rows) answers.push_back(show(context.evaluateExpression(exists.get(), row, model())));
  const std::string t = "\"true\"^^xsd:boolean", f = "\"false\"^^xsd:boolean";
  EXPECT_EQ(answers, (std::vector<std::string>{t, t, f, t, f}));
  // ?z does not occur in the pattern: rows that differ only there share one evaluation.
  ASSERT_EQ(engine->plans.size(), 2u);
  EXPECT_NE(engine->plans[0].find("<http://example.org/yes>"), std::string::npos);
  EXPECT_EQ(engine->plans[0].find("?x"), std::string::npos);
  EXPECT_NE(engine->plans[0].find("?y"), std::string::npos);

  // A pattern that may answer differently each time is evaluated for every row.
  auto volatileExists = call(kExprNotExists, {patternWith({call(kExprRand)})});
  engine->plans.clear();
  for (const auto& row : rows) context.evaluateExpression(volatileExists.get(), row, model());
  EXPECT_EQ(engine->plans.size(), rows.size());
}

}  // namespace
