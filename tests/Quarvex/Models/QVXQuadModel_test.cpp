/*
 * Checks the model that answers pattern queries on top of a quad store: variable bindings, counts,
 * dates, changes and graph operations. Two stores take turns behind it, both filled with the same
 * three sample quads. The in-memory store accepts changes, while the fixed list is read-only and
 * can be told to offer a count and a date of its own. That shows when the model asks the store and
 * when it works out the answer itself.
 */
#include "Quarvex/Models/QVXQuadModel.h"

#include <gtest/gtest.h>

#include "Platform/Error.h"
#include "Quarvex/DataSources/QVXMemoryQuadStore.h"
#include "Quarvex/support/Terms.h"

using namespace terms;

namespace {

// A read-only store over a fixed list that can offer a count and a date of its own.
class FixedQuadStore final : public BRVQuadStore {
 public:
  // The offers flag switches the count and the date together, so one class can play both a store
  // with these extras and one without.
  FixedQuadStore(std::vector<BRVQuadPtr> quads, bool offers) : quads_(std::move(quads)), offers_(offers) {}

  std::vector<BRVTermPtr> getGraphsWithError(Error*) const override {
    std::vector<BRVTermPtr> graphs;
    enumerateGraphsUsingBlock([&](const BRVTermPtr& g) { graphs.push_back(g); }, nullptr);
    return graphs;
  }
  bool enumerateGraphsUsingBlock(const BRVGraphBlock& block, Error*) const override {
    std::vector<BRVTermPtr> seen;
    for (const auto& q : quads_) {
      bool known = false;
      // Graphs are compared as terms and not as pointers, because each sample quad carries its own
      // graph object. They are reported in the order in which they first appear.
      for (const auto& g : seen) known = known || g->isEqualTerm(*q->graph());
      if (!known) {
        seen.push_back(q->graph());
        block(q->graph());
      }
    }
    return true;
  }
  std::vector<BRVQuadPtr> getQuadsMatchingSubject(const BRVTermPtr& s, const BRVTermPtr& p,
                                                  const BRVTermPtr& o, const BRVTermPtr& g,
                                                  Error* error) const override {
    std::vector<BRVQuadPtr> out;
    enumerateQuadsMatchingSubject(s, p, o, g, [&](const BRVQuadPtr& q) { out.push_back(q); }, error);
    return out;
  }
  bool enumerateQuadsMatchingSubject(const BRVTermPtr& s, const BRVTermPtr& p, const BRVTermPtr& o,
                                     const BRVTermPtr& g, const BRVQuadBlock& block,
                                     Error*) const override {
    // Only a null position is a wildcard here. A variable would be compared like any other term
    // and match none of the sample quads, so tests on this store pass null for open positions.
    const BRVTermPtr* pattern[] = {&s, &p, &o, &g};
    for (const auto& q : quads_) {
      bool fits = true;
      for (size_t i = 0; i < 4; ++i)
        fits = fits && (!*pattern[i] || (*pattern[i])->isEqualTerm(*q->position(i)));
      if (fits) block(q);
    }
    return true;
  }
  bool respondsToCountQuads() const override { return offers_; }
  uint64_t countQuadsMatchingSubject(const BRVTermPtr&, const BRVTermPtr&, const BRVTermPtr&,
                                     const BRVTermPtr&, Error*) const override {
    // Differs on purpose from the three quads in the list, so a result of 42 can only have come
    // from this method.
    return 42;
  }
  bool respondsToLastModifiedDate() const override { return offers_; }
  std::optional<BRVDate> lastModifiedDateForQuadsMatchingSubject(const BRVTermPtr&, const BRVTermPtr&,
                                                                 const BRVTermPtr&, const BRVTermPtr&,
                                                                 Error*) const override {
    return BRVDate(std::chrono::seconds(1000));
  }
  std::string description() const override { return "fixed store"; }

 private:
  std::vector<BRVQuadPtr> quads_;
  bool offers_;
};

// The first and third quads have the same term as subject and object, which the repeated-variable
// checks rely on. The first two share the graph x:g1.
std::vector<BRVQuadPtr> sampleQuads() {
  return {quad(iri("x:a"), iri("x:p"), iri("x:a"), iri("x:g1")),
          quad(iri("x:a"), iri("x:p"), iri("x:b"), iri("x:g1")),
          quad(iri("x:b"), iri("x:q"), iri("x:b"), iri("x:g2"))};
}

std::shared_ptr<QVXQuadModel> memoryModel() {
  auto store = QVXMemoryQuadStore::init();
  for (const auto& q : sampleQuads()) store->addQuad(q, nullptr);
  return QVXQuadModel::initWithQuadStore(store);
}

// Collects the binding rows as sorted texts, so tests do not depend on the store's order. Equal
// rows are kept, which lets a test count them.
std::vector<std::string> rows(const BRVModel& model, BRVTermPtr s, BRVTermPtr p, BRVTermPtr o,
                              BRVTermPtr g) {
  std::vector<std::string> out;
  EXPECT_TRUE(model.enumerateBindingsMatchingSubject(
      s, p, o, g, [&](const BRVQueryBindings& row) { out.push_back(row.description()); }, nullptr));
  std::stable_sort(out.begin(), out.end());
  return out;
}

}  // namespace

TEST(QVXQuadModel, BindingRows) {
  auto model = memoryModel();
  // A repeated variable binds once and only where both positions agree.
  EXPECT_EQ(rows(*model, var("x"), nullptr, var("x"), var("g")),
            (std::vector<std::string>{"{g: <x:g1>, x: <x:a>}", "{g: <x:g2>, x: <x:b>}"}));
  // No variables: one empty row per matching quad, and the count agrees.
  EXPECT_EQ(rows(*model, iri("x:a"), nullptr, nullptr, nullptr), (std::vector<std::string>{"{}", "{}"}));
  EXPECT_EQ(model->countQuadsMatchingSubject(iri("x:a"), nullptr, nullptr, nullptr, nullptr), 2u);
  // With x in both places the second quad, from x:a to x:b, does not count. The count must apply
  // the same agreement rule as the rows above.
  EXPECT_EQ(model->countQuadsMatchingSubject(var("x"), nullptr, var("x"), nullptr, nullptr), 2u);
  EXPECT_FALSE(model->lastModifiedDateForQuadsMatchingSubject(nullptr, nullptr, nullptr, nullptr, nullptr));
}

TEST(QVXQuadModel, CountAndDateComeFromAStoreThatOffersThem) {
  QVXQuadModel offering(std::make_shared<FixedQuadStore>(sampleQuads(), true));
  EXPECT_EQ(offering.countQuadsMatchingSubject(nullptr, nullptr, nullptr, nullptr, nullptr), 42u);
  EXPECT_EQ(offering.lastModifiedDateForQuadsMatchingSubject(nullptr, nullptr, nullptr, nullptr, nullptr),
            BRVDate(std::chrono::seconds(1000)));
  QVXQuadModel plain(std::make_shared<FixedQuadStore>(sampleQuads(), false));
  // Without an offered count the model has to arrive at the true number, 3, and without an offered
  // date it returns none.
  EXPECT_EQ(plain.countQuadsMatchingSubject(nullptr, nullptr, nullptr, nullptr, nullptr), 3u);
  EXPECT_FALSE(plain.lastModifiedDateForQuadsMatchingSubject(nullptr, nullptr, nullptr, nullptr, nullptr));
}

TEST(QVXQuadModel, ChangesNeedAMutableStore) {
  QVXQuadModel model(std::make_shared<FixedQuadStore>(sampleQuads(), false));
  auto q = quad(iri("x:a"), iri("x:p"), iri("x:c"), iri("x:g1"));
  // Wraps the four changing calls in one signature, so that each must fail with the same domain,
  // code and message, and also cope with a null error pointer.
  std::function<bool(Error*)> calls[] = {
      [&](Error* e) { return model.addQuad(q, e); },
      [&](Error* e) { return model.removeQuad(q, e); },
      [&](Error* e) { return model.dropGraph(iri("x:g1"), e); },
      [&](Error* e) { return model.clearGraph(iri("x:g1"), e); },
  };
  for (const auto& call : calls) {
    Error error;
    EXPECT_FALSE(call(&error));
    EXPECT_EQ(error.domain(), "us.ombrel.sparql.model.quadmodel");
    EXPECT_EQ(error.code(), 2);
    EXPECT_EQ(error.description(), "Quad store backing model is not mutable: fixed store");
    EXPECT_FALSE(call(nullptr));
  }
  EXPECT_EQ(model.countQuadsMatchingSubject(nullptr, nullptr, nullptr, nullptr, nullptr), 3u);
}

TEST(QVXQuadModel, Graphs) {
  auto model = memoryModel();
  Error error;
  EXPECT_FALSE(model->createGraph(iri("x:g1"), &error));
  EXPECT_EQ(error.code(), 5);
  EXPECT_EQ(error.description(), "Quad store backing model already contains graph: <x:g1>");
  // Creating an unused graph succeeds but stores nothing. The listing below still shows only the
  // two graphs that have quads.
  EXPECT_TRUE(model->createGraph(iri("x:new"), nullptr));
  std::vector<BRVTermPtr> graphs;
  model->enumerateGraphsUsingBlock([&](const BRVTermPtr& g) { graphs.push_back(g); }, nullptr);
  EXPECT_EQ(sortedDescriptions(graphs), (std::vector<std::string>{"<x:g1>", "<x:g2>"}));

  EXPECT_TRUE(model->addQuad(quad(iri("x:c"), iri("x:p"), iri("x:c"), iri("x:g2")), nullptr));
  // Takes both quads of x:g1 with it. What remains is the original quad of x:g2 and the one just
  // added, hence two equal rows below.
  EXPECT_TRUE(model->dropGraph(iri("x:g1"), nullptr));
  // Clearing a graph that has no quads is a success and not an error.
  EXPECT_TRUE(model->clearGraph(iri("x:nothing"), nullptr));
  EXPECT_EQ(rows(*model, nullptr, nullptr, nullptr, var("g")), (std::vector<std::string>{
                                                                  "{g: <x:g2>}", "{g: <x:g2>}"}));
  EXPECT_TRUE(model->clearGraph(iri("x:g2"), nullptr));
  EXPECT_EQ(model->countQuadsMatchingSubject(nullptr, nullptr, nullptr, nullptr, nullptr), 0u);
}
