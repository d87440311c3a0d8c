// Update operations run through the facade against the memory store.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "Brevane/BRVBlank.h"
#include "Brevane/BRVIRI.h"
#include "Brevane/BRVLiteral.h"
#include "Brevane/BRVModelBase.h"
#include "Platform/Log.h"
#include "Quarvex/DataSources/QVXMemoryQuadStore.h"
#include "Quarvex/Models/QVXQuadModel.h"
#include "Quarvex/QVXOperation.h"
#include "tests/Quarvex/QueryEngines/support/EngineFixture.h"
#include "tests/Quarvex/QueryEngines/support/ForwardingModel.h"

namespace {

using engine_fixture::kBase;
using engine_fixture::rowsOf;

const std::string kPrefix = "PREFIX : <http://example.org/>\n";

// The default graph (the base IRI) holds :s :p "d"; :g1 and :g2 hold :s :p "1" and "2".
std::shared_ptr<QVXQuadModel> threeGraphs() {
  auto store = QVXMemoryQuadStore::init();
  // Subject and predicate are the same for each quad added here, so object and graph alone
  // identify it; contents() relies on that.
  auto add = [&](const char* object, const std::string& graph) {
    store->addQuad(BRVQuad::initWithSubject(BRVIRI::initWithValue("http://example.org/s"),
                                            BRVIRI::initWithValue("http://example.org/p"),
                                            BRVLiteral::initWithValue(object), BRVIRI::initWithValue(graph)),
                   nullptr);
  };
  // update() passes the same kBase as the base of the operation, which is what makes DEFAULT in a
  // request mean this graph.
  add("d", kBase);
  add("1", "http://example.org/g1");
  add("2", "http://example.org/g2");
  return QVXQuadModel::initWithQuadStore(store);
}

// Every quad as "object@graph-suffix", sorted: enough to tell the graphs apart.
std::vector<std::string> contents(BRVModel& model) {
  std::vector<std::string> out;
  model.enumerateQuadsMatchingSubject(
      nullptr, nullptr, nullptr, nullptr,
      [&](const BRVQuadPtr& quad) {
        std::string graph = quad->graph()->value().substr(std::string(kBase).size());
        out.push_back(quad->object()->value() + "@" + (graph.empty() ? "D" : graph));
      },
      nullptr);
  // Sorting frees the expected lists from the store's own order. The order is bytewise, so write
  // expectations with digits before letters and "D" before "g": "1@D", "1@g1", "2@g2", "d@D".
  std::stable_sort(out.begin(), out.end());
  return out;
}

// No Error is passed in, so a failure shows only as the missing result that rowsOf marks; tests
// that care about the reason look in the log.
std::vector<std::string> update(BRVModel& model, const std::string& text) {
  QVXOperation operation(kPrefix + text, kBase);
  return rowsOf(operation.executeWithModel(model, nullptr));
}

// An update that succeeds yields one boolean item, which rowsOf prints as "YES", even when the
// request holds several operations.
const std::vector<std::string> kDone{"YES"};
// This is the marker rowsOf gives for a null enumerator, as opposed to an empty list of rows.
const std::vector<std::string> kFailed{"(no result)"};

// Result and contents are both compared because either alone can miss a change: DROP GRAPH
// :nowhere with and without SILENT leaves the same quads and differs only in the result.
TEST(QVXUpdateEvaluation, GraphManagementOperations) {
  struct Case {
    const char* update;
    std::vector<std::string> result;
    std::vector<std::string> contents;
  };
  // ADD keeps what the target held, so :g2 ends with "1" and "2". COPY empties the target first,
  // so "2" disappears, and MOVE also removes the source. When source and target are the same graph
  // nothing may change; emptying the target first would otherwise destroy the data.
  const Case cases[] = {
      {"ADD :g1 TO :g2", kDone, {"1@g1", "1@g2", "2@g2", "d@D"}},
      {"ADD :g1 TO DEFAULT", kDone, {"1@D", "1@g1", "2@g2", "d@D"}},
      {"COPY :g1 TO :g2", kDone, {"1@g1", "1@g2", "d@D"}},
      {"COPY DEFAULT TO :g3", kDone, {"1@g1", "2@g2", "d@D", "d@g3"}},
      {"COPY :g1 TO DEFAULT", kDone, {"1@D", "1@g1", "2@g2"}},
      {"COPY :g1 TO :g1", kDone, {"1@g1", "2@g2", "d@D"}},
      {"MOVE :g1 TO :g2", kDone, {"1@g2", "d@D"}},
      {"MOVE :g1 TO :g1", kDone, {"1@g1", "2@g2", "d@D"}},
      {"MOVE DEFAULT TO :g3", kDone, {"1@g1", "2@g2", "d@g3"}},
      {"CLEAR GRAPH :g1", kDone, {"2@g2", "d@D"}},
      {"CLEAR DEFAULT", kDone, {"1@g1", "2@g2"}},
      {"CLEAR NAMED", kDone, {"d@D"}},
      {"CLEAR ALL", kDone, {}},
      {"DROP GRAPH :g2", kDone, {"1@g1", "d@D"}},
      {"DROP DEFAULT", kDone, {"1@g1", "2@g2"}},
      {"DROP NAMED", kDone, {"d@D"}},
      {"DROP ALL", kDone, {}},
      // A graph that does not exist fails the operation unless SILENT.
      {"DROP GRAPH :nowhere", kFailed, {"1@g1", "2@g2", "d@D"}},
      {"DROP SILENT GRAPH :nowhere", kDone, {"1@g1", "2@g2", "d@D"}},
      {"CLEAR GRAPH :nowhere", kFailed, {"1@g1", "2@g2", "d@D"}},
      {"CLEAR SILENT GRAPH :nowhere", kDone, {"1@g1", "2@g2", "d@D"}},
      // CREATE of a graph that holds quads fails unless SILENT.
      {"CREATE GRAPH :g1", kFailed, {"1@g1", "2@g2", "d@D"}},
      {"CREATE SILENT GRAPH :g1", kDone, {"1@g1", "2@g2", "d@D"}},
      {"CREATE GRAPH :g9", kDone, {"1@g1", "2@g2", "d@D"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.update);
    LogCapture log;
    // A new model for each case keeps the changes of one request out of the next.
    auto model = threeGraphs();
    EXPECT_EQ(update(*model, c.update), c.result);
    EXPECT_EQ(contents(*model), c.contents);
  }
}

// All requests here must succeed, including the removal of an absent quad, so a case lists only
// the contents it leaves behind.
TEST(QVXUpdateEvaluation, DataAndPatternUpdates) {
  struct Case {
    const char* update;
    std::vector<std::string> contents;
  };
  // GRAPH ?g visits :g1 and :g2 but not the default graph, so the third case empties those two and
  // writes their IRIs as objects into the default graph, while "d" stays. In the case that deletes
  // and reinserts "d", the single row names the same quad in both templates; adding first and
  // removing afterwards would lose it.
  const Case cases[] = {
      {"INSERT DATA { :s :p \"x\" . GRAPH :g2 { :s :p \"y\" } }", {"1@g1", "2@g2", "d@D", "x@D", "y@g2"}},
      {"DELETE DATA { GRAPH :g1 { :s :p \"1\" } :s :p \"absent\" }", {"2@g2", "d@D"}},
      {"DELETE { GRAPH ?g { ?s ?p ?o } } INSERT { ?s ?p ?g } WHERE { GRAPH ?g { ?s ?p ?o } }",
       {"d@D", "http://example.org/g1@D", "http://example.org/g2@D"}},
      {"WITH :g1 DELETE { ?s ?p ?o } INSERT { ?s ?p \"new\" } WHERE { ?s ?p ?o }", {"2@g2", "d@D", "new@g1"}},
      {"DELETE WHERE { GRAPH :g2 { ?s ?p ?o } }", {"1@g1", "d@D"}},
      // Unbound template variables and literal subjects give no quad.
      {"INSERT { ?o ?p ?s . ?s ?p ?nothing . ?s ?p \"kept\" } WHERE { ?s ?p ?o OPTIONAL { ?s :q ?nothing } }",
       {"1@g1", "2@g2", "d@D", "kept@D"}},
      // Every removal comes before the first addition.
      {"DELETE { ?s ?p ?o } INSERT { ?s ?p \"d\" } WHERE { ?s ?p ?o }", {"1@g1", "2@g2", "d@D"}},
      {"INSERT DATA { :s :p \"a\" } ; DELETE DATA { :s :p \"d\" } ; INSERT DATA { GRAPH :g1 { :s :p \"b\" } }",
       {"1@g1", "2@g2", "a@D", "b@g1"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.update);
    auto model = threeGraphs();
    EXPECT_EQ(update(*model, c.update), kDone);
    EXPECT_EQ(contents(*model), c.contents);
  }
}

// Labels go into a set, so a node that is the subject of several quads counts once and the size is
// the number of distinct blank subjects.
std::set<std::string> blankSubjects(BRVModel& model) {
  std::set<std::string> labels;
  model.enumerateQuadsMatchingSubject(
      nullptr, nullptr, nullptr, nullptr,
      [&](const BRVQuadPtr& quad) {
        if (quad->subject()->isBlank()) labels.insert(quad->subject()->value());
      },
      nullptr);
  return labels;
}

TEST(QVXUpdateEvaluation, InsertedBlankNodesAreFresh) {
  auto model = threeGraphs();
  // Two requests with the same label, and one that meets a label the reader would make.
  EXPECT_EQ(update(*model, "INSERT DATA { _:a :p \"1\" . _:a :q \"2\" }"), kDone);
  EXPECT_EQ(update(*model, "INSERT DATA { _:a :p \"1\" }"), kDone);
  // The first request shares one node between its two quads and the second request must make
  // another, hence two.
  EXPECT_EQ(blankSubjects(*model).size(), 2u);

  // A template gives new nodes per row, shared by the quads of that row, and new ones again
  // in a later request.
  auto rows = threeGraphs();
  // GRAPH ?g finds one row in :g1 and one in :g2. The template writes to the default graph, so its
  // own output never adds rows to a later run.
  const char* templ = "INSERT { _:n :of ?o . _:n :again ?o } WHERE { GRAPH ?g { ?s :p ?o } }";
  EXPECT_EQ(update(*rows, templ), kDone);
  // Two rows with one node each; a node per quad would give four here.
  EXPECT_EQ(blankSubjects(*rows).size(), 2u);
  EXPECT_EQ(update(*rows, templ), kDone);
  EXPECT_EQ(blankSubjects(*rows).size(), 4u);
  // The join on ?n succeeds only if the :of and :again quads of a row share their node, so four
  // rows confirm the pairing for all four nodes.
  EXPECT_EQ(rowsOf(QVXOperation(kPrefix + "SELECT ?n WHERE { ?n :of ?o . ?n :again ?o }", kBase)
                       .executeWithModel(*rows, nullptr))
                .size(),
            4u);

  // A stored node that happens to carry a template's label is not met by it.
  auto stored = threeGraphs();
  EXPECT_EQ(update(*stored, "INSERT DATA { _:b1 :p \"one\" }"), kDone);
  EXPECT_EQ(update(*stored, "INSERT { _:b1 :p \"two\" } WHERE {}"), kDone);
  // WHERE {} gives one empty row and so one new node beside the stored one. Had the labels met,
  // the count would be 1.
  EXPECT_EQ(blankSubjects(*stored).size(), 2u);
}

// A model over the memory store that refuses to add quads to :full.
class RefusingModel final : public ForwardingReadModel, public BRVMutableModel {
 public:
  using ForwardingReadModel::ForwardingReadModel;
  // The refusal comes before the inner model is touched, so a refused quad leaves no trace.
  // Domain, code and description set here are the ones expected in the logged message.
  bool addQuad(const BRVQuadPtr& quad, Error* error) override {
    if (quad->graph()->value() == "http://example.org/full") {
      Error::set(error, "test", 1, "graph is full");
      return false;
    }
    return inner_->addQuad(quad, error);
  }
  // Removals and graph changes really reach the inner store, so a test that finds its data intact
  // shows that the evaluator did not ask for the removal.
  bool removeQuad(const BRVQuadPtr& quad, Error* error) override { return inner_->removeQuad(quad, error); }
  bool createGraph(const BRVTermPtr& graph, Error* error) override { return inner_->createGraph(graph, error); }
  bool dropGraph(const BRVTermPtr& graph, Error* error) override { return inner_->dropGraph(graph, error); }
  bool clearGraph(const BRVTermPtr& graph, Error* error) override { return inner_->clearGraph(graph, error); }

};

TEST(QVXUpdateEvaluation, RefusedChangesFailTheOperation) {
  LogCapture log;
  RefusingModel model(threeGraphs());
  EXPECT_EQ(update(model, "INSERT DATA { GRAPH :full { :s :p \"x\" } }"), kFailed);
  EXPECT_TRUE(log.contains("Error adding quad: Error Domain=test Code=1 UserInfo={\"description\":\"graph is full\"}"));
  EXPECT_EQ(update(model, "INSERT { GRAPH :full { ?s ?p ?o } } WHERE { ?s ?p ?o }"), kFailed);
  // Both requests above ran on this one model, so this also shows that neither left a partial
  // change.
  EXPECT_EQ(contents(model), (std::vector<std::string>{"1@g1", "2@g2", "d@D"}));
}

TEST(QVXUpdateEvaluation, RequestsStopAtTheFirstFailure) {
  LogCapture log;
  RefusingModel model(threeGraphs());
  // MOVE keeps its source when the target cannot take the data.
  EXPECT_EQ(update(model, "MOVE :g1 TO :full"), kFailed);
  // The source may be dropped only after the copy has succeeded. Here the copy of "1" is refused,
  // so "1@g1" must still be there.
  EXPECT_EQ(contents(model), (std::vector<std::string>{"1@g1", "2@g2", "d@D"}));
  // A request stops at its first failed operation.
  EXPECT_EQ(update(model, "INSERT DATA { GRAPH :full { :s :p \"x\" } } ; INSERT DATA { :s :p \"after\" }"), kFailed);
  // The second INSERT would be accepted on its own; the absence of "after@D" shows that it did not
  // run.
  EXPECT_EQ(contents(model), (std::vector<std::string>{"1@g1", "2@g2", "d@D"}));
}

TEST(QVXUpdateEvaluation, ModelThatCannotChange) {
  LogCapture log;
  auto store = QVXMemoryQuadStore::init();
  // A read-only model: the facade's model without the mutable interface.
  class ReadOnly final : public BRVModelBase {
   public:
    // The read methods report success and deliver nothing, so the failures below cannot be blamed
    // on reading.
    bool enumerateGraphsUsingBlock(const BRVGraphBlock&, Error*) const override { return true; }
    bool enumerateQuadsMatchingSubject(const BRVTermPtr&, const BRVTermPtr&, const BRVTermPtr&, const BRVTermPtr&,
                                       const BRVQuadBlock&, Error*) const override {
      return true;
    }
    bool enumerateBindingsMatchingSubject(const BRVTermPtr&, const BRVTermPtr&, const BRVTermPtr&,
                                          const BRVTermPtr&, const BRVBindingsBlock&, Error*) const override {
      return true;
    }
    std::optional<BRVDate> lastModifiedDateForQuadsMatchingSubject(const BRVTermPtr&, const BRVTermPtr&,
                                                                   const BRVTermPtr&, const BRVTermPtr&,
                                                                   Error*) const override {
      return std::nullopt;
    }
  } model;
  // SILENT does not help here: a model without the mutable interface fails DROP SILENT GRAPH like
  // the others.
  for (const char* text : {"INSERT DATA { :s :p 1 }", "DELETE DATA { :s :p 1 }", "DELETE WHERE { ?s ?p ?o }",
                           "CREATE GRAPH :g", "DROP ALL", "DROP SILENT GRAPH :g", "LOAD <http://127.0.0.1:9/x.ttl>"}) {
    SCOPED_TRACE(text);
    // Without this, the message logged for the first request would satisfy the check for all later
    // ones.
    log.clear();
    EXPECT_EQ(update(model, text), kFailed);
    EXPECT_TRUE(log.contains("Model is not mutable"));
  }
}

}  // namespace
