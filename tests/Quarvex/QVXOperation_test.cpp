/*
 * Runs SPARQL text through the query, update and general operation facades against a small Turtle
 * graph, checking the answers, the fields an execution leaves behind, and the outcome when parsing
 * or planning fails. Each test builds its own model, so the constant Turtle text is all they
 * share. Tests that look at messages install a LogCapture before the call they observe, then
 * search the joined log for fragments.
 */
#include <gtest/gtest.h>

#include "Brevane/BRVLiteral.h"
#include "Platform/Error.h"
#include "Platform/Log.h"
#include "Quarvex/QVXOperation.h"
#include "Quarvex/QueryEngines/support/EngineFixture.h"

using namespace engine_fixture;

namespace {

// Ends each captured line with a newline, so a search for a heading such as "plan:\n" can match at
// the end of a line, and offsets in the joined text show the order of logging.
std::string logText(const LogCapture& log) {
  std::string text;
  for (const std::string& line : log.lines()) text += line + "\n";
  return text;
}

// A chain: a knows b, b knows c, and c knows nobody. Following knows and then name therefore
// reaches Bob and Carol but not Alice, while a plain name pattern gives three rows.
const char* kData = R"(
@prefix : <http://example.org/> .
:a :name "Alice" ; :knows :b .
:b :name "Bob" ; :knows :c .
:c :name "Carol" .
)";

TEST(QVXOperation, SelectAskAndConstructRunEndToEnd) {
  auto model = modelWithTurtle(kData);
  EXPECT_EQ(sorted(run(*model, "PREFIX : <http://example.org/> SELECT ?n WHERE { ?x :knows ?y . ?y :name ?n }")),
            (std::vector<std::string>{"{n: \"Bob\"}", "{n: \"Carol\"}"}));
  EXPECT_EQ(run(*model, "PREFIX : <http://example.org/> ASK { :a :knows :b }"),
            (std::vector<std::string>{"{.bool: \"true\"^^<http://www.w3.org/2001/XMLSchema#boolean>}"}));
  EXPECT_EQ(run(*model, "PREFIX : <http://example.org/> ASK { :a :knows :c }"),
            (std::vector<std::string>{"{.bool: \"false\"^^<http://www.w3.org/2001/XMLSchema#boolean>}"}));
  EXPECT_EQ(sorted(run(*model, "PREFIX : <http://example.org/> CONSTRUCT { ?y :knownBy ?x } WHERE { ?x :knows ?y }")),
            (std::vector<std::string>{"<http://example.org/b> <http://example.org/knownBy> <http://example.org/a> .",
                                      "<http://example.org/c> <http://example.org/knownBy> <http://example.org/b> ."}));
}

TEST(QVXOperation, FieldsAfterExecution) {
  auto model = modelWithTurtle(kData);
  QVXQuery query("PREFIX ex: <http://example.org/> SELECT ?x WHERE { ?x ex:name ?n }", kBase);
  auto first = rowsOf(query.executeWithModel(*model, nullptr));
  // A second run of the same object must neither use up nor add to the state of the first.
  auto second = rowsOf(query.executeWithModel(*model, nullptr));
  EXPECT_EQ(first.size(), 3u);
  EXPECT_EQ(first, second);
  EXPECT_EQ(query.resultClass(), QVXPlanResultClass::Bindings);
  EXPECT_EQ(query.variables().size(), 1u);
  EXPECT_EQ(query.prefixes().count("ex"), 1u);

  QVXQuery construct("CONSTRUCT { ?s ?p ?o } WHERE { ?s ?p ?o }", kBase);
  construct.executeWithModel(*model, nullptr);
  EXPECT_EQ(construct.resultClass(), QVXPlanResultClass::Triple);
}

TEST(QVXOperation, QueryRefusesUpdateTextThatAnOperationAccepts) {
  auto model = modelWithTurtle(kData);
  LogCapture log;
  QVXQuery query("INSERT DATA { <x:a> <x:b> <x:c> }", kBase);
  Error error;
  EXPECT_EQ(query.parseWithError(&error), nullptr);
  EXPECT_EQ(error.domain(), "us.ombrel.sparql.query-parser");
  EXPECT_EQ(query.executeWithModel(*model, &error), nullptr);
  EXPECT_NE(logText(log).find("parser error: "), std::string::npos);

  QVXOperation operation("INSERT DATA { <x:a> <x:b> <x:c> }", kBase);
  EXPECT_NE(operation.parseWithError(nullptr), nullptr);
}

TEST(QVXOperation, PlanningFailureLeavesErrorAndFieldsAlone) {
  auto model = modelWithTurtle(kData);
  QVXOperation operation("SELECT * WHERE { ?s ?p ?o }", kBase);
  ASSERT_NE(operation.executeWithModel(*model, nullptr), nullptr);
  QVXTermSet before = operation.variables();
  // The new text gets past parsing but yields no plan. That failure is reported only in the log:
  // the caller's error stays empty, and the variables of the earlier SELECT remain.
  operation.setOpString("DESCRIBE <http://example.org/a>");
  LogCapture log;
  Error error;
  EXPECT_EQ(operation.executeWithModel(*model, &error), nullptr);
  EXPECT_TRUE(error.domain().empty());
  EXPECT_EQ(operation.variables().size(), before.size());
  EXPECT_NE(logText(log).find("returning nil query plan"), std::string::npos);
}

TEST(QVXOperation, VerboseLogsEachStepInOrder) {
  auto model = modelWithTurtle(kData);
  QVXUpdate update("SELECT * WHERE { ?s ?p ?o }", kBase);
  update.setVerbose(true);
  LogCapture log;
  update.executeWithModel(*model, nullptr);
  std::string text = logText(log);
  size_t algebra = text.find("update:\n");
  size_t plan = text.find("plan:\n");
  size_t executing = text.find("executing query...");
  // npos is the largest size_t, so without these assertions a missing last heading would still
  // pass the order check.
  ASSERT_NE(algebra, std::string::npos);
  ASSERT_NE(plan, std::string::npos);
  ASSERT_NE(executing, std::string::npos);
  EXPECT_LT(algebra, plan);
  EXPECT_LT(plan, executing);
}

}  // namespace
