/*
 * Exercises a model that keeps one triple store per named graph and presents them together as a
 * store of quads. List-backed stores and label-giving planners take the place of real ones, so
 * each expected quad, error or plan can be worked out by hand. Calls go through the model, which
 * hands them to the store behind the named graph, or walks the stores one after another when no
 * graph is given. Results are compared as text, while plans are compared by labels telling who
 * planned which graph.
 */
#include "Quarvex/Models/QVXTripleModel.h"

#include <gtest/gtest.h>

#include "Brevane/BRVDataset.h"
#include "Platform/Error.h"
#include "Quarvex/DataSources/BRVMutableTripleStore.h"
#include "Quarvex/Trees/QVXQueryPlan.h"
#include "Quarvex/support/Terms.h"

using namespace terms;

namespace {

// A triple store over a list; it can fail its enumerations and answer plans for its graph.
class ListTripleStore : public BRVTripleStore {
 public:
  explicit ListTripleStore(std::vector<BRVTriplePtr> triples, std::string name = "list store")
      : triples_(std::move(triples)), name_(std::move(name)) {}

  // Read at the start of each enumeration, so a test may set it after the store has been built. A
  // failing store hands over no triples at all.
  bool fails = false;

  // Collects what the enumeration passes to its block, so both share one matching rule. On failure
  // the list is empty and only the error tells this apart from no match.
  std::vector<BRVTriplePtr> getTriplesMatchingSubject(const BRVTermPtr& s, const BRVTermPtr& p,
                                                      const BRVTermPtr& o, Error* error) const override {
    std::vector<BRVTriplePtr> out;
    enumerateTriplesMatchingSubject(s, p, o, [&](const BRVTriplePtr& t) { out.push_back(t); }, error);
    return out;
  }
  bool enumerateTriplesMatchingSubject(const BRVTermPtr& s, const BRVTermPtr& p, const BRVTermPtr& o,
                                       const BRVTripleBlock& block, Error* error) const override {
    if (fails) {
      // The store's name goes into the message, so a test with several failing stores can tell
      // whose error came through.
      Error::set(error, "test.store", 9, name_ + " failed");
      return false;
    }
    // A null term matches anything in its position. With the pattern (null, null, x:b), the triple
    // x:a x:p x:a is dropped because position 2 holds x:a.
    const BRVTermPtr* pattern[] = {&s, &p, &o};
    // The walk runs over a copy because a block that adds or removes triples in this store would
    // otherwise invalidate the loop's iterators.
    auto copy = triples_;
    for (const auto& t : copy) {
      bool fits = true;
      for (size_t i = 0; i < 3; ++i)
        fits = fits && (!*pattern[i] || (*pattern[i])->isEqualTerm(*t->position(i)));
      if (fits) block(t);
    }
    return true;
  }
  std::string description() const override { return name_; }

 protected:
  std::vector<BRVTriplePtr> triples_;
  std::string name_;
};

class MutableListTripleStore final : public ListTripleStore, public BRVMutableTripleStore {
 public:
  using ListTripleStore::ListTripleStore;
  // Adding a triple that is already there succeeds without storing it twice; equality counts, not
  // the pointer.
  bool addTriple(const BRVTriplePtr& triple, Error*) override {
    for (const auto& t : triples_)
      if (t->isEqual(*triple)) return true;
    triples_.push_back(triple);
    return true;
  }
  // Removing a triple that is not there also succeeds. The result therefore does not tell whether
  // anything changed.
  bool removeTriple(const BRVTriplePtr& triple, Error*) override {
    std::erase_if(triples_, [&](const BRVTriplePtr& t) { return t->isEqual(*triple); });
    return true;
  }
  std::string description() const override { return name_; }
};

// The label is the payload: the planners below write who planned and for which graph, and the
// tests read it back. The plan type matters only in not being a union.
QVXTreePtr planLeaf(const std::string& label) {
  return QVXQueryPlan::initLeafWithTypeValue(kPlanEmpty, QVXTreeValue(std::string(label)));
}

// A store that plans its graph itself.
class PlanningTripleStore final : public ListTripleStore, public QVXQueryPlanner {
 public:
  using ListTripleStore::ListTripleStore;
  // The graph to plan arrives as the dataset's first default graph, so the dataset must name at
  // least one. The tests pass the model an empty dataset, so the graph names in the labels come
  // from the model.
  QVXTreePtr queryPlanForAlgebra(const QVXTreePtr&, const BRVDataset& dataset, BRVModel&, bool optimize,
                                 const QVXQueryPlannerOptions&) override {
    seenOptimize = optimize;
    return planLeaf("store " + dataset.defaultGraphs().front()->value());
  }
  std::shared_ptr<BRVLogger> logger() const override { return nullptr; }
  void setLogger(std::shared_ptr<BRVLogger>) override {}
  // Starts false, so finding it true shows that the caller's flag reached the store.
  bool seenOptimize = false;
  std::string description() const override { return name_; }
};

// The planner the model is handed: plans every graph unless told to refuse one.
class StubPlanner final : public QVXQueryPlanner {
 public:
  QVXTreePtr queryPlanForAlgebra(const QVXTreePtr&, const BRVDataset& dataset, BRVModel&, bool optimize,
                                 const QVXQueryPlannerOptions&) override {
    // The tests ask the model for an optimized plan, yet the handed planner must be asked for a
    // plain one; only a store's own planner sees the caller's flag.
    EXPECT_FALSE(optimize);
    std::string graph = dataset.defaultGraphs().front()->value();
    if (graph == refuse) return nullptr;
    return planLeaf("planner " + graph);
  }
  std::shared_ptr<BRVLogger> logger() const override { return nullptr; }
  void setLogger(std::shared_ptr<BRVLogger>) override {}
  // The graph to refuse, as a plain value such as x:g1 without angle brackets. A refusal is a null
  // plan.
  std::string refuse;
};

// Returns the matching quads as text, in the order the model delivers them. A result other than
// `expected` is recorded as a test failure, but the quads seen so far are still returned.
std::vector<std::string> quadsOf(const BRVModel& model, BRVTermPtr s, BRVTermPtr p, BRVTermPtr o,
                                 BRVTermPtr g, bool expected = true) {
  std::vector<BRVQuadPtr> quads;
  EXPECT_EQ(model.enumerateQuadsMatchingSubject(s, p, o, g, [&](const BRVQuadPtr& q) { quads.push_back(q); },
                                                nullptr),
            expected);
  std::vector<std::string> out;
  for (const auto& q : quads) out.push_back(q->description());
  return out;
}

// A pattern without children is enough, as the planners here never look at the algebra they are
// given.
QVXTreePtr bgp() { return QVXTree::initWithType(kAlgebraBGP, QVXTreeList{}); }

}  // namespace

TEST(QVXTripleModel, EnumerationOverGraphs) {
  QVXTripleModel empty;
  EXPECT_TRUE(quadsOf(empty, nullptr, nullptr, nullptr, nullptr).empty());
  EXPECT_EQ(empty.countQuadsMatchingSubject(nullptr, nullptr, nullptr, nullptr, nullptr), 0u);
  StubPlanner planner;
  // The option holds a plain pointer to the planner interface and owns nothing, so the planner has
  // to outlive each call that uses these options.
  QVXQueryPlannerOptions options{{"queryPlanner", static_cast<QVXQueryPlanner*>(&planner)}};
  // Without graphs there is nothing to plan, even though a planner is at hand.
  EXPECT_EQ(empty.queryPlanForAlgebra(bgp(), BRVDataset({}), empty, true, options), nullptr);

  auto model = QVXTripleModel::initWithTripleStore(
      std::make_shared<ListTripleStore>(std::vector<BRVTriplePtr>{triple(iri("x:a"), iri("x:p"), iri("x:a"))}),
      iri("x:g1"));
  model->addStore(std::make_shared<ListTripleStore>(std::vector<BRVTriplePtr>{
                      triple(iri("x:a"), iri("x:p"), iri("x:b")), triple(iri("x:b"), iri("x:p"), iri("x:b"))}),
                  iri("x:g2"));
  EXPECT_EQ(quadsOf(*model, nullptr, nullptr, nullptr, nullptr),
            (std::vector<std::string>{"<x:a> <x:p> <x:a> <x:g1> .", "<x:a> <x:p> <x:b> <x:g2> .",
                                      "<x:b> <x:p> <x:b> <x:g2> ."}));
  // Both triples of x:g2 have x:b as object, and the one in x:g1 is not considered.
  EXPECT_EQ(quadsOf(*model, nullptr, nullptr, iri("x:b"), iri("x:g2")).size(), 2u);
  // An unknown graph is an empty result, not an error: quadsOf still expects the enumeration to
  // return true.
  EXPECT_TRUE(quadsOf(*model, nullptr, nullptr, nullptr, iri("x:g3")).empty());
  // A variable graph names no graph here, but covers every graph in binding enumeration.
  EXPECT_TRUE(quadsOf(*model, nullptr, nullptr, nullptr, var("g")).empty());
  std::vector<std::string> rows;
  // The repeated variable x must take the same term as subject and object. Of the three triples,
  // x:a x:p x:b drops out, leaving one row from each graph; the null predicate matches anything
  // and adds no column.
  model->enumerateBindingsMatchingSubject(var("x"), nullptr, var("x"), var("g"),
                                          [&](const BRVQueryBindings& row) { rows.push_back(row.description()); },
                                          nullptr);
  EXPECT_EQ(rows, (std::vector<std::string>{"{g: <x:g1>, x: <x:a>}", "{g: <x:g2>, x: <x:b>}"}));
  // Counting takes a variable graph as all graphs, 1 + 2 = 3, unlike the quad enumeration above,
  // which finds none.
  EXPECT_EQ(model->countQuadsMatchingSubject(nullptr, nullptr, nullptr, var("g"), nullptr), 3u);
  EXPECT_FALSE(model->lastModifiedDateForQuadsMatchingSubject(nullptr, nullptr, nullptr, nullptr, nullptr));

  std::vector<std::string> graphs;
  model->enumerateGraphsUsingBlock([&](const BRVTermPtr& g) { graphs.push_back(g->description()); }, nullptr);
  EXPECT_EQ(graphs, (std::vector<std::string>{"<x:g1>", "<x:g2>"}));

  // A second store under a name replaces the first.
  model->addStore(std::make_shared<ListTripleStore>(std::vector<BRVTriplePtr>{}), iri("x:g1"));
  // The single triple of x:g1 went with the replaced store, leaving the two of x:g2.
  EXPECT_EQ(quadsOf(*model, nullptr, nullptr, nullptr, nullptr).size(), 2u);
}

TEST(QVXTripleModel, AFailingStoreStopsTheWalk) {
  auto first = std::make_shared<ListTripleStore>(std::vector<BRVTriplePtr>{triple(iri("x:a"), iri("x:p"), iri("x:a"))}, "first");
  auto second = std::make_shared<ListTripleStore>(std::vector<BRVTriplePtr>{}, "second");
  auto third = std::make_shared<ListTripleStore>(std::vector<BRVTriplePtr>{}, "third");
  second->fails = true;
  // The third store fails too, so the error text shows where the walk ended: going on past the
  // second store would reach another failure with another message.
  third->fails = true;
  QVXTripleModel model;
  model.addStore(first, iri("x:g1"));
  model.addStore(second, iri("x:g2"));
  model.addStore(third, iri("x:g3"));
  Error error;
  std::vector<std::string> seen;
  EXPECT_FALSE(model.enumerateQuadsMatchingSubject(nullptr, nullptr, nullptr, nullptr,
                                                   [&](const BRVQuadPtr& q) { seen.push_back(q->description()); },
                                                   &error));
  // The quad from the first store was delivered before the failure and is not taken back, so a
  // caller may hold partial results when the call returns false.
  EXPECT_EQ(seen.size(), 1u);
  EXPECT_EQ(error.description(), "second failed");
}

TEST(QVXTripleModel, Changes) {
  QVXTripleModel model;
  // The pointer is kept so that the store can be inspected after the model has dropped its graph.
  auto mutableStore = std::make_shared<MutableListTripleStore>(std::vector<BRVTriplePtr>{}, "mutable");
  model.addStore(mutableStore, iri("x:m"));
  model.addStore(std::make_shared<ListTripleStore>(std::vector<BRVTriplePtr>{}, "fixed"), iri("x:f"));

  // Each call must fail with its own code: 1 for changing an unknown graph, 2 for a store that
  // cannot be changed, 3 for creating a graph and 4 for dropping an unknown one.
  struct Case {
    std::function<bool(Error*)> call;
    long code;
    std::string message;
  } cases[] = {
      {[&](Error* e) { return model.addQuad(quad(iri("x:a"), iri("x:p"), iri("x:b"), iri("x:none")), e); }, 1,
       "Graph does not exist for adding quad: <x:none>"},
      {[&](Error* e) { return model.removeQuad(quad(iri("x:a"), iri("x:p"), iri("x:b"), iri("x:none")), e); }, 1,
       "Graph does not exist for removing quad: <x:none>"},
      {[&](Error* e) { return model.clearGraph(iri("x:none"), e); }, 1, "Graph does not exist for clearing: <x:none>"},
      {[&](Error* e) { return model.addQuad(quad(iri("x:a"), iri("x:p"), iri("x:b"), iri("x:f")), e); }, 2,
       "Triple store backing graph <x:f> is not mutable: fixed"},
      {[&](Error* e) { return model.removeQuad(quad(iri("x:a"), iri("x:p"), iri("x:b"), iri("x:f")), e); }, 2,
       "Triple store backing graph <x:f> is not mutable: fixed"},
      {[&](Error* e) { return model.clearGraph(iri("x:f"), e); }, 2,
       "Triple store backing graph <x:f> is not mutable: fixed"},
      {[&](Error* e) { return model.createGraph(iri("x:brand-new"), e); }, 3, "QVXTripleModel cannot create empty graphs."},
      {[&](Error* e) { return model.dropGraph(iri("x:none"), e); }, 4, "Graph to drop does not exist: <x:none>."},
  };
  for (const Case& c : cases) {
    // A new error for each case, so nothing left by the previous call can satisfy the checks.
    Error error;
    EXPECT_FALSE(c.call(&error)) << c.message;
    EXPECT_EQ(error.domain(), "us.ombrel.sparql.model.triplemodel");
    EXPECT_EQ(error.code(), c.code);
    EXPECT_EQ(error.description(), c.message);
  }

  EXPECT_TRUE(model.addQuad(quad(iri("x:a"), iri("x:p"), iri("x:b"), iri("x:m")), nullptr));
  EXPECT_TRUE(model.addQuad(quad(iri("x:a"), iri("x:p"), iri("x:c"), iri("x:m")), nullptr));
  EXPECT_TRUE(model.removeQuad(quad(iri("x:a"), iri("x:p"), iri("x:c"), iri("x:m")), nullptr));
  EXPECT_EQ(quadsOf(model, nullptr, nullptr, nullptr, iri("x:m")),
            std::vector<std::string>{"<x:a> <x:p> <x:b> <x:m> ."});
  // Clearing keeps the graph with an empty store; dropping leaves the store untouched.
  EXPECT_TRUE(model.clearGraph(iri("x:m"), nullptr));
  EXPECT_TRUE(quadsOf(model, nullptr, nullptr, nullptr, iri("x:m")).empty());
  // The map of graphs is keyed by the graph's plain value, not by its bracketed form.
  EXPECT_EQ(model.graphs().count("x:m"), 1u);
  // One triple goes back in before the drop, so that an untouched store has something to show.
  model.addQuad(quad(iri("x:a"), iri("x:p"), iri("x:b"), iri("x:m")), nullptr);
  EXPECT_TRUE(model.dropGraph(iri("x:m"), nullptr));
  // Asks the store directly, since the model no longer knows the graph.
  EXPECT_EQ(mutableStore->getTriplesMatchingSubject(nullptr, nullptr, nullptr, nullptr).size(), 1u);
  EXPECT_FALSE(model.dropGraph(iri("x:m"), nullptr));
}

TEST(QVXTripleModel, PlanningHook) {
  StubPlanner planner;
  QVXQueryPlannerOptions options{{"queryPlanner", static_cast<QVXQueryPlanner*>(&planner)}};
  BRVDataset dataset({});
  auto planning = std::make_shared<PlanningTripleStore>(std::vector<BRVTriplePtr>{});

  // Lists a union's argument labels in order, or the plan's own label if it is no union. A null
  // plan gives an empty list; other plans must carry string values.
  auto labels = [](const QVXTreePtr& plan) {
    std::vector<std::string> out;
    if (!plan) return out;
    if (plan->type() == kPlanUnion) {
      for (const auto& argument : plan->arguments()) out.push_back(*argument->value().string());
    } else {
      out.push_back(*plan->value().string());
    }
    return out;
  };

  // One store plans, the other graph goes to the handed planner: a union in graph order.
  QVXTripleModel model;
  model.addStore(std::make_shared<ListTripleStore>(std::vector<BRVTriplePtr>{}), iri("x:g1"));
  model.addStore(planning, iri("x:g2"));
  auto plan = model.queryPlanForAlgebra(bgp(), dataset, model, true, options);
  ASSERT_TRUE(plan);
  EXPECT_EQ(plan->type(), kPlanUnion);
  EXPECT_EQ(labels(plan), (std::vector<std::string>{"planner x:g1", "store x:g2"}));
  EXPECT_TRUE(planning->seenOptimize);
  // A lone triple or quad pattern is planned per graph just like a basic graph pattern, giving one
  // label for each of the two graphs.
  for (const auto& type : {kTreeTriple, kTreeQuad}) {
    auto pattern = QVXTree::initLeafWithTypeValue(type, QVXTreeValue(std::string("pattern")));
    EXPECT_EQ(labels(model.queryPlanForAlgebra(pattern, dataset, model, true, options)).size(), 2u);
  }

  // Anything that reaches over the whole dataset is planned above the union.
  for (const auto& type : {kAlgebraProject, kAlgebraDistinct, kAlgebraGroup, kAlgebraOrderBy,
                           kAlgebraSlice, kAlgebraJoin, kAlgebraGraph}) {
    // The child could be planned by itself, so a null plan comes from the outer type. A limit of
    // one, for instance, applied in each of two graphs could let two rows through.
    auto algebra = QVXTree::initWithType(type, QVXTreeList{bgp()});
    EXPECT_EQ(model.queryPlanForAlgebra(algebra, dataset, model, true, options), nullptr) << type.text();
  }

  // The handed planner refusing a graph that no store planned: none.
  planner.refuse = "x:g1";
  // The plan that the store of x:g2 can make is not returned alone, as it would lack the rows of
  // x:g1.
  EXPECT_EQ(model.queryPlanForAlgebra(bgp(), dataset, model, true, options), nullptr);
  planner.refuse.clear();
  // Without a planner in the options, x:g1 has nobody to plan it, which ends the same way as a
  // refusal.
  EXPECT_EQ(model.queryPlanForAlgebra(bgp(), dataset, model, true, {}), nullptr);

  // No store plans: none, though the planner planned every graph.
  QVXTripleModel plain;
  plain.addStore(std::make_shared<ListTripleStore>(std::vector<BRVTriplePtr>{}), iri("x:g1"));
  plain.addStore(std::make_shared<ListTripleStore>(std::vector<BRVTriplePtr>{}), iri("x:g2"));
  EXPECT_EQ(plain.queryPlanForAlgebra(bgp(), dataset, plain, true, options), nullptr);

  // A single graph whose store plans: its plan alone.
  QVXTripleModel single;
  // The same store now serves another model under another name; its label follows the graph in the
  // dataset, not the store.
  single.addStore(planning, iri("x:only"));
  EXPECT_EQ(labels(single.queryPlanForAlgebra(bgp(), dataset, single, true, options)),
            std::vector<std::string>{"store x:only"});
}
