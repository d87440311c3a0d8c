/*
 * Checks the plans made for SPARQL property paths over a model with no data, so the tests look at
 * the shape of a plan, not at query results. planOf turns one graph pattern into a plan,
 * nodesOfType picks out the path nodes, and termText and graphTexts make their parts comparable as
 * text. Each planOf call has its own operation, so generated names start again from call to call.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Brevane/BRVIRI.h"
#include "Quarvex/QueryEngines/support/EngineFixture.h"

using namespace engine_fixture;

namespace {

const char* const kPrefix = "PREFIX : <http://example.org/>\n";

// The graphs become the default graphs in the order given, and without a second argument there is
// one, kBase. Callers assert that the plan is not null before they look inside.
QVXTreePtr planOf(const std::string& pattern, std::vector<std::string> graphs = {kBase}) {
  auto model = modelWithTurtle("");
  QVXOperation operation(std::string(kPrefix) + "SELECT * WHERE { " + pattern + " }", kBase);
  BRVGraphList list;
  for (const std::string& graph : graphs) list.push_back(BRVIRI::initWithValue(graph));
  operation.setDataset(BRVDataset::initDatasetWithDefaultGraphs(list));
  return operation.planWithModel(*model, nullptr);
}

// The nodes of a type, in pre-order.
std::vector<const QVXTree*> nodesOfType(const QVXTree& plan, const QVXTreeTypeName& type) {
  // The pointers lead into the plan, which must outlive them. The walk follows arguments and does
  // not enter tree values.
  std::vector<const QVXTree*> found;
  std::vector<const QVXTree*> stack{&plan};
  while (!stack.empty()) {
    const QVXTree* node = stack.back();
    stack.pop_back();
    if (node->type() == type) found.push_back(node);
    // Pushed last to first, so that argument 0 is popped next; this is what makes the order
    // pre-order.
    for (size_t i = node->arguments().size(); i-- > 0;) stack.push_back(node->arguments()[i].get());
  }
  return found;
}

std::string termText(const QVXTree* node) {
  const BRVTermPtr* term = node ? node->value().term() : nullptr;
  return term && *term ? (*term)->description() : "(none)";
}

std::vector<std::string> graphTexts(const QVXTree* list) {
  std::vector<std::string> out;
  if (list && list->type() == kTreeList)
    for (const QVXTreePtr& graph : list->arguments()) out.push_back(termText(graph.get()));
  return out;
}

}  // namespace

TEST(QVXSimpleQueryPlannerPaths, NamesFollowTheRecursion) {
  QVXTreePtr plan = planOf("?s :p/:q* ?o");
  ASSERT_TRUE(plan);
  const std::string text = plan->description();
  // The joint first, then the repetition's two ends; none of them a name a query can write.
  EXPECT_NE(text.find("?.qp__0"), std::string::npos) << text;
  EXPECT_NE(text.find("?.zm1"), std::string::npos) << text;
  EXPECT_NE(text.find("?.zm2"), std::string::npos) << text;
  EXPECT_EQ(text.find("?qp__"), std::string::npos) << text;

  auto repeated = nodesOfType(*plan, kPlanZeroOrMorePath);
  ASSERT_EQ(repeated.size(), size_t(1));
  // The ends sit in the node's tree value, not in its arguments. The path starts at .qp__0, the
  // joint where :p stops and :q* begins.
  const QVXTree* ends = repeated[0]->treeValue().get();
  EXPECT_EQ(termText(ends->argument(0)), "?.qp__0");
  EXPECT_EQ(termText(ends->argument(1)), "?o");
  EXPECT_EQ(termText(ends->argument(2)), "?.zm1");
  EXPECT_EQ(termText(ends->argument(3)), "?.zm2");

  // A second path continues the numbering.
  QVXTreePtr two = planOf("?s :p* ?o . ?o :q+ ?z");
  ASSERT_TRUE(two);
  // The star takes .zm1 and .zm2, so the plus starts at .zm3. Reused names would tie the two paths
  // together.
  EXPECT_NE(two->description().find("?.zm3"), std::string::npos);
}

TEST(QVXSimpleQueryPlannerPaths, InverseSwapsTheEnds) {
  QVXTreePtr inverse = planOf("?s ^:p+ ?o");
  QVXTreePtr swapped = planOf("?o :p+ ?s");
  ASSERT_TRUE(inverse && swapped && inverse->argument(0) && swapped->argument(0));
  // The whole text is compared, generated names included, which works because both plans number
  // from the start.
  EXPECT_EQ(inverse->argument(0)->description(), swapped->argument(0)->description());
}

TEST(QVXSimpleQueryPlannerPaths, NegatedSets) {
  QVXTreePtr both = planOf("?s !(:p|^:q) ?o");
  ASSERT_TRUE(both);
  auto sets = nodesOfType(*both, kPlanNPSPath);
  // The forward part excludes :p and runs from ?s; the inverse part excludes :q and runs from ?o.
  // Pre-order puts the forward one first.
  ASSERT_EQ(sets.size(), size_t(2));
  EXPECT_EQ(nodesOfType(*both, kPlanUnion).size(), size_t(1));
  EXPECT_EQ(termText(sets[0]->argument(0)), "?s");
  EXPECT_EQ(sets[0]->argument(1)->description().find("<http://example.org/q>"), std::string::npos);
  EXPECT_EQ(termText(sets[1]->argument(0)), "?o");
  EXPECT_NE(sets[1]->argument(1)->description().find("<http://example.org/q>"), std::string::npos);

  QVXTreePtr forward = planOf("?s !(:p|:q) ?o");
  ASSERT_TRUE(forward);
  EXPECT_EQ(forward->argument(0)->type(), kPlanNPSPath);
  const QVXTermSet* excluded = forward->argument(0)->argument(1)->value().termSet();
  ASSERT_TRUE(excluded);
  EXPECT_EQ(excluded->size(), size_t(2));
}

TEST(QVXSimpleQueryPlannerPaths, EveryDefaultGraphIsSearched) {
  const std::vector<std::string> graphs = {"http://example.org/g2", "http://example.org/g1"};
  // g2 stays before g1: the order of the dataset is kept, not sorted.
  const std::vector<std::string> texts = {"<http://example.org/g2>", "<http://example.org/g1>"};
  QVXTreePtr negated = planOf("?s !:p ?o", graphs);
  ASSERT_TRUE(negated);
  auto sets = nodesOfType(*negated, kPlanNPSPath);
  ASSERT_EQ(sets.size(), size_t(1));
  EXPECT_EQ(graphTexts(sets[0]->argument(3)), texts);

  QVXTreePtr repeated = planOf("?s :p? ?o", graphs);
  ASSERT_TRUE(repeated);
  auto nodes = nodesOfType(*repeated, kPlanZeroOrOnePath);
  ASSERT_EQ(nodes.size(), size_t(1));
  EXPECT_EQ(graphTexts(nodes[0]->treeValue()->argument(4)), texts);
}
