// Plans of dataset clauses, GRAPH, SERVICE and updates, as the evaluator reads them.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Brevane/BRVIRI.h"
#include "Brevane/BRVLiteral.h"
#include "Platform/Log.h"
#include "Quarvex/QVXOperation.h"
#include "Quarvex/QueryPlanners/QVXSimpleQueryPlanner.h"
#include "tests/Quarvex/QueryEngines/support/EngineFixture.h"

namespace {

// The default graph (the base IRI) and the named graphs g1 and g2, in that order.
std::shared_ptr<QVXQuadModel> threeGraphs() {
  auto model = engine_fixture::modelWithTurtle("<s> <p> <o> .");
  for (const char* graph : {"http://example.org/g1", "http://example.org/g2"}) {
    model->addQuad(BRVQuad::initWithSubject(BRVIRI::initWithValue("http://example.org/s"),
                                            BRVIRI::initWithValue("http://example.org/p"),
                                            BRVLiteral::initWithValue("x"), BRVIRI::initWithValue(graph)),
                   nullptr);
  }
  return model;
}

// The request is only planned, not executed, so updates such as DROP ALL leave the model as it was
// and one model can serve a whole list of cases. A request that cannot be planned gives "(none)".
std::string planOf(BRVModel& model, const std::string& text) {
  QVXOperation operation("PREFIX : <http://example.org/>\n" + text, engine_fixture::kBase);
  QVXTreePtr plan = operation.planWithModel(model, nullptr);
  return plan ? plan->description() : "(none)";
}

struct Case {
  const char* text;
  // Some cases point into temporary strings through c_str(). Those live until the end of the full
  // expression that calls check(), so the list must be written inside that call; stored in a
  // variable first, it would hold dangling pointers.
  const char* plan;
};

void check(BRVModel& model, const std::vector<Case>& cases) {
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(planOf(model, c.text), c.plan);
  }
}

TEST(QVXDatasetPlanning, DatasetsAndGraphs) {
  auto model = threeGraphs();
  // With dataset clauses only the listed graphs count: FROM :a names no graph for GRAPH, so both
  // GRAPH :b and GRAPH ?x plan as empty. Graphs from FROM NAMED are taken as listed, even :n1 and
  // :n2, which the model does not hold. For a variable there is one branch per named graph, and
  // PlanExtend binds ?x to that graph's IRI. The default graph gets no branch.
  check(*model, {
      // The named graph is the only default graph of the pattern inside GRAPH.
      {"ASK FROM :a FROM NAMED :g { GRAPH :g { ?s ?p ?o } }", "PlanAsk\n  TreeQuad ?s ?p ?o <http://example.org/g> .\n"},
      {"ASK FROM :a { GRAPH :b { ?s ?p ?o } }", "PlanAsk\n  PlanEmpty\n"},
      // Without dataset clauses any IRI will do, held by the model or not.
      {"ASK { GRAPH :elsewhere { ?s ?p ?o } }", "PlanAsk\n  TreeQuad ?s ?p ?o <http://example.org/elsewhere> .\n"},
      // A variable ranges over the named graphs: the model's other graphs, or FROM NAMED.
      {"ASK { GRAPH ?x { ?s ?p ?o } }",
       "PlanAsk\n  PlanUnion\n    PlanExtend TreeList(TreeNode[<http://example.org/g1>], TreeNode[?x])\n"
       "      TreeQuad ?s ?p ?o <http://example.org/g1> .\n"
       "    PlanExtend TreeList(TreeNode[<http://example.org/g2>], TreeNode[?x])\n"
       "      TreeQuad ?s ?p ?o <http://example.org/g2> .\n"},
      {"ASK FROM NAMED :n1 FROM NAMED :n2 { GRAPH ?x { ?s :p ?o } }",
       "PlanAsk\n  PlanUnion\n    PlanExtend TreeList(TreeNode[<http://example.org/n1>], TreeNode[?x])\n"
       "      TreeQuad ?s <http://example.org/p> ?o <http://example.org/n1> .\n"
       "    PlanExtend TreeList(TreeNode[<http://example.org/n2>], TreeNode[?x])\n"
       "      TreeQuad ?s <http://example.org/p> ?o <http://example.org/n2> .\n"},
      {"ASK FROM :a { GRAPH ?x { ?s ?p ?o } }", "PlanAsk\n  PlanEmpty\n"},
      // FROM NAMED alone leaves no default graph.
      {"ASK FROM NAMED :n1 { ?s ?p ?o }", "PlanAsk\n  PlanEmpty\n"},
  });
}

TEST(QVXDatasetPlanning, Service) {
  auto model = threeGraphs();
  LogCapture log;
  // The inner pattern is planned as the text of a SELECT query, next to the endpoint and a boolean
  // that is true for SILENT. With a variable as endpoint there is no plan at all.
  check(*model, {
      {"ASK { SERVICE SILENT :e { ?s ?p ?o } }",
       "PlanAsk\n  PlanService TreeList(TreeNode[<http://example.org/e>], "
       "TreeNode[\"true\"^^<http://www.w3.org/2001/XMLSchema#boolean>])\n"
       "    TreeNode \"SELECT * WHERE {\\n            ?s ?p ?o .\\n}\"\n"},
      {"ASK { SERVICE ?e { ?s ?p ?o } }", "(none)"},
  });
  EXPECT_TRUE(log.contains("SERVICE not defined for non-IRIs"));
}

TEST(QVXUpdatePlanning, GraphManagement) {
  auto model = threeGraphs();
  // The steps that COPY and MOVE share: drop the target, then a modify with an empty delete list,
  // an insert list for the target and the source as its pattern. The text is indented for its
  // place inside a sequence.
  const char* copy =
      "  PlanDrop TreeNode[<http://example.org/b>]\n"
      "  PlanModify\n    TreeList\n    TreeList\n      TreeQuad ?s ?p ?o <http://example.org/b> .\n"
      "    TreeQuad ?s ?p ?o <http://example.org/a> .\n";
  // MOVE drops its source as the last step, so the data is already in the target by then. DROP ALL
  // and DROP DEFAULT are followed by a silent create, which brings the default graph back; DROP
  // NAMED needs none because it touches only g1 and g2. CLEAR uses the same quad pattern as delete
  // template and as condition. In LOAD the boolean is false because SILENT is absent, and the last
  // term is the default graph as target.
  check(*model, {
      {"COPY DEFAULT TO DEFAULT", "PlanSequence\n"},
      {"MOVE :a TO :a", "PlanSequence\n"},
      {"COPY :a TO :b", (std::string("PlanSequence\n") + copy).c_str()},
      {"MOVE :a TO :b", (std::string("PlanSequence\n") + copy + "  PlanDrop TreeNode[<http://example.org/a>]\n").c_str()},
      {"ADD :a TO :b",
       "PlanModify\n  TreeList\n  TreeList\n    TreeQuad ?s ?p ?o <http://example.org/b> .\n"
       "  TreeQuad ?s ?p ?o <http://example.org/a> .\n"},
      {"ADD DEFAULT TO :b",
       "PlanModify\n  TreeList\n  TreeList\n    TreeQuad ?s ?p ?o <http://example.org/b> .\n"
       "  TreeQuad ?s ?p ?o <http://example.org/> .\n"},
      {"DROP ALL",
       "PlanSequence\n  PlanDropAll\n  PlanCreate TreeList(TreeNode[\"true\"^^<http://www.w3.org/2001/XMLSchema#boolean>], "
       "TreeNode[<http://example.org/>])\n"},
      {"DROP DEFAULT",
       "PlanSequence\n  PlanDrop TreeNode[<http://example.org/>]\n  PlanCreate TreeList(TreeNode[\"true\"^^<http://www.w3.org/2001/XMLSchema#boolean>], "
       "TreeNode[<http://example.org/>])\n"},
      {"DROP NAMED", "PlanSequence\n  PlanDrop TreeNode[<http://example.org/g1>]\n  PlanDrop TreeNode[<http://example.org/g2>]\n"},
      {"DROP GRAPH :g", "PlanDrop TreeNode[<http://example.org/g>]\n"},
      // CLEAR GRAPH without SILENT names the graph that must exist.
      {"CLEAR GRAPH :g",
       "PlanModify <http://example.org/g>\n  TreeList\n    TreeQuad ?s ?p ?o <http://example.org/g> .\n  TreeList\n"
       "  TreeQuad ?s ?p ?o <http://example.org/g> .\n"},
      {"CLEAR SILENT GRAPH :g",
       "PlanModify\n  TreeList\n    TreeQuad ?s ?p ?o <http://example.org/g> .\n  TreeList\n"
       "  TreeQuad ?s ?p ?o <http://example.org/g> .\n"},
      {"LOAD :doc",
       "PlanLoad TreeList(TreeNode[\"false\"^^<http://www.w3.org/2001/XMLSchema#boolean>], "
       "TreeNode[<http://example.org/doc>], TreeNode[<http://example.org/>])\n"},
      {"CREATE SILENT GRAPH :g",
       "PlanCreate TreeList(TreeNode[\"true\"^^<http://www.w3.org/2001/XMLSchema#boolean>], TreeNode[<http://example.org/g>])\n"},
  });
  // Without named graphs CLEAR NAMED has nothing to do.
  auto single = engine_fixture::modelWithTurtle("<s> <p> <o> .");
  // This model holds only the default graph. The result is still a plan, an empty sequence, and
  // not "(none)".
  EXPECT_EQ(planOf(*single, "CLEAR NAMED"), "PlanSequence\n");
}

TEST(QVXUpdatePlanning, DataTemplatesAndSequences) {
  auto model = threeGraphs();
  // Blank labels are renamed when the request is read, and both requests here arrive at _:b1.
  // Labels can therefore repeat between requests, and a plan's label alone does not make a node
  // unique in the store.
  check(*model, {
      {"INSERT DATA { _:a :p :o }",
       "PlanInsertData\n  TreeQuad _:b1 <http://example.org/p> <http://example.org/o> <http://example.org/> .\n"},
      {"DELETE { ?s :p ?o } INSERT { ?s :q _:c } WHERE { ?s :p ?o }",
       "PlanModify\n  TreeList\n    TreeQuad ?s <http://example.org/p> ?o <http://example.org/> .\n"
       "  TreeList\n    TreeQuad ?s <http://example.org/q> _:b1 <http://example.org/> .\n"
       "  TreeQuad ?s <http://example.org/p> ?o <http://example.org/> .\n"},
  });

  // A dataset without default graphs: a triple of the data becomes no quad, and LOAD has
  // no graph to go to.
  QVXSimpleQueryPlanner planner;
  BRVDataset none(BRVGraphList{});
  QVXSPARQLParser parser;
  Error error;
  LogCapture log;
  // Parser and planner are called directly, not through planOf(), so that the empty dataset can be
  // handed in. A parse failure skips the planner and also ends as "(none)".
  auto planned = [&](const char* text) {
    QVXTreePtr algebra = parser.parseSPARQLUpdate(text, "http://example.org/", nullptr, &error);
    QVXTreePtr plan = algebra ? planner.queryPlanForAlgebra(algebra, none, *model, true, {}) : nullptr;
    return plan ? plan->description() : std::string("(none)");
  };
  // Losing its only triple still leaves a valid insert with nothing to add, whereas the LOAD below
  // has no plan without a target.
  EXPECT_EQ(planned("INSERT DATA { <s> <p> <o> }"), "PlanInsertData\n");
  EXPECT_EQ(planned("LOAD <http://example.org/doc>"), "(none)");
  // A request is planned whole or not at all.
  EXPECT_EQ(planned("INSERT DATA { <s> <p> <o> } ; LOAD <http://example.org/doc>"), "(none)");
}

}  // namespace
