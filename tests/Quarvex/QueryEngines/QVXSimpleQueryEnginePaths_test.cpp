/*
 * Runs SPARQL property path queries over small in-memory Turtle data and compares the complete
 * solutions, printed as text. Pattern tests go through select, which wraps a pattern in SELECT *,
 * runs it and sorts the printed rows, so duplicates count but row order does not. Two tests work
 * below that level: one evaluates the child of a planned projection directly, the other hands the
 * engine plans built by hand and reads the captured log. The ladder test also bounds the running
 * time, and the merging test fills a quad store itself to query two default graphs at once.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "Platform/Format.h"
#include "Quarvex/QueryEngines/QVXSimpleQueryEngine.h"
#include "Quarvex/Trees/QVXQueryPlan.h"
#include "Platform/Log.h"
#include "Quarvex/QueryEngines/support/EngineFixture.h"

using namespace engine_fixture;

namespace {

const char* const kPrefix = "PREFIX : <http://example.org/>\n";

// Sorting makes the result independent of the order in which the engine finds paths. It removes
// nothing, so a pair answered twice still fails a comparison that expects it once.
std::vector<std::string> select(BRVModel& model, const std::string& pattern) {
  return sorted(run(model, std::string(kPrefix) + "SELECT * WHERE { " + pattern + " }"));
}

std::string iri(const char* local) { return stringWithFormat("<http://example.org/%@>", local); }

// The rows may be listed in any order. A row "{}" is one solution that binds nothing, which is how
// a pattern with both ends fixed says yes; an empty list means no solution at all.
struct PathCase {
  const char* pattern;
  std::vector<std::string> rows;
};

void expectCases(BRVModel& model, const std::vector<PathCase>& cases) {
  for (const PathCase& c : cases) EXPECT_EQ(select(model, c.pattern), sorted(c.rows)) << c.pattern;
}

}  // namespace

// The chain is a to b to c. With :p* each of the three nodes also pairs with itself, giving 3 + 3
// = 6 rows; :p+ drops the self pairs, and :p? drops the two-step pair a, c instead.
TEST(QVXSimpleQueryEnginePaths, RepetitionOverAChain) {
  auto model = modelWithTurtle("@prefix : <http://example.org/> . :a :p :b . :b :p :c .");
  const std::string a = iri("a"), b = iri("b"), c = iri("c");
  expectCases(*model, {
      {"?x :p* ?y",
       {"{x: " + a + ", y: " + a + "}", "{x: " + b + ", y: " + b + "}", "{x: " + c + ", y: " + c + "}",
        "{x: " + a + ", y: " + b + "}", "{x: " + b + ", y: " + c + "}", "{x: " + a + ", y: " + c + "}"}},
      {"?x :p+ ?y", {"{x: " + a + ", y: " + b + "}", "{x: " + b + ", y: " + c + "}", "{x: " + a + ", y: " + c + "}"}},
      {"?x :p? ?y",
       {"{x: " + a + ", y: " + a + "}", "{x: " + b + ", y: " + b + "}", "{x: " + c + ", y: " + c + "}",
        "{x: " + a + ", y: " + b + "}", "{x: " + b + ", y: " + c + "}"}},
      // A bound start searches forward, a bound end backward.
      {":a :p* ?y", {"{y: " + a + "}", "{y: " + b + "}", "{y: " + c + "}"}},
      {"?x :p+ :c", {"{x: " + a + "}", "{x: " + b + "}"}},
      {":b :p? ?y", {"{y: " + b + "}", "{y: " + c + "}"}},
      // Zero steps reach a node the data does not hold.
      {"?x :p* :z", {"{x: " + iri("z") + "}"}},
      {":z :p* :z", {"{}"}},
      // Both ends bound.
      {":a :p* :a", {"{}"}},
      {":a :p+ :c", {"{}"}},
      {":a :p? :c", {}},
      {":c :p+ :a", {}},
      // An inverse path is the path read the other way.
      {"?x ^:p ?y", {"{x: " + b + ", y: " + a + "}", "{x: " + c + ", y: " + b + "}"}},
      {":c ^:p+ ?y", {"{y: " + a + "}", "{y: " + b + "}"}},
  });
}

TEST(QVXSimpleQueryEnginePaths, CyclesEndTheSearch) {
  auto loop = modelWithTurtle("@prefix : <http://example.org/> . :a :p :a .");
  EXPECT_EQ(select(*loop, "?x :p+ ?y"), std::vector<std::string>{"{x: " + iri("a") + ", y: " + iri("a") + "}"});

  // Two separate components: a loop on :a and the ring b, c, d. Asking for ?x at both ends must
  // find :b only after three steps, so the search may not treat its start as already reached
  // before the first step.
  auto ring = modelWithTurtle("@prefix : <http://example.org/> . :a :p :a . :b :p :c . :c :p :d . :d :p :b .");
  EXPECT_EQ(select(*ring, "?x :p+ ?x"),
            sorted({"{x: " + iri("a") + "}", "{x: " + iri("b") + "}", "{x: " + iri("c") + "}", "{x: " + iri("d") + "}"}));

  // A start that only returns to itself through a loop; :b is reached but does not come back.
  auto tail = modelWithTurtle("@prefix : <http://example.org/> . :a :p :a . :a :p :b .");
  EXPECT_EQ(select(*tail, "?x :p+ ?x"), std::vector<std::string>{"{x: " + iri("a") + "}"});
  EXPECT_EQ(select(*tail, ":a :p+ :a"), std::vector<std::string>{"{}"});
  // Nothing leaves :b, and one-or-more does not count the zero-length path, so there is no row.
  EXPECT_EQ(select(*tail, ":b :p+ :b"), std::vector<std::string>{});
}

// One round of :p/:q goes a to c through :b, or c to e through :d. The statement :b :p :x is a
// dead end for the sequence, and the joints :b and :d must not show up as ends.
TEST(QVXSimpleQueryEnginePaths, RepeatedSequenceStepsThroughItsJoints) {
  auto model = modelWithTurtle(
      "@prefix : <http://example.org/> . :a :p :b . :b :q :c . :c :p :d . :d :q :e . :b :p :x .");
  const std::string a = iri("a"), c = iri("c"), e = iri("e");
  EXPECT_EQ(select(*model, "?x (:p/:q)+ ?y"),
            sorted({"{x: " + a + ", y: " + c + "}", "{x: " + c + ", y: " + e + "}", "{x: " + a + ", y: " + e + "}"}));
  // Alternatives inside a repetition, and a sequence of repetitions.
  EXPECT_EQ(select(*model, ":a (:p|:q)* :e"), std::vector<std::string>{"{}"});
  // With zero :q steps the walk is a, b, x; with one it is a, b, c, d. Both lengths of the middle
  // part have to be tried.
  EXPECT_EQ(select(*model, ":a :p/:q*/:p ?y"), sorted({"{y: " + iri("d") + "}", "{y: " + iri("x") + "}"}));
}

TEST(QVXSimpleQueryEnginePaths, NegatedPropertySets) {
  auto model = modelWithTurtle(
      "@prefix : <http://example.org/> . :a :q :b . :a :p :b . :a :r :b . :c :q :a . :d :p :a .");
  const std::string a = iri("a"), b = iri("b"), c = iri("c"), d = iri("d");
  // The inverse member swaps the ends: !^:q takes the object of a statement as ?x and its subject
  // as ?y, skipping :q. So :a :p :b gives x b, y a, and :d :p :a gives x a, y d.
  expectCases(*model, {
      // One row per pair, however many predicates link it.
      {"?x !:p ?y", {"{x: " + a + ", y: " + b + "}", "{x: " + c + ", y: " + a + "}"}},
      {"?x !(:p|:q|:r) ?y", {}},
      {":a !(:q|:r) ?y", {"{y: " + b + "}"}},
      {"?x !^:q ?y", {"{x: " + a + ", y: " + d + "}", "{x: " + b + ", y: " + a + "}"}},
      // Forward and inverse members: the union of both readings.
      {":a !(:r|^:p) ?y", {"{y: " + b + "}", "{y: " + c + "}"}},
      {"?x !:q ?x", {}},
  });
}

// The operators' own rows, below the projection that SELECT * adds.
TEST(QVXSimpleQueryEnginePaths, RowsHoldOnlyThePathEnds) {
  // The cycle gives each of the five patterns at least one row, including those that step through
  // the joint :b.
  auto model = modelWithTurtle("@prefix : <http://example.org/> . :a :p :b . :b :q :c . :c :p :a .");
  for (const char* pattern : {"?x (:p/:q)* ?y", "?x (:p/:q)+ ?y", "?x (:p/:q)? ?y", "?x !:p ?y", "?x !(:q|^:p) ?y"}) {
    QVXOperation operation(std::string(kPrefix) + "SELECT * WHERE { " + pattern + " }", kBase);
    QVXTreePtr plan = operation.planWithModel(*model, nullptr);
    ASSERT_TRUE(plan && plan->type() == kPlanProject && plan->argument(0)) << pattern;
    auto engine = std::make_shared<QVXSimpleQueryEngine>();
    // The projection would hide surplus variables, so its child is evaluated directly and the rows
    // arrive as the path operators made them.
    auto rows = engine->evaluateQueryPlan(plan->arguments()[0], *model);
    ASSERT_TRUE(rows) << pattern;
    size_t count = 0;
    while (auto item = rows->nextObject()) {
      const BRVQueryBindings& row = std::get<BRVQueryBindings>(*item);
      EXPECT_EQ(row.allKeys(), (std::vector<std::string>{"x", "y"})) << pattern << ": " << row.description();
      ++count;
    }
    // The key check sits inside the loop and would pass unnoticed if the operator returned no
    // rows.
    EXPECT_GT(count, size_t(0)) << pattern;
  }
}

// The query uses a variable spelled like an engine joint. The joint of :p/:q is :b here while
// ?qp__0 is :x, so if the two shared a name the join would find no common value and the row would
// vanish.
TEST(QVXSimpleQueryEnginePaths, SequenceJointsNeverMeetTheQueryVariables) {
  auto model = modelWithTurtle("@prefix : <http://example.org/> . :a :p :b . :b :q :c . :x :r :y .");
  EXPECT_EQ(run(*model, std::string(kPrefix) + "SELECT ?s ?o ?qp__0 { ?s :p/:q ?o . ?qp__0 :r ?z }"),
            std::vector<std::string>{"{o: " + iri("c") + ", qp__0: " + iri("x") + ", s: " + iri("a") + "}"});
}

// Each diamond doubles the walks between its ends, so walking every path of every length
// takes time exponential in the ladder's height; reachability takes milliseconds.
TEST(QVXSimpleQueryEnginePaths, LadderOfDiamondsStaysFast) {
  // Twenty diamonds give 3 * 20 + 1 = 61 nodes but 2^20, about a million, different walks from :t0
  // to :t20.
  const int diamonds = 20;
  std::string turtle = "@prefix : <http://example.org/> .\n";
  for (int i = 0; i < diamonds; ++i) {
    // For i = 0 this writes t0 to l0, t0 to r0, l0 to t1 and r0 to t1; the bottom of one diamond
    // is the top of the next.
    turtle += stringWithFormat(":t%d :p :l%d . :t%d :p :r%d . :l%d :p :t%d . :r%d :p :t%d .\n", i, i, i, i, i,
                               i + 1, i, i + 1);
  }
  auto model = modelWithTurtle(turtle);
  auto started = std::chrono::steady_clock::now();
  EXPECT_EQ(select(*model, stringWithFormat(":t0 :p+ :t%d", diamonds)), std::vector<std::string>{"{}"});
  // Each diamond adds its left, right and bottom node, so 60 nodes are reached. The zero-length
  // path in the next query adds the end node itself, making 61.
  EXPECT_EQ(select(*model, ":t0 :p+ ?y").size(), size_t(3 * diamonds));
  EXPECT_EQ(select(*model, stringWithFormat("?x :p* :t%d", diamonds)).size(), size_t(3 * diamonds + 1));
  // Every pair below: a top reaches the 3 nodes of each level under it, a side node the
  // levels from the next top on.
  size_t pairs = 0;
  // At level 0 the top reaches 60 nodes and each side node 58, as it misses both side nodes of its
  // own level: 60 + 2 * 58 = 176. At the last level the sum is 3 + 2 * 1 = 5, and over all levels
  // 1810.
  for (int level = 0; level < diamonds; ++level) pairs += size_t(3 * (diamonds - level) + 2 * (3 * (diamonds - level) - 2));
  EXPECT_EQ(select(*model, "?x :p+ ?y").size(), pairs);
  double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
  EXPECT_LT(seconds, 10.0) << "repetition has gone back to walking every path";
}

// Two default graphs are one merged graph: a statement held by both is one step.
TEST(QVXSimpleQueryEnginePaths, SeveralDefaultGraphsAreMerged) {
  auto store = QVXMemoryQuadStore::init();
  const char* turtle[] = {"@prefix : <http://example.org/> . :a :p :b . :b :q :c . :a :r :b .",
                          "@prefix : <http://example.org/> . :a :p :b . :b :q :c . :b :q :d ."};
  BRVGraphList graphs;
  for (int i = 0; i < 2; ++i) {
    auto graph = BRVIRI::initWithValue(stringWithFormat("http://example.org/g%d", i + 1));
    graphs.push_back(graph);
    auto parser = QVXTurtleParser::initWithData(turtle[i], BRVIRI::initWithValue(kBase));
    // Each document goes into its own graph, so the statements :a :p :b and :b :q :c are both held
    // twice by the store.
    parser->enumerateTriplesWithBlock(
        [&](const BRVTriplePtr& triple) { store->addQuad(BRVQuad::quadFromTriple(*triple, graph), nullptr); }, nullptr);
  }
  auto model = QVXQuadModel::initWithQuadStore(store);
  auto rows = [&](const std::string& pattern) {
    QVXOperation operation(std::string(kPrefix) + "SELECT * WHERE { " + pattern + " }", kBase);
    operation.setDataset(BRVDataset::initDatasetWithDefaultGraphs(graphs));
    return sorted(rowsOf(operation.executeWithModel(*model, nullptr)));
  };
  const std::string a = iri("a"), b = iri("b"), c = iri("c"), d = iri("d");
  // Without merging, a and c would be joined 2 * 2 = 4 times and a and d twice.
  EXPECT_EQ(rows("?s :p/:q ?o"), sorted({"{o: " + c + ", s: " + a + "}", "{o: " + d + ", s: " + a + "}"}));
  // Merging removes repeated statements, not repeated solutions: :p and :r are two different
  // statements between a and b, so the alternative keeps both rows.
  EXPECT_EQ(rows("?s :p|:r ?o"), sorted({"{o: " + b + ", s: " + a + "}", "{o: " + b + ", s: " + a + "}"}));
  EXPECT_EQ(rows(":a !:q ?y"), std::vector<std::string>{"{y: " + b + "}"});
  EXPECT_EQ(rows(":a :p+ ?y"), std::vector<std::string>{"{y: " + b + "}"});
  EXPECT_EQ(rows("?x :q? :d"), sorted({"{x: " + b + "}", "{x: " + d + "}"}));
}

TEST(QVXSimpleQueryEnginePaths, MalformedPlansAreLoggedFailures) {
  auto model = modelWithTurtle("@prefix : <http://example.org/> . :a :p :b .");
  auto engine = std::make_shared<QVXSimpleQueryEngine>();
  // Three path plans without the parts they need: one with no children at all, one with an empty
  // list as value and no children, and one whose only child is a single node.
  const QVXTreePtr plans[] = {
      QVXQueryPlan::initWithType(kPlanZeroOrMorePath, {}),
      QVXQueryPlan::initWithTypeTreeValue(kPlanOneOrMorePath, QVXTree::initWithType(kTreeList, {}), {}),
      QVXQueryPlan::initWithType(kPlanNPSPath, {QVXTree::initWithTypeValue(kTreeNode, BRVIRI::initWithValue(kBase), {})}),
  };
  for (const QVXTreePtr& plan : plans) {
    // A new capture for each plan keeps a line logged for an earlier plan from satisfying the
    // check.
    LogCapture log;
    EXPECT_EQ(engine->evaluateQueryPlan(plan, *model), nullptr) << plan->description();
    bool logged = false;
    for (const std::string& line : log.lines()) logged = logged || line.starts_with("Malformed path plan");
    EXPECT_TRUE(logged) << plan->description();
  }
}

