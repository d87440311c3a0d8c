// Datasets and GRAPH: queries through the facade, and GRAPH plan nodes as models that plan
// for themselves hand them out.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Brevane/BRVIRI.h"
#include "Brevane/BRVLiteral.h"
#include "Brevane/BRVVariable.h"
#include "Quarvex/QueryEngines/QVXSimpleQueryEngine.h"
#include "Quarvex/Trees/QVXQueryPlan.h"
#include "tests/Quarvex/QueryEngines/support/EngineFixture.h"

namespace {

using engine_fixture::kBase;
using engine_fixture::rowsOf;
using engine_fixture::sorted;

// The default graph holds :s :p "d"; :g1 holds :s :p "1" and :s :p "both"; :g2 holds
// :s :p "2" and :s :p "both".
std::shared_ptr<QVXQuadModel> graphs() {
  auto model = engine_fixture::modelWithTurtle("<s> <p> \"d\" .");
  auto add = [&](const char* object, const char* graph) {
    model->addQuad(BRVQuad::initWithSubject(BRVIRI::initWithValue("http://example.org/s"),
                                            BRVIRI::initWithValue("http://example.org/p"),
                                            BRVLiteral::initWithValue(object), BRVIRI::initWithValue(graph)),
                   nullptr);
  };
  add("1", "http://example.org/g1");
  add("both", "http://example.org/g1");
  add("2", "http://example.org/g2");
  add("both", "http://example.org/g2");
  return model;
}

std::vector<std::string> query(BRVModel& model, const std::string& text) {
  return sorted(engine_fixture::run(model, "PREFIX : <http://example.org/>\n" + text));
}

TEST(QVXDatasetEvaluation, FromFromNamedAndGraph) {
  auto model = graphs();
  struct Case {
    const char* query;
    std::vector<std::string> rows;
  };
  const Case cases[] = {
      {"SELECT ?o { ?s ?p ?o }", {"{o: \"d\"}"}},
      {"SELECT ?o FROM :g1 { ?s ?p ?o }", {"{o: \"1\"}", "{o: \"both\"}"}},
      {"SELECT ?g ?o { GRAPH ?g { ?s ?p ?o } }",
       {"{g: <http://example.org/g1>, o: \"1\"}", "{g: <http://example.org/g1>, o: \"both\"}",
        "{g: <http://example.org/g2>, o: \"2\"}", "{g: <http://example.org/g2>, o: \"both\"}"}},
      // GRAPH ranges over the FROM NAMED graphs only, and the default graph is then empty.
      {"SELECT ?g ?o FROM NAMED :g2 { GRAPH ?g { ?s ?p \"both\" } OPTIONAL { ?s ?p ?o } }",
       {"{g: <http://example.org/g2>}"}},
      {"SELECT ?o FROM :g1 FROM NAMED :g2 { GRAPH :g1 { ?s ?p ?o } }", {}},
      {"SELECT ?o FROM :g1 FROM NAMED :g2 { GRAPH :g2 { ?s ?p ?o } }", {"{o: \"2\"}", "{o: \"both\"}"}},
      // The graph's name joins with the pattern's own use of the variable.
      {"SELECT ?g { GRAPH ?g { ?s ?p ?o FILTER(?o = \"2\") } }", {"{g: <http://example.org/g2>}"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.query);
    EXPECT_EQ(query(*model, c.query), c.rows);
  }
}

// A triple that two FROM graphs hold is one triple of the default graph.
TEST(QVXDatasetEvaluation, SeveralFromGraphsAreMerged) {
  auto model = graphs();
  EXPECT_EQ(query(*model, "SELECT ?o FROM :g1 FROM :g2 { ?s ?p ?o }"),
            (std::vector<std::string>{"{o: \"1\"}", "{o: \"2\"}", "{o: \"both\"}"}));
}

TEST(QVXGraphEvaluation, GraphPlanNodes) {
  auto model = graphs();
  QVXSimpleQueryEngine engine;
  BRVTermPtr o = BRVVariable::initWithValue("o");
  // The child reads every graph: the GRAPH node itself does not narrow it.
  QVXTreePtr child = QVXQueryPlan::initLeafWithTypeValue(
      kTreeQuad, BRVQuad::initWithSubject(BRVIRI::initWithValue("http://example.org/s"), BRVVariable::initWithValue("p"),
                                          o, BRVIRI::initWithValue("http://example.org/g1")));
  auto graphPlan = [&](const BRVTermPtr& graph) {
    return QVXQueryPlan::initWithTypeTreeValue(kPlanGraph, QVXTree::initWithTypeValue(kTreeNode, graph, {}), {child});
  };
  EXPECT_EQ(sorted(rowsOf(engine.evaluateQueryPlan(graphPlan(BRVIRI::initWithValue("http://example.org/g1")), *model))),
            (std::vector<std::string>{"{o: \"1\", p: <http://example.org/p>}", "{o: \"both\", p: <http://example.org/p>}"}));
  EXPECT_EQ(rowsOf(engine.evaluateQueryPlan(graphPlan(BRVIRI::initWithValue("http://example.org/none")), *model)),
            std::vector<std::string>{});
  // A variable: the child's rows once per graph, in the model's graph order.
  std::vector<std::string> rows =
      rowsOf(engine.evaluateQueryPlan(graphPlan(BRVVariable::initWithValue("g")), *model));
  ASSERT_EQ(rows.size(), 6u);
  const char* order[] = {"{g: <http://example.org/>,", "{g: <http://example.org/>,", "{g: <http://example.org/g1>,",
                         "{g: <http://example.org/g1>,", "{g: <http://example.org/g2>,", "{g: <http://example.org/g2>,"};
  for (size_t i = 0; i < rows.size(); ++i) EXPECT_EQ(rows[i].rfind(order[i], 0), 0u) << rows[i];
  auto empty = engine_fixture::modelWithTurtle("");
  EXPECT_EQ(rowsOf(engine.evaluateQueryPlan(graphPlan(BRVVariable::initWithValue("g")), *empty)),
            std::vector<std::string>{});
}

}  // namespace
