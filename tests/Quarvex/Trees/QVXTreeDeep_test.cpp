// Long left-leaning chains, as long joins and unions give: nothing may recurse along them.
#include <gtest/gtest.h>

#include "Platform/Log.h"
#include "Platform/Numbers.h"
#include "Quarvex/Trees/QVXAlgebraRenderer.h"
#include "Quarvex/Trees/QVXTreeObjectAnalyses.h"
#include "Quarvex/Trees/support/TreeFixtures.h"

namespace {

using namespace fixtures;

// union(union(union(b0, b1), b2), ...) with `branches` branches.
QVXTreePtr unionChain(size_t branches) {
  QVXTreePtr chain = bgp({triple(var("s"), iri("p0"), var("o"))});
  for (size_t i = 1; i < branches; ++i)
    chain = tree(kAlgebraUnion, {chain, bgp({triple(var("s"), iri("p" + formatUnsigned(i)), var("o"))})});
  return chain;
}

// join(join(join(t0, t1), t2), ...) of `count` triple patterns, the first holding a blank node.
QVXTreePtr joinChain(size_t count) {
  QVXTreePtr chain = triple(blank("b"), iri("p"), var("v0"));
  for (size_t i = 1; i < count; ++i)
    chain = tree(kAlgebraJoin, {chain, triple(var("v" + formatUnsigned(i - 1)), iri("p"), var("v" + formatUnsigned(i)))});
  return chain;
}

TEST(QVXTreeDeep, TenThousandUnionBranches) {
  auto a = unionChain(10000);
  auto b = unionChain(10000);
  EXPECT_TRUE(a->isEqual(*b));
  EXPECT_EQ(a->hash(), b->hash());
  EXPECT_EQ(a->compare(*b), 0);
  auto c = tree(kAlgebraUnion, {a->argument(0)->arguments()[0], a->arguments()[1]});  // one branch fewer
  EXPECT_NE(a->compare(*c), 0);

  EXPECT_EQ(printed(a->inScopeVariables()), (std::vector<std::string>{"?s", "?o"}));
  EXPECT_EQ(a->inScopeNodesOfClass({BRVTermTypeIRI}).size(), 10000u);
  EXPECT_TRUE(a->referencedBlanks().empty());
  EXPECT_TRUE(a->nonAggregatedVariables().empty());  // triples are not visited
  EXPECT_EQ(a->planResultClass(), QVXPlanResultClass::Bindings);
  EXPECT_TRUE(qvx_projectableAggregateVariables(a.get())->empty());
  EXPECT_TRUE(qvx_accessPatterns(a)->empty());

  std::string concise = a->conciseDescription();
  EXPECT_EQ(concise.rfind("AlgebraUnion(AlgebraUnion(", 0), 0u);
  size_t nodes = a->applyPrefixBlock<size_t>(
      [](const QVXTree&, const QVXTree*, uint64_t, bool&) { return size_t{0}; },
      [&](const QVXTree& n, const QVXTree*, uint64_t, bool&) { return n.arguments().size(); });
  EXPECT_EQ(nodes, 2u);
  uint64_t deepest = 0;
  a->applyPrefixBlock<int>([&](const QVXTree&, const QVXTree*, uint64_t level, bool&) {
    deepest = std::max(deepest, level);
    return 0;
  }, nullptr);
  EXPECT_EQ(deepest, 10000u);  // the first branch's triple, below its pattern

  BRVReplacementMap map;
  map.set(var("o"), var("x"));
  auto copy = a->copyTreeReplacingValues(map);
  EXPECT_EQ(printed(copy->inScopeVariables()), (std::vector<std::string>{"?s", "?x"}));
  EXPECT_EQ(printed(a->inScopeVariables()), (std::vector<std::string>{"?s", "?o"}));
  EXPECT_TRUE(std::dynamic_pointer_cast<const QVXTree>(a->copyWithCanonicalization())->isEqual(*a));
}

TEST(QVXTreeDeep, HundredThousandTriplePatterns) {
  auto a = joinChain(100000);
  auto b = joinChain(100000);
  EXPECT_TRUE(a->isEqual(*b));
  EXPECT_EQ(a->compare(*b), 0);
  EXPECT_EQ(a->inScopeVariables().size(), 100000u);
  EXPECT_EQ(printed(a->referencedBlanks()), std::vector<std::string>{"_:b"});
  EXPECT_EQ(a->conciseDescription().rfind("AlgebraJoin(AlgebraJoin(", 0), 0u);

  // Replacing the blank node rebuilds every node on the way up.
  BRVReplacementMap map;
  map.set(blank("b"), var(".b1"));
  auto copy = a->copyTreeReplacingValues(map);
  EXPECT_FALSE(copy->isEqual(*a));
  EXPECT_TRUE(copy->referencedBlanks().empty());
  EXPECT_TRUE(copy->copyTreeReplacingValues(map)->isEqual(*copy));

  // A flat pattern of as many triples renders too.
  QVXTreeList triples;
  for (size_t i = 0; i < 100000; ++i) triples.push_back(triple(var("s"), iri("p"), var("o" + formatUnsigned(i))));
  auto flat = bgp(std::move(triples));
  auto text = QVXTree::sparqlForAlgebra(*flat);
  ASSERT_TRUE(text);
  EXPECT_EQ(std::count(text->begin(), text->end(), '\n'), 100001);
}

TEST(QVXTreeDeep, LongFormOfADeepChain) {
  // The long form indents every level, so its size grows with the square of the depth.
  auto chain = unionChain(2000);
  const std::string& text = chain->description();
  EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 2000 * 2 - 1 + 2000);
  EXPECT_EQ(&chain->description(), &text);  // made once
}

TEST(QVXTreeDeep, DeepExpressionsInTreeValues) {
  QVXTreePtr condition = node(var("x0"));
  for (size_t i = 1; i < 50000; ++i) condition = expr(kExprOr, {condition, node(var("x" + formatUnsigned(i)))});
  auto f1 = filter(bgp({}), condition);
  auto f2 = filter(bgp({}), condition->copy());
  EXPECT_TRUE(f1->isEqual(*f2));
  EXPECT_EQ(f1->nonAggregatedVariables().size(), 0u);  // the tree value is not visited
  BRVReplacementMap map;
  map.set(var("x0"), var("y"));
  auto rewritten = f1->copyTreeReplacingValues(map);
  EXPECT_FALSE(rewritten->isEqual(*f1));
  EXPECT_EQ(rewritten->treeValue()->nonAggregatedVariables().size(), 50000u);
  LogCapture log;
  EXPECT_FALSE(QVXTree::sparqlForAlgebra(*tree(kAlgebraJoin, {})));
}

}  // namespace
