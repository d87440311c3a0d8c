/*
 * Checks two free functions that analyse a tree: one finds the variables that may be projected
 * above a grouping, the other the places where a plan reads data. Both return an optional, which
 * is empty when the input is null or is a term and not a tree; a tree with nothing to find gives
 * an empty set instead.
 */
#include "Quarvex/Trees/QVXTreeObjectAnalyses.h"

#include <gtest/gtest.h>

#include "Quarvex/Trees/QVXQueryPlan.h"
#include "Quarvex/Trees/support/TreeFixtures.h"

namespace {

using namespace fixtures;
using Texts = std::vector<std::string>;

// A grouping node as the solution modifiers build it: [conditions, aggregates] over a pattern.
QVXTreePtr group(QVXTreeList conditions, QVXTreeList aggregates = {}) {
  // Has ?x, ?c and ?d besides the grouping variable ?a, so a variable leaking up from below the
  // grouping node would show in the results.
  auto pattern = bgp({triple(var("a"), iri("p"), var("x")), triple(var("c"), iri("q"), var("d"))});
  return QVXTree::initWithTypeTreeValue(kAlgebraGroup, list({list(std::move(conditions)), list(std::move(aggregates))}),
                                        {pattern});
}

QVXTreePtr groupByAB() {
  // An aggregate under a planner name. Neither .agg1 nor ?d may turn up among the projectable
  // variables.
  auto count = QVXTree::initWithTypeValue(kTreeNode, var(".agg1"), {expr(kExprCount, {node(var("d"))})});
  // The extension has no pattern, as it just names a condition: (?x + 1 AS ?b) makes ?b
  // projectable but not ?x.
  return group({node(var("a")), extend(nullptr, expr(kExprPlus, {node(var("x")), node(integer(1))}), var("b"))},
               {count});
}

Texts projectable(const QVXTreePtr& tree, bool extended) {
  // The flag governs extensions above the grouping node. The ?b bound in a grouping condition is
  // found with either value.
  auto set = qvx_projectableAggregateVariableswithExtendedVariables(tree.get(), extended);
  EXPECT_TRUE(set.has_value());
  return set ? printed(*set) : Texts{"(none)"};
}

// A condition counts if it is a variable or binds one, so grouping by the bare STR(?c) gives
// nothing. With extensions, ?total comes before ?a and ?b because it is met higher up; filter and
// projection pass on what lies below them and add nothing.
TEST(QVXProjectableAggregateVariables, GroupingNodesAndWhatStandsAboveThem) {
  auto overGroup = extend(groupByAB(), expr(kExprSum, {node(var("x"))}), var("total"));
  struct Case {
    const char* name;
    QVXTreePtr tree;
    Texts withExtensions;
    Texts withoutExtensions;
  } cases[] = {
      {"GROUP BY ?a (?x + 1 AS ?b)", groupByAB(), {"?a", "?b"}, {"?a", "?b"}},
      {"aggregates without GROUP BY", group({}), {}, {}},
      {"a bare expression as condition", group({expr(kExprStr, {node(var("c"))})}), {}, {}},
      {"an extension over the grouping node", overGroup, {"?total", "?a", "?b"}, {"?a", "?b"}},
      {"filter, order and projection above",
       project(filter(overGroup, expr(kExprGt, {node(var("total")), node(integer(3))})), {node(var("total"))}),
       {"?total", "?a", "?b"},
       {"?a", "?b"}},
      {"a term node holding an IRI", node(iri("i")), {"<i>"}, {"<i>"}},
      {"a triple pattern", triple(var("s"), var("p"), var("o")), {}, {}},
      {"the pattern below a non-grouping node", bgp({triple(var("s"), var("p"), var("o"))}), {}, {}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(projectable(c.tree, true), c.withExtensions) << c.name;
    EXPECT_EQ(projectable(c.tree, false), c.withoutExtensions) << c.name;
    // The form without a flag has to give the same result as passing true.
    auto defaulted = qvx_projectableAggregateVariables(c.tree.get());
    ASSERT_TRUE(defaulted) << c.name;
    EXPECT_EQ(printed(*defaulted), c.withExtensions) << c.name;
  }
}

TEST(QVXProjectableAggregateVariables, NoTreeNoAnswer) {
  // The temporary term lives until the end of the full expression, so the raw pointer is valid
  // during the call.
  EXPECT_FALSE(qvx_projectableAggregateVariables(iri("a").get()));
  EXPECT_FALSE(qvx_projectableAggregateVariables(nullptr));
  EXPECT_FALSE(qvx_accessPatterns(iri("a")));
  EXPECT_FALSE(qvx_accessPatterns(nullptr));
}

TEST(QVXAccessPatterns, GraphPlansAndQuads) {
  auto q1 = quad(var("s"), iri("p"), var("o"), iri("g1"));
  auto q2 = quad(var("s"), iri("q"), var("o"), iri("g2"));
  auto graphPlan = QVXQueryPlan::initWithTypeTreeValue(kPlanGraph, node(var("g")), {q2});
  // Holds two quads but yields two patterns, not three: q1 and the graph plan, which stands for
  // the q2 inside it.
  auto join = QVXQueryPlan::initWithType(kPlanNLjoin, {q1, graphPlan});
  auto patterns = qvx_accessPatterns(join);
  ASSERT_TRUE(patterns);
  ASSERT_EQ(patterns->size(), 2u);
  EXPECT_EQ(*patterns->begin(), q1);
  EXPECT_EQ(*std::next(patterns->begin()), graphPlan);

  auto alone = qvx_accessPatterns(graphPlan);
  ASSERT_TRUE(alone);
  ASSERT_EQ(alone->size(), 1u);  // the quad below is not visited
  EXPECT_EQ(*alone->begin(), graphPlan);

  // A plan that reads nothing still is a tree, so the answer is there and empty.
  auto none = qvx_accessPatterns(QVXQueryPlan::initWithType(kPlanEmpty, {}));
  ASSERT_TRUE(none);
  EXPECT_TRUE(none->empty());
}

}  // namespace
