/*
 * Checks the query planner on small algebra trees, some parsed from SPARQL and some built by hand,
 * by looking at the type and shape of the plan that comes back. Planning holds what a plan call
 * needs: an in-memory model, a dataset and the planner under test. Query text goes through algebra
 * and then plan, hand-made trees enter at plan, and some tests call single steps such as
 * joinPlanForPlans or planQuad directly. find then digs a node out of the finished plan. The last
 * test swaps in a model that plans for itself, to see when the planner asks it.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "Brevane/BRVDataset.h"
#include "Brevane/BRVLiteral.h"
#include "Brevane/BRVModelBase.h"
#include "Platform/Log.h"
#include "Quarvex/DataSources/QVXMemoryQuadStore.h"
#include "Quarvex/Models/QVXQuadModel.h"
#include "Quarvex/QueryPlanners/QVXSimpleQueryPlanner.h"
#include "Quarvex/SPARQLParser/QVXSPARQLParser.h"
#include "Quarvex/Trees/QVXQueryPlan.h"
#include "Quarvex/support/Terms.h"

using namespace terms;

namespace {

// Serves as the base for parsing, as the one default graph of Planning and as the graph of the
// quads that leaf makes.
const std::string kBase = "http://example.org/";

// The planner lives as long as the struct, so its variable counter runs on across the plan calls
// of one test, while each test starts with a new one. Tests may replace the dataset between calls.
struct Planning {
  std::shared_ptr<QVXQuadModel> model = QVXQuadModel::initWithQuadStore(QVXMemoryQuadStore::init());
  std::shared_ptr<BRVDataset> dataset = BRVDataset::initDatasetWithDefaultGraphs({iri(kBase)});
  QVXSimpleQueryPlanner planner;

  QVXTreePtr algebra(const std::string& text) {
    QVXSPARQLParser parser;
    Error error;
    QVXTreePtr tree = parser.parseSPARQLOperation("PREFIX : <http://example.org/> " + text, kBase, nullptr, &error);
    // A parse failure is reported here with its message, but the null tree is still returned and
    // goes on to the planner.
    EXPECT_TRUE(tree) << error.description();
    return tree;
  }
  QVXTreePtr plan(const QVXTreePtr& algebra, bool optimize = true) {
    return planner.queryPlanForAlgebra(algebra, *dataset, *model, optimize, {});
  }
  QVXTreePtr plan(const std::string& text) { return plan(algebra(text)); }
};

// Makes a leaf that is already a plan node, for the tests that join plans directly; triple below
// makes algebra that still has to be planned.
QVXTreePtr leaf(BRVTermPtr s, BRVTermPtr p, BRVTermPtr o) {
  return QVXQueryPlan::initLeafWithTypeValue(kTreeQuad, quad(std::move(s), std::move(p), std::move(o), iri(kBase)));
}
QVXTreePtr triple(BRVTermPtr s, BRVTermPtr p, BRVTermPtr o) {
  return QVXTree::initLeafWithTypeValue(kTreeTriple, terms::triple(std::move(s), std::move(p), std::move(o)));
}
// Searches tree values as well as arguments, since expressions hang on the tree value. With
// several matches the one returned is not the first in reading order: the tree value is tried
// first, then the arguments from last to first. The tree must not be null, and the result points
// into it.
const QVXTree* find(const QVXTreePtr& tree, const QVXTreeTypeName& type) {
  const QVXTree* found = nullptr;
  std::vector<const QVXTree*> stack{tree.get()};
  while (!stack.empty() && !found) {
    const QVXTree* n = stack.back();
    stack.pop_back();
    if (n->type() == type) found = n;
    for (const auto& a : n->arguments()) stack.push_back(a.get());
    if (n->treeValue()) stack.push_back(n->treeValue().get());
  }
  return found;
}

TEST(QVXSimpleQueryPlanner, BlankNodesBecomeNumberedVariables) {
  Planning p;
  QVXTreePtr first = p.plan("SELECT * WHERE { _:a :p _:b }");
  ASSERT_TRUE(first);
  const QVXTree* quadLeaf = find(first, kTreeQuad);
  ASSERT_TRUE(quadLeaf);
  QVXTermSet names = quadLeaf->inScopeVariables();
  std::vector<std::string> vars;
  for (const auto& v : names) vars.push_back(v->value());
  // Sorted so that the check does not depend on the order in which the term set yields its
  // variables.
  std::stable_sort(vars.begin(), vars.end());
  EXPECT_EQ(vars, (std::vector<std::string>{".b1", ".b2"}));
  p.planner.queryPlanForAlgebra(p.algebra("SELECT * WHERE { _:c :p ?o }"), *p.dataset, *p.model, true, {});
  // The first query used .b1 and .b2, so the one blank node of the second takes number 3. A
  // counter that started again for each plan would give 1.
  EXPECT_EQ(p.planner.varID(), 3u);
}

TEST(QVXSimpleQueryPlanner, ConstructTemplateKeepsBlankNodes) {
  Planning p;
  QVXTreePtr plan = p.plan("CONSTRUCT { _:x ?p ?o } WHERE { ?s ?p ?o }");
  ASSERT_TRUE(plan);
  EXPECT_EQ(plan->type(), kPlanConstruct);
  const QVXValueList* statements = plan->value().list();
  ASSERT_TRUE(statements);
  ASSERT_EQ(statements->size(), 1u);
  // In a WHERE clause the blank node would have become a variable; in the template it must stay
  // blank, because there it stands for a node to create, not one to match.
  EXPECT_TRUE((*(*statements)[0].statement())->subject()->isBlank());
}

TEST(QVXSimpleQueryPlanner, JoinsByArity) {
  Planning p;
  QVXTreePtr emptyGroup = p.plan("SELECT * {}");
  ASSERT_TRUE(emptyGroup);
  // An empty group has one solution that binds nothing, which is the join identity. An empty plan
  // has no solutions and would wipe out whatever it is joined with, so the two must not be mixed
  // up.
  EXPECT_TRUE(find(emptyGroup, kPlanJoinIdentity)) << emptyGroup->description();
  EXPECT_FALSE(find(emptyGroup, kPlanEmpty)) << emptyGroup->description();
  EXPECT_EQ(p.plan(QVXTree::initWithType(kTreeList, {}))->type(), kPlanEmpty);
  EXPECT_EQ(p.plan(QVXTree::initWithType(kAlgebraJoin, {}))->type(), kPlanJoinIdentity);
  // Four groups nest to the right: join(a1, join(a2, join(a3, a4))) (no shared variables,
  // so no hash join changes sides).
  QVXTreeList groups;
  // Each group has variables of its own, such as ?a and ?a1. With the single default graph of the
  // fixture each triple plans to one leaf, not to a union.
  for (const char* name : {"a", "b", "c", "d"}) groups.push_back(triple(var(name), iri("x:p"), var(std::string(name) + "1")));
  QVXTreePtr plan = p.plan(QVXTree::initWithType(kAlgebraJoin, groups));
  ASSERT_TRUE(plan);
  const QVXTree* node = plan.get();
  // Gives a placeholder text when the node is null or holds no statement, so that a wrong shape
  // fails the comparison instead of crashing.
  auto subject = [](const QVXTree* n) {
    const BRVStatementPtr* statement = n ? n->value().statement() : nullptr;
    return statement ? (*statement)->subject()->value() : std::string("(not a leaf)");
  };
  // Goes down the right side: the left child must be the leaf for a, then b, then c, and what
  // remains at the end is d.
  for (const char* name : {"a", "b", "c"}) {
    ASSERT_EQ(node->type(), kPlanNLjoin);
    ASSERT_EQ(node->arguments().size(), 2u);
    EXPECT_EQ(subject(node->argument(0)), name);
    node = node->argument(1);
  }
  EXPECT_EQ(subject(node), "d");
}

TEST(QVXSimpleQueryPlanner, TriplesOverTheDefaultGraphs) {
  Planning p;
  p.dataset = BRVDataset::initDatasetWithDefaultGraphs({iri("x:g1"), iri("x:g2"), iri("x:g3")});
  QVXTreePtr distinct = p.plan(triple(var("s"), iri("x:p"), var("o")));
  ASSERT_TRUE(distinct);
  // The default graph is the merge of the three: the union under DISTINCT.
  ASSERT_EQ(distinct->type(), kPlanDistinct);
  const QVXTree* plan = distinct->argument(0);
  ASSERT_EQ(plan->type(), kPlanUnion);
  // Unions nest to the left, unlike the joins above: union(union(g1, g2), g3). So g3 is argument 1
  // at the top and g1 lies two levels down.
  EXPECT_EQ(plan->argument(0)->type(), kPlanUnion);
  EXPECT_EQ((*plan->argument(1)->value().statement())->graph()->value(), "x:g3");
  EXPECT_EQ((*plan->argument(0)->argument(0)->value().statement())->graph()->value(), "x:g1");
  p.dataset = BRVDataset::initDatasetWithDefaultGraphs({});
  EXPECT_EQ(p.plan(triple(var("s"), iri("x:p"), var("o")))->type(), kPlanEmpty);
  // The dataset still has no default graphs here, so this covers an empty pattern over an empty
  // dataset.
  EXPECT_EQ(p.planner.planBGP({}, *p.dataset, *p.model, true, {})->type(), kPlanEmpty);
}

TEST(QVXSimpleQueryPlanner, OrderingKeepsEachItemConnected) {
  Planning p;
  QVXTreePtr ab = triple(var("a"), iri("x:p"), var("b"));
  QVXTreePtr cd = triple(var("c"), iri("x:q"), var("d"));
  QVXTreePtr bc = triple(var("b"), iri("x:r"), var("c"));
  QVXTreePtr ef = triple(var("e"), iri("x:s"), var("f"));
  QVXTreePtr filter = QVXTree::initWithType(kAlgebraFilter, {});
  // The chain is ab, bc, cd, linked by ?b and ?c. As given, ab is followed by cd, which shares
  // nothing with it and would force a cross product, so bc has to be placed before the second of
  // them.
  QVXTreeList order = p.planner.reorderBGPTriples({ab, cd, filter, bc, ef});
  ASSERT_EQ(order.size(), 5u);
  // The filter was third in the input and must move to the front; the same tree comes back, not a
  // copy.
  EXPECT_EQ(order[0], filter);
  auto shares = [](const QVXTreePtr& x, const QVXTreePtr& y) {
    for (const auto& v : x->inScopeVariables())
      if (y->inScopeVariables().count(v)) return true;
    return false;
  };
  // The lone item comes first or after all three of the connected part.
  size_t lone = std::find(order.begin(), order.end(), ef) - order.begin();
  EXPECT_TRUE(lone == 1 || lone == 4);
  // After the first of the connected part, each shares a variable with one placed before.
  std::vector<QVXTreePtr> placed;
  // Starts at 1 because the filter holds place 0. The lone item is skipped, and the first
  // connected one has nothing before it to be linked to.
  for (size_t i = 1; i < order.size(); ++i) {
    if (order[i] == ef) continue;
    if (!placed.empty()) {
      bool linked = false;
      for (const QVXTreePtr& earlier : placed) linked = linked || shares(order[i], earlier);
      EXPECT_TRUE(linked) << i;
    }
    placed.push_back(order[i]);
  }
  // An item with more fixed terms goes first.
  QVXTreePtr fixed = triple(var("a"), iri("x:type"), iri("x:T"));
  // Only the predicate is fixed in ab, while the other has a fixed predicate and object, so it
  // overtakes ab although it was given second.
  EXPECT_EQ(p.planner.reorderBGPTriples({ab, fixed})[0], fixed);
}

TEST(QVXSimpleQueryPlanner, JoinChoice) {
  Planning p;
  QVXTreePtr x1 = leaf(var("x"), iri("x:p"), var("y"));
  QVXTreePtr x2 = leaf(var("x"), iri("x:q"), var("z"));
  QVXTreePtr w = leaf(var("w"), iri("x:q"), var("v"));
  QVXTreePtr hash = p.planner.joinPlanForPlans(x1, x2);
  ASSERT_EQ(hash->type(), kPlanHashJoin);
  ASSERT_TRUE(hash->value().termSet());
  // The value of a hash join is its key: the variables both sides have. Here one side has x and y
  // and the other x and z, which leaves x.
  EXPECT_EQ(hash->value().termSet()->size(), 1u);
  EXPECT_EQ((*hash->value().termSet()->begin())->value(), "x");
  EXPECT_EQ(p.planner.joinPlanForPlans(x1, w)->type(), kPlanNLjoin);
  // A leaf on the left of a hash join changes sides.
  QVXTreePtr swapped = p.planner.joinPlanForPlans(leaf(var("y"), iri("x:r"), var("u")), hash);
  EXPECT_EQ(swapped->type(), kPlanHashJoin);
  // The two sides share ?y. The leaf was passed as the left side, yet the existing hash join now
  // stands first and the leaf second.
  EXPECT_EQ(swapped->arguments()[0], hash);
  EXPECT_EQ(swapped->argument(1)->type(), kTreeQuad);
  // Sides without known variables always give a nested-loop join.
  QVXTreePtr filter = QVXQueryPlan::initWithTypeTreeValue(kPlanFilter, nullptr, {x1});
  // Both sides use ?x underneath, but the planner does not take the variables of a filter as
  // known, so it finds no key to hash on.
  EXPECT_EQ(p.planner.joinPlanForPlans(filter, x2)->type(), kPlanNLjoin);
  QVXTreePtr emptyUnion = QVXQueryPlan::initWithType(kPlanUnion, {QVXQueryPlan::initWithType(kPlanEmpty, {}), QVXQueryPlan::initWithType(kPlanEmpty, {})});
  EXPECT_EQ(p.planner.joinPlanForPlans(emptyUnion, x2)->type(), kPlanNLjoin);
  QVXTreePtr union1 = QVXQueryPlan::initWithType(kPlanUnion, {x1, QVXQueryPlan::initWithType(kPlanEmpty, {})});
  // One branch with known variables is enough for the union to offer ?x as a key; two empty
  // branches, as above, offer none.
  EXPECT_EQ(p.planner.joinPlanForPlans(union1, x2)->type(), kPlanHashJoin);
}

TEST(QVXSimpleQueryPlanner, QuadsOverARestrictedDataset) {
  Planning p;
  p.dataset = BRVDataset::initDatasetWithDefaultGraphs({iri("x:d")}, {iri("x:n1"), iri("x:n2")});
  // With named graphs listed, a fixed graph outside the dataset can match nothing, so no quad is
  // planned for it.
  EXPECT_EQ(p.planner.planQuad(quad(var("s"), var("p"), var("o"), iri("x:other")), *p.dataset, *p.model, true, {})->type(),
            kPlanEmpty);
  EXPECT_EQ(p.planner.planQuad(quad(var("s"), var("p"), var("o"), iri("x:n2")), *p.dataset, *p.model, true, {})->type(),
            kTreeQuad);
  QVXTreePtr filtered = p.planner.planQuad(quad(var("s"), var("p"), var("o"), var("g")), *p.dataset, *p.model, true, {});
  ASSERT_EQ(filtered->type(), kPlanFilter);
  ASSERT_EQ(filtered->treeValue()->type(), kExprIn);
  // The graph variable may take one default and two named graphs, so the IN list has 1 + 2 = 3
  // entries.
  EXPECT_EQ(filtered->treeValue()->argument(1)->arguments().size(), 3u);
  p.dataset = BRVDataset::initDatasetWithDefaultGraphs({iri("x:d")});
  // Without named graphs in the dataset the same graph IRI is let through: the restriction applies
  // once named graphs are listed.
  EXPECT_EQ(p.planner.planQuad(quad(var("s"), var("p"), var("o"), iri("x:other")), *p.dataset, *p.model, true, {})->type(),
            kTreeQuad);
}

TEST(QVXSimpleQueryPlanner, FailuresAreLoggedAndNull) {
  Planning p;
  LogCapture log;
  // The argument is spelled as a tree pointer because a bare nullptr would fit the string overload
  // as well.
  EXPECT_EQ(p.plan(QVXTreePtr()), nullptr);
  EXPECT_TRUE(log.contains("trying to plan nil algebra"));
  EXPECT_EQ(p.plan(QVXTree::initWithType(kAlgebraOrderBy, {QVXTree::initWithType(kTreeList, {}), QVXTree::initWithType(kTreeList, {})})), nullptr);
  log.clear();
  EXPECT_EQ(p.plan(QVXTree::initWithType(kAlgebraExtend, {})), nullptr);
  std::vector<std::string> lines = log.lines();
  ASSERT_GE(lines.size(), 2u);
  EXPECT_EQ(lines[0], "EXTEND must be 1-ary");
  // Searching backwards from position 0 can match only there, so this tests for a prefix; the rest
  // of the line is left open.
  EXPECT_EQ(lines[1].rfind("Extend: ", 0), 0u);
  EXPECT_EQ(p.plan("DESCRIBE <x:a>"), nullptr);
  EXPECT_TRUE(log.contains("returning nil query plan"));
  QVXTreePtr values = QVXTree::initWithType(kTreeResultSet, {});
  // A result set needs no planning, and the very same tree comes back.
  EXPECT_EQ(p.plan(values), values);
  // A failing child fails its parent, however deep.
  EXPECT_EQ(p.plan(QVXTree::initWithType(kAlgebraDistinct, {QVXTree::initWithType(kAlgebraDescribe, {})})), nullptr);
}

TEST(QVXSimpleQueryPlanner, ExistsPatternsArePlannedInEveryExpression) {
  Planning p;
  for (const char* text : {"SELECT * WHERE { ?a :p ?b OPTIONAL { ?b :q ?c FILTER NOT EXISTS { ?s ?p ?o } } }",
                           "SELECT * WHERE { ?a :p ?b FILTER NOT EXISTS { ?s ?p ?o } }"}) {
    QVXTreePtr plan = p.plan(text);
    ASSERT_TRUE(plan) << text;
    const QVXTree* exists = find(plan, kExprNotExists);
    ASSERT_TRUE(exists) << text;
    ASSERT_EQ(exists->arguments().size(), 1u);
    // The child of the NOT EXISTS must itself be a plan. A quad leaf here shows that planning went
    // into the expression and not just into the patterns around it.
    EXPECT_EQ(exists->argument(0)->type(), kTreeQuad) << text;
  }
}

// A model that plans for itself answers first, for sub-trees too, and only when optimizing.
class PlanningModel final : public QVXQueryPlanner {
 public:
  int asked = 0;
  QVXTreePtr queryPlanForAlgebra(const QVXTreePtr& algebra, const BRVDataset&, BRVModel&, bool,
                                 const QVXQueryPlannerOptions& options) override {
    ++asked;
    // The test passes no options of its own, so the planner must add this entry before it asks the
    // model.
    EXPECT_TRUE(options.count(std::string(kQVXQueryPlannerOptionKey)));
    if (algebra->type() == kAlgebraBGP) return QVXQueryPlan::initWithType(kPlanEmpty, {});
    // Null means no answer, and the planner goes on by itself, asking again for the sub-trees.
    return nullptr;
  }
  std::shared_ptr<BRVLogger> logger() const override { return nullptr; }
  void setLogger(std::shared_ptr<BRVLogger>) override {}
};

class PlanningQuadModel final : public BRVModelBase, public QVXQueryPlanner {
 public:
  // Takes the calls forwarded from this class, so tests read and reset the count through inner.
  PlanningModel inner;
  QVXTreePtr queryPlanForAlgebra(const QVXTreePtr& a, const BRVDataset& d, BRVModel& m, bool o,
                                 const QVXQueryPlannerOptions& options) override {
    return inner.queryPlanForAlgebra(a, d, m, o, options);
  }
  std::shared_ptr<BRVLogger> logger() const override { return nullptr; }
  void setLogger(std::shared_ptr<BRVLogger>) override {}
};

TEST(QVXSimpleQueryPlanner, PlanningModelsAnswerFirst) {
  Planning p;
  PlanningQuadModel model;
  QVXTreePtr algebra = p.algebra("SELECT * WHERE { ?s ?p ?o }");
  QVXTreePtr plan = p.planner.queryPlanForAlgebra(algebra, *p.dataset, model, true, {});
  ASSERT_TRUE(plan);
  EXPECT_TRUE(find(plan, kPlanEmpty));
  // The root is asked first and gets null, so a count above 1 shows that the sub-trees were
  // offered too.
  EXPECT_GT(model.inner.asked, 1);
  model.inner.asked = 0;
  plan = p.planner.queryPlanForAlgebra(algebra, *p.dataset, model, false, {});
  EXPECT_EQ(model.inner.asked, 0);
  // With optimizing off the planner builds the pattern itself, so the empty plan that the model
  // would have given is absent.
  EXPECT_FALSE(find(plan, kPlanEmpty));
}

}  // namespace
