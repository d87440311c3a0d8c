/*
 * Pins what the analyses gather from a tree: blank nodes, nodes in scope, variables outside
 * aggregates, and the class of result a plan gives. The sets are turned into text by printed() and
 * compared as lists, so the order matters and a node found twice must appear once. Algebra nodes
 * and plan nodes stand side by side in the tables because some kinds, GRAPH among them, follow a
 * different rule in each. The tests build small trees with the fixture helpers and share no state.
 */
#include <gtest/gtest.h>

#include "Quarvex/Trees/QVXQueryPlan.h"
#include "Quarvex/Trees/QVXTree.h"
#include "Quarvex/Trees/support/TreeFixtures.h"

namespace {

using namespace fixtures;
using Texts = std::vector<std::string>;

// A whole pattern around one triple, so it can serve directly as the argument of a filter, a GRAPH
// or an extension.
QVXTreePtr spo() { return bgp({triple(var("s"), var("p"), var("o"))}); }

// One row of a VALUES block, kept as the value of a node without arguments. A null tree in an
// entry leaves that variable without a value in this row; the variable itself is still named.
QVXTreePtr valuesRow(std::vector<std::pair<BRVTermPtr, QVXTreePtr>> entries) {
  return QVXTree::initWithTypeValue(kTreeResult, QVXValuesRow(std::move(entries)), {});
}

// Blank nodes come out in the order in which the walk first meets them, and a quad's graph comes
// after its object. The walk follows terms, statements and arguments but not tree values: a filter
// keeps its expression there, so _:e in the last case is not found.
TEST(QVXTreeAnalyses, ReferencedBlanks) {
  struct Case {
    const char* name;
    QVXTreePtr tree;
    Texts blanks;
  } cases[] = {
      {"two triples sharing a blank node",
       bgp({triple(var("s"), var("p"), blank("b1")), triple(blank("b1"), var("q"), var("o"))}), {"_:b1"}},
      {"a term node", node(blank("x")), {"_:x"}},
      {"a term node holding no blank node", node(var("x")), {}},
      {"every position of a quad", quad(blank("s"), iri("p"), blank("o"), blank("g")), {"_:s", "_:o", "_:g"}},
      {"union over the arguments, in order",
       tree(kAlgebraJoin, {bgp({triple(blank("a"), iri("p"), var("o"))}), node(blank("c")), node(blank("a"))}),
       {"_:a", "_:c"}},
      {"blank nodes in tree values are not collected",
       filter(spo(), expr(kExprEq, {node(var("o")), node(blank("e"))})), {}},
  };
  for (const auto& c : cases) EXPECT_EQ(printed(c.tree->referencedBlanks()), c.blanks) << c.name;
}

// What a node brings into scope depends on its kind. A projection hides its pattern and counts its
// list, where (STR(?x) AS ?z2) brings ?z2 but not ?x, since an expression uses variables without
// binding them. MINUS hides its second side, whereas a union shows both. GRAPH ?g adds ?g as
// algebra and nothing as a plan. In the VALUES case ?x comes from the first row and ?y from the
// second, so the rows have to be united; reading the first alone would miss ?y.
TEST(QVXTreeAnalyses, InScopeVariables) {
  // Has more variables than the projections keep, so one that slipped through from the pattern
  // would show in the result.
  auto xyz = bgp({triple(var("x"), var("y"), var("z"))});
  struct Case {
    const char* name;
    QVXTreePtr tree;
    Texts variables;
  } cases[] = {
      {"a basic graph pattern",
       bgp({triple(var("s"), var("p"), blank("b1")), triple(blank("b1"), var("q"), var("o"))}),
       {"?s", "?p", "?q", "?o"}},
      {"a projection counts its list only", project(xyz, {node(var("x"))}), {"?x"}},
      {"a projected expression brings its variable and its own arguments",
       project(xyz, {extend(node(var("w")), expr(kExprStr, {node(var("x"))}), var("z2"))}), {"?z2", "?w"}},
      {"a projected expression without arguments", project(xyz, {extend(nullptr, node(var("x")), var("z"))}), {"?z"}},
      {"plan projection", QVXTree::initWithTypeTreeValue(kPlanProject, list({node(var("y"))}), {xyz}), {"?y"}},
      {"GRAPH as algebra adds its variable", graph(var("g"), spo()), {"?s", "?p", "?o", "?g"}},
      {"GRAPH as plan adds nothing of its own",
       QVXTree::initWithTypeTreeValue(kPlanGraph, node(var("g")), {spo()}), {"?s", "?p", "?o"}},
      {"a filter's expression brings nothing",
       filter(bgp({triple(var("a"), iri("p"), iri("o"))}), expr(kExprEq, {node(var("b")), node(lit("x"))})),
       {"?a"}},
      {"BIND brings its variable",
       extend(bgp({triple(var("a"), iri("p"), iri("o"))}), expr(kExprPlus, {node(var("a")), node(integer(1))}),
              var("b")),
       {"?a", "?b"}},
      {"plan extension", QVXTree::initWithTypeTreeValue(kPlanExtend, list({node(iri("g")), node(var("gv"))}), {spo()}),
       {"?s", "?p", "?o", "?gv"}},
      {"an extension without a pattern", extend(nullptr, node(var("a")), var("b")), {"?b"}},
      {"a VALUES block binds its variables",
       tree(kTreeResultSet, {valuesRow({{var("x"), node(integer(1))}}),
                             valuesRow({{var("y"), node(integer(2))}, {var("x"), nullptr}})}),
       {"?x", "?y"}},
      {"MINUS brings its first argument's variables only",
       tree(kAlgebraMinus, {bgp({triple(var("a"), iri("p"), var("b"))}), bgp({triple(var("a"), iri("q"), var("c"))})}),
       {"?a", "?b"}},
      {"MINUS as plan",
       QVXTree::initWithTypeValue(kPlanMinus, "minus",
                                  {bgp({triple(var("a"), iri("p"), var("b"))}), bgp({triple(var("c"), iri("q"), var("d"))})}),
       {"?a", "?b"}},
      {"a union brings both sides",
       tree(kAlgebraUnion, {bgp({triple(var("a"), iri("p"), iri("o"))}), bgp({triple(var("b"), iri("p"), iri("o"))})}),
       {"?a", "?b"}},
      {"a constant term node", node(iri("a")), {}},
  };
  for (const auto& c : cases) EXPECT_EQ(printed(c.tree->inScopeVariables()), c.variables) << c.name;
}

TEST(QVXTreeAnalyses, InScopeNodesOfOtherClasses) {
  auto t = graph(iri("g"), bgp({triple(var("s"), iri("p"), lit("o")), triple(blank("b"), iri("q"), var("s"))}));
  // The GRAPH name comes last because the pattern's nodes are gathered before the node's own.
  EXPECT_EQ(printed(t->inScopeNodesOfClass({BRVTermTypeIRI})), (Texts{"<p>", "<q>", "<g>"}));
  // With several classes the order is still that of the tree, not of the classes asked for: the
  // literal is in the first triple, the blank node in the second.
  EXPECT_EQ(printed(t->inScopeNodesOfClass({BRVTermTypeLiteral, BRVTermTypeBlank})), (Texts{"\"o\"", "_:b"}));
  // No class asked for means no nodes, not a search without a limit.
  EXPECT_EQ(printed(t->inScopeNodesOfClass({})), Texts{});
  // The six are ?s, <p>, "o", _:b, <q> and <g>; ?s stands in both triples and counts once.
  EXPECT_EQ(t->inScopeNodesOfClass({BRVTermTypeIRI, BRVTermTypeBlank, BRVTermTypeLiteral, BRVTermTypeVariable}).size(), 6u);
}

// Finds variables used outside an aggregate, so the walk stops at COUNT, SUM and their like. An
// extension counts the variables of its expression but not the one it binds: STR(?a) AS ?s gives
// ?a. That spo() adds nothing there follows from the rule that the statement of a triple node is
// not visited. A plan extension has no rule of its own: its tree value is passed over and its
// argument visited, which leaves ?p. The last case shows that aggregates are known by the type
// constants, not by the name of the type.
TEST(QVXTreeAnalyses, NonAggregatedVariables) {
  auto sum = [](BRVTermPtr v) { return expr(kExprSum, {node(v)}); };
  struct Case {
    const char* name;
    QVXTreePtr tree;
    Texts variables;
  } cases[] = {
      {"COUNT", expr(kExprCount, {node(var("x"))}), {}},
      {"a variable outside an aggregate", expr(kExprPlus, {node(var("x")), sum(var("y"))}), {"?x"}},
      {"an extension binding an aggregate", extend(spo(), sum(var("y")), var("s")), {}},
      {"an extension binding a plain expression counts only the expression",
       extend(spo(), expr(kExprStr, {node(var("a"))}), var("s")), {"?a"}},
      {"a plan extension takes the general rule",
       QVXTree::initWithTypeTreeValue(kPlanExtend, list({node(var("e")), node(var("b"))}), {node(var("p"))}), {"?p"}},
      {"a triple node's statement is not visited", triple(var("s"), var("p"), var("o")), {}},
      {"every aggregate",
       expr(kExprAnd, {expr(kExprMin, {node(var("a"))}), expr(kExprMax, {node(var("a"))}),
                       expr(kExprAvg, {node(var("a"))}), expr(kExprSample, {node(var("a"))}),
                       expr(kExprGroupConcat, {node(var("a"))}), node(var("z"))}),
       {"?z"}},
      {"an aggregate type made elsewhere is no aggregate",
       QVXTree::initWithType(QVXTreeTypeName::named("ExprCount"), {node(var("x"))}), {"?x"}},
  };
  for (const auto& c : cases) EXPECT_EQ(printed(c.tree->nonAggregatedVariables()), c.variables) << c.name;
}

// The type of the root decides, except for a sequence, which takes the class of its first part:
// INSERT DATA before a projection gives Number, a projection before LOAD gives Bindings. Nested
// sequences are followed down, so two around a CONSTRUCT give Triple, and an empty one gives
// Number. ASK counts as Bindings here, as does a quad that stands alone.
TEST(QVXTreeAnalyses, PlanResultClass) {
  using R = QVXPlanResultClass;
  // The arguments may be left out because, apart from sequences, the class does not depend on
  // them; most rows are therefore bare nodes.
  auto plan = [](const QVXTreeTypeName& type, QVXTreeList arguments = {}) {
    return QVXQueryPlan::initWithType(type, std::move(arguments));
  };
  struct Case {
    const char* name;
    QVXTreePtr plan;
    R result;
  } cases[] = {
      {"sequence starting with INSERT DATA", plan(kPlanSequence, {plan(kPlanInsertData), plan(kPlanProject)}), R::Number},
      {"sequence starting with a projection", plan(kPlanSequence, {plan(kPlanProject), plan(kPlanLoad)}), R::Bindings},
      {"nested sequences", plan(kPlanSequence, {plan(kPlanSequence, {plan(kPlanConstruct)})}), R::Triple},
      {"empty sequence", plan(kPlanSequence), R::Number},
      {"CREATE", plan(kPlanCreate), R::Number},
      {"DROP ALL", plan(kPlanDropAll), R::Number},
      {"DROP", plan(kPlanDrop), R::Number},
      {"LOAD", plan(kPlanLoad), R::Number},
      {"modify", plan(kPlanModify), R::Number},
      {"DELETE DATA", plan(kPlanDeleteData), R::Number},
      {"projection", plan(kPlanProject), R::Bindings},
      {"ASK", plan(kPlanAsk), R::Bindings},
      {"DESCRIBE", plan(kPlanDescribe), R::Triple},
      {"CONSTRUCT", plan(kPlanConstruct), R::Triple},
      {"a quad leaf", quad(var("s"), var("p"), var("o"), iri("g")), R::Bindings},
  };
  for (const auto& c : cases) EXPECT_EQ(c.plan->planResultClass(), c.result) << c.name;
}

}  // namespace
