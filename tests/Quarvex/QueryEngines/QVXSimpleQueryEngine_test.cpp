/*
 * Checks the plan evaluator from two sides: hand-built plan trees given straight to
 * QVXSimpleQueryEngine, and query text run over Turtle data. Small builders make the trees, and
 * evaluate() runs a tree on a new engine over an empty model, so the rows come from the tree
 * alone. Results are compared as printed rows, in order unless a test sorts them. For joins of
 * quad patterns the same query is also run through a forwarding wrapper around the same store, and
 * both evaluation roads must agree. A null enumerator means failure and is kept apart from an
 * empty list of rows.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "Brevane/BRVLiteral.h"
#include "Brevane/BRVModelBase.h"
#include "Brevane/BRVVariable.h"
#include "Platform/Log.h"
#include "Quarvex/QueryEngines/QVXSimpleQueryEngine.h"
#include "Quarvex/QueryEngines/support/EngineFixture.h"
#include "Quarvex/Trees/QVXQueryPlan.h"
#include "Quarvex/support/Terms.h"

using namespace engine_fixture;
using namespace terms;

namespace {

// Forwards to a quad model without being one, so that the evaluator takes its general road
// (rows from the binding enumeration) instead of the memory store's ids.
class ForwardingModel final : public BRVModelBase {
 public:
  // The wrapper shares ownership of the model, which must not be null because the enumeration
  // methods dereference it unchecked.
  explicit ForwardingModel(std::shared_ptr<QVXQuadModel> inner) : inner_(std::move(inner)) {}
  bool enumerateGraphsUsingBlock(const BRVGraphBlock& block, Error* error) const override {
    return inner_->enumerateGraphsUsingBlock(block, error);
  }
  bool enumerateQuadsMatchingSubject(const BRVTermPtr& s, const BRVTermPtr& p, const BRVTermPtr& o,
                                     const BRVTermPtr& g, const BRVQuadBlock& block, Error* error) const override {
    return inner_->enumerateQuadsMatchingSubject(s, p, o, g, block, error);
  }
  bool enumerateBindingsMatchingSubject(const BRVTermPtr& s, const BRVTermPtr& p, const BRVTermPtr& o,
                                        const BRVTermPtr& g, const BRVBindingsBlock& block,
                                        Error* error) const override {
    return inner_->enumerateBindingsMatchingSubject(s, p, o, g, block, error);
  }
  std::optional<BRVDate> lastModifiedDateForQuadsMatchingSubject(const BRVTermPtr&, const BRVTermPtr&,
                                                                 const BRVTermPtr&, const BRVTermPtr&,
                                                                 Error*) const override {
    return std::nullopt;
  }

 private:
  std::shared_ptr<QVXQuadModel> inner_;
};

// Constants and variables are wrapped alike, so node(var("x")) serves as a column to project as
// well as an expression to evaluate.
QVXTreePtr node(BRVTermPtr term) { return QVXTree::initWithTypeValue(kTreeNode, std::move(term), {}); }
// The arguments come before the two value slots so that most calls can leave the slots out. The
// slots are different things: a hash join takes its variable set in value, with treeValue null,
// while order, project and extend take a tree in treeValue.
QVXTreePtr plan(const QVXTreeTypeName& type, QVXTreeList args, QVXTreePtr treeValue = nullptr, QVXTreeValue value = {}) {
  return QVXQueryPlan::initWithType(type, std::move(value), std::move(treeValue), std::move(args));
}
// Builds an inline table with one result node per row. An empty row {} becomes a result without
// entries, which is still a row; an empty vector gives a table without rows.
QVXTreePtr values(std::vector<BRVQueryBindings> rows) {
  QVXTreeList results;
  for (const auto& row : rows) {
    std::vector<std::pair<BRVTermPtr, QVXTreePtr>> entries;
    for (const auto& [name, term] : row) entries.emplace_back(var(name), node(term));
    results.push_back(QVXTree::initWithTypeValue(kTreeResult, QVXValuesRow(entries), {}));
  }
  return QVXTree::initWithType(kTreeResultSet, results);
}
BRVTermPtr integer(int64_t value) { return BRVLiteral::integerLiteralWithValue(value); }

// The rows are drained into strings before the engine and the model go out of scope, so nothing
// that is produced lazily can outlive them.
std::vector<std::string> evaluate(const QVXTreePtr& p) {
  auto engine = std::make_shared<QVXSimpleQueryEngine>();
  auto model = modelWithTurtle("");
  return rowsOf(engine->evaluateQueryPlan(p, *model));
}

// Three distinct IRIs for use in rows. Inside the loops over cases, c names the current case and
// hides the term.
const BRVTermPtr a = iri("x:a"), b = iri("x:b"), c = iri("x:c");

TEST(QVXSimpleQueryEngine, FrameNodes) {
  // The join identity is one row that binds nothing, whereas the empty plan has no rows at all.
  // Joining with the first keeps the other side, joining with the second removes it.
  EXPECT_EQ(evaluate(plan(kPlanJoinIdentity, {})), (std::vector<std::string>{"{}"}));
  EXPECT_EQ(evaluate(plan(kPlanEmpty, {})), (std::vector<std::string>{}));
  EXPECT_EQ(evaluate(values({{{"x", a}}, {}, {{"x", b}, {"y", c}}})),
            (std::vector<std::string>{"{x: <x:a>}", "{}", "{x: <x:b>, y: <x:c>}"}));
  LogCapture log;
  // The engine has no evaluation for this plan type, so the tests below use it as a child that is
  // sure to fail.
  EXPECT_EQ(evaluate(plan(kPlanDescribe, {})), (std::vector<std::string>{"(no result)"}));
  EXPECT_TRUE(log.contains("Cannot evaluate query plan type PlanDescribe"));
  // A malformed node is a logged failure, not a crash.
  EXPECT_EQ(evaluate(QVXQueryPlan::initLeafWithTypeValue(kTreeQuad, QVXTreeValue("not a quad"))),
            (std::vector<std::string>{"(no result)"}));
  // A hash join without children is treated differently from the malformed quad above: it succeeds
  // with no rows.
  EXPECT_EQ(evaluate(plan(kPlanHashJoin, {})), (std::vector<std::string>{}));
}

TEST(QVXSimpleQueryEngine, CustomPlanIsCalledOnceWithTheNode) {
  int calls = 0;
  // The block counts through a captured reference, so evaluation has to finish while calls is in
  // scope; evaluate() drains its rows before returning.
  QVXCustomPlanBlock block = [&](const QVXTree& p, BRVModel&) {
    ++calls;
    EXPECT_EQ(p.type(), kPlanCustom);
    return QVXSimpleQueryEngine::enumeratorWithRows({BRVQueryBindings{{"x", a}}});
  };
  // The block travels in the value slot of the node, not in treeValue.
  EXPECT_EQ(evaluate(plan(kPlanCustom, {}, nullptr, QVXTreeValue(block))), (std::vector<std::string>{"{x: <x:a>}"}));
  EXPECT_EQ(calls, 1);
}

TEST(QVXSimpleQueryEngine, SequenceKeepsTheLastStep) {
  auto engine = std::make_shared<QVXSimpleQueryEngine>();
  auto model = modelWithTurtle("");
  LogCapture log;
  // A sequence without steps counts as success. Updates with nothing to do, such as copying a
  // graph onto itself, are planned as such an empty sequence.
  EXPECT_EQ(rowsOf(engine->evaluateQueryPlan(plan(kPlanSequence, {}), *model)), (std::vector<std::string>{"YES"}));
  // The first step gives no result, yet the sequence goes on and returns the row of the last one.
  // A missing result from a step is thus not enough to stop it.
  EXPECT_EQ(rowsOf(engine->evaluateQueryPlan(plan(kPlanSequence, {plan(kPlanDescribe, {}), plan(kPlanJoinIdentity, {})}), *model)),
            (std::vector<std::string>{"{}"}));
}

TEST(QVXSimpleQueryEngine, Joins) {
  // The hash join cases pass this set as the plan's value; it names the variables on which the two
  // sides must meet.
  QVXTermSet x;
  x.insert(var("x"));
  // With an unbound right side, the row {y: c} fits both left rows, while {x: b, y: a} fits only x
  // = b, which makes three rows. For minus, the right rows {y: b} and {} share no variable with
  // the left and remove nothing; only {x: a, z: c} removes x = a. A failed right side counts as
  // having no rows, both for the left join and for minus.
  struct Case {
    const char* name;
    QVXTreePtr plan;
    std::vector<std::string> rows;
  } cases[] = {
      {"hash join meets on x", plan(kPlanHashJoin, {values({{{"x", a}}, {{"x", b}}}), values({{{"x", a}, {"y", c}}})}, nullptr, x),
       {"{x: <x:a>, y: <x:c>}"}},
      // A row that leaves a join variable unbound is tried against every row of the other side.
      {"hash join with unbound left", plan(kPlanHashJoin, {values({{}}), values({{{"x", a}}, {{"x", b}}})}, nullptr, x),
       {"{x: <x:a>}", "{x: <x:b>}"}},
      {"hash join with unbound right",
       plan(kPlanHashJoin, {values({{{"x", a}}, {{"x", b}}}), values({{{"y", c}}, {{"x", b}, {"y", a}}})}, nullptr, x),
       {"{x: <x:a>, y: <x:c>}", "{x: <x:b>, y: <x:c>}", "{x: <x:b>, y: <x:a>}"}},
      {"rows join by term, not value",
       plan(kPlanNLjoin, {values({{{"n", integer(1)}}}), values({{{"n", typed("01", "http://www.w3.org/2001/XMLSchema#integer")}}})}),
       {}},
      {"cross product in left order",
       plan(kPlanNLjoin, {values({{{"x", a}}, {{"x", b}}}), values({{{"y", a}}, {{"y", b}}})}),
       {"{x: <x:a>, y: <x:a>}", "{x: <x:a>, y: <x:b>}", "{x: <x:b>, y: <x:a>}", "{x: <x:b>, y: <x:b>}"}},
      {"left join keeps the unmatched",
       plan(kPlanNLLeftJoin, {values({{{"x", a}}, {{"x", b}}}), values({{{"x", a}, {"y", c}}})}),
       {"{x: <x:a>, y: <x:c>}", "{x: <x:b>}"}},
      {"left join whose filter sees no value keeps the left row alone",
       plan(kPlanNLLeftJoin, {values({{{"x", a}}}), values({{{"x", a}, {"y", c}}})}, node(var("unbound"))),
       {"{x: <x:a>}"}},
      {"left join with a failed right side", plan(kPlanNLLeftJoin, {values({{{"x", a}}}), plan(kPlanDescribe, {})}),
       {"{x: <x:a>}"}},
      {"minus needs a shared variable",
       plan(kPlanMinus, {values({{{"x", a}}, {{"x", b}}}), values({{{"y", b}}, {{"x", a}, {"z", c}}, {}})}),
       {"{x: <x:b>}"}},
      {"minus with a failed right side", plan(kPlanMinus, {values({{{"x", a}}}), plan(kPlanDescribe, {})}), {"{x: <x:a>}"}},
  };
  LogCapture log;
  // Rows are compared unsorted, so these cases also fix the output order: left rows in turn, and
  // for each of them its partners in right order.
  for (const Case& c : cases) EXPECT_EQ(evaluate(c.plan), c.rows) << c.name;
}

TEST(QVXSimpleQueryEngine, UnaryOperators) {
  // Several cases below share this one tree, so evaluating a plan must leave the tree unchanged.
  auto rows5 = values({{{"n", integer(1)}}, {{"n", integer(2)}}, {{"n", integer(3)}}, {{"n", integer(4)}}, {{"n", integer(5)}}});
  // The input is followed by offset and limit. A limit of -1 means no limit, so slice(0, -1) gives
  // all five rows, while a limit of 0 gives none.
  auto slice = [&](int64_t offset, int64_t limit) {
    return plan(kPlanSlice, {rows5, node(integer(offset)), node(integer(limit))});
  };
  // The sort key is followed by its direction, 1 for ascending and -1 for descending.
  auto order = [&](QVXTreePtr child, int64_t direction) {
    return plan(kPlanOrder, {child}, QVXTree::initWithType(kTreeList, {node(var("x")), node(integer(direction))}));
  };
  // As text "10" would sort before "9"; expecting 9 first in ascending order shows that numbers
  // are compared by value. The empty row has no key and sorts below both.
  auto mixed = values({{{"x", integer(10)}}, {{"x", integer(9)}}, {}});
  // At plan level ASK answers with a row that binds .bool to a boolean literal, not with a bare
  // boolean item, so the expected text is that of a row.
  const char* t = "\"true\"^^<http://www.w3.org/2001/XMLSchema#boolean>";
  const char* f = "\"false\"^^<http://www.w3.org/2001/XMLSchema#boolean>";
  // The extend case binds y to a on three rows: {x: a} gains y, {x: b, y: c} is dropped because c
  // differs from a, and {y: a} stays as it is. An expression without a value leaves y unbound but
  // keeps the row, whereas a target that is not a variable gives no rows. Project leaves out a
  // requested variable that the row does not bind, here y.
  struct Case {
    const char* name;
    QVXTreePtr plan;
    std::vector<std::string> rows;
  } cases[] = {
      {"ask over rows", plan(kPlanAsk, {rows5}), {std::string("{.bool: ") + t + "}"}},
      {"ask over none", plan(kPlanAsk, {plan(kPlanEmpty, {})}), {std::string("{.bool: ") + f + "}"}},
      {"ask over a failure", plan(kPlanAsk, {plan(kPlanDescribe, {})}), {std::string("{.bool: ") + f + "}"}},
      {"distinct keeps first occurrences", plan(kPlanDistinct, {values({{{"x", a}}, {{"x", b}}, {{"x", a}}})}),
       {"{x: <x:a>}", "{x: <x:b>}"}},
      {"project", plan(kPlanProject, {values({{{"x", a}, {"z", c}}})}, QVXTree::initWithType(kTreeList, {node(var("x")), node(var("y"))})),
       {"{x: <x:a>}"}},
      {"project over no rows", plan(kPlanProject, {plan(kPlanEmpty, {})}, QVXTree::initWithType(kTreeList, {node(var("x"))})), {}},
      {"project with a bad entry", plan(kPlanProject, {rows5}, QVXTree::initWithType(kTreeList, {plan(kPlanEmpty, {})})),
       {"(no result)"}},
      {"order ascending, missing first", order(mixed, 1), {"{}", "{x: \"9\"^^<http://www.w3.org/2001/XMLSchema#integer>}", "{x: \"10\"^^<http://www.w3.org/2001/XMLSchema#integer>}"}},
      {"order descending, missing last", order(mixed, -1), {"{x: \"10\"^^<http://www.w3.org/2001/XMLSchema#integer>}", "{x: \"9\"^^<http://www.w3.org/2001/XMLSchema#integer>}", "{}"}},
      {"union of three in order", plan(kPlanUnion, {values({{{"x", a}}}), values({{{"x", a}}}), values({{{"x", b}}})}),
       {"{x: <x:a>}", "{x: <x:a>}", "{x: <x:b>}"}},
      {"filter without a value drops every row", plan(kPlanFilter, {rows5}, node(var("nothing"))), {}},
      {"extend binds, keeps equal, drops different",
       plan(kPlanExtend, {values({{{"x", a}}, {{"x", b}, {"y", c}}, {{"y", a}}})},
            QVXTree::initWithType(kTreeList, {node(a), node(var("y"))})),
       {"{x: <x:a>, y: <x:a>}", "{y: <x:a>}"}},
      {"extend without a value keeps rows", plan(kPlanExtend, {values({{{"x", a}}})}, QVXTree::initWithType(kTreeList, {node(var("q")), node(var("y"))})),
       {"{x: <x:a>}"}},
      {"extend onto a non-variable gives nothing", plan(kPlanExtend, {rows5}, QVXTree::initWithType(kTreeList, {node(a), node(b)})), {}},
      {"slice 1, 2", slice(1, 2), {"{n: \"2\"^^<http://www.w3.org/2001/XMLSchema#integer>}", "{n: \"3\"^^<http://www.w3.org/2001/XMLSchema#integer>}"}},
      {"slice past the end", slice(10, -1), {}},
      {"slice limit 0", slice(0, 0), {}},
      {"slice defaults", slice(0, -1), {"{n: \"1\"^^<http://www.w3.org/2001/XMLSchema#integer>}", "{n: \"2\"^^<http://www.w3.org/2001/XMLSchema#integer>}", "{n: \"3\"^^<http://www.w3.org/2001/XMLSchema#integer>}", "{n: \"4\"^^<http://www.w3.org/2001/XMLSchema#integer>}", "{n: \"5\"^^<http://www.w3.org/2001/XMLSchema#integer>}"}},
  };
  LogCapture log;
  for (const Case& c : cases) EXPECT_EQ(evaluate(c.plan), c.rows) << c.name;
  // The malformed plan is built again only for its description, so the log message has to contain
  // the whole plan as printed.
  EXPECT_TRUE(log.contains("Unexpected plan type in evaluating project: " +
                           plan(kPlanProject, {rows5}, QVXTree::initWithType(kTreeList, {plan(kPlanEmpty, {})}))->description()));
}

TEST(QVXSimpleQueryEngine, OrderByRandomSortsManyRows) {
  // Every key once per row, sorted with a strict weak order even when the keys are random.
  std::vector<BRVQueryBindings> rows;
  for (int i = 0; i < 1000; ++i) rows.push_back(BRVQueryBindings{{"n", integer(i)}});
  auto random = QVXTree::initWithType(kExprRand, {});
  // If the random key were drawn again for each comparison, the same two rows could compare both
  // ways, which a sort does not tolerate.
  auto p = plan(kPlanOrder, {values(rows)}, QVXTree::initWithType(kTreeList, {random, node(integer(1))}));
  // The order is random, so only the count can be checked: no row may be lost or repeated.
  EXPECT_EQ(evaluate(p).size(), 1000u);
}

TEST(QVXSimpleQueryEngine, ConstructGivesEachRowItsBlankNodes) {
  // Only :a and :b have :p, so patterns on :p give two rows, while ?s ?p ?o gives three.
  auto model = modelWithTurtle("@prefix : <http://example.org/> . :a :p 1 . :b :p 2 . :c :q 3 .");
  auto query = [&](const std::string& text) { return run(*model, "PREFIX : <http://example.org/> " + text); };
  // The label begins with the row number, so row 0 prints _:b0-b1 and row 1 prints _:b1-b1, and
  // both statements of a row carry the same label. ORDER BY makes :a row 0; without it the
  // expected pairing would depend on the store's order.
  EXPECT_EQ(query("CONSTRUCT { _:L :of ?s . _:L :is :x } WHERE { ?s :p ?o } ORDER BY ?o"),
            (std::vector<std::string>{"_:b0-b1 <http://example.org/of> <http://example.org/a> .",
                                      "_:b0-b1 <http://example.org/is> <http://example.org/x> .",
                                      "_:b1-b1 <http://example.org/of> <http://example.org/b> .",
                                      "_:b1-b1 <http://example.org/is> <http://example.org/x> ."}));
  // Unbound template variables drop only their statement; literal subjects and
  // non-IRI predicates are left out.
  EXPECT_EQ(sorted(query("CONSTRUCT { ?s :v ?o . ?s :w ?missing . ?o :bad ?s . ?s ?o :bad } WHERE { ?s :p ?o }")),
            (std::vector<std::string>{"<http://example.org/a> <http://example.org/v> \"1\"^^<http://www.w3.org/2001/XMLSchema#integer> .",
                                      "<http://example.org/b> <http://example.org/v> \"2\"^^<http://www.w3.org/2001/XMLSchema#integer> ."}));
  // Each of the three rows gives the same statement, and repeats are kept.
  EXPECT_EQ(query("CONSTRUCT { :k :k :k } WHERE { ?s ?p ?o }").size(), 3u);
  // No rows means an empty answer, not a failed one.
  EXPECT_EQ(query("CONSTRUCT { :k :k :k } WHERE { ?s :none ?o }"), (std::vector<std::string>{}));
}

// The id-level join of quad patterns answers as the general road does.
TEST(QVXSimpleQueryEngine, QuadJoinsAgreeWithTheGeneralRoad) {
  // The data is shaped for the queries: :a and :b share an age for the join on a value, :d points
  // to itself for the repeated variable ?x, and :c has no age for OPTIONAL and MINUS.
  const char* data = R"(
@prefix : <http://example.org/> .
:a :knows :b , :c ; :age 30 ; :name "A" .
:b :knows :c ; :age 30 ; :name "B" .
:c :knows :a ; :name "C" .
:d :self :d .
)";
  auto memory = modelWithTurtle(data);
  // The wrapper reads the very store that memory uses, so a difference can come only from the road
  // taken.
  ForwardingModel general(memory);
  const char* queries[] = {
      "SELECT * WHERE { ?x :knows ?y . ?y :knows ?z . ?z :name ?n }",
      "SELECT * WHERE { ?x :age ?a . ?y :age ?a }",
      "SELECT * WHERE { ?x :knows ?y . ?y :age 30 }",
      "SELECT * WHERE { ?x :self ?x }",
      "SELECT * WHERE { ?x :knows ?y . ?p :name ?q }",
      "SELECT * WHERE { ?x :knows :nobody . ?x :name ?n }",
      "SELECT * WHERE { ?x :knows ?y OPTIONAL { ?y :age ?a } }",
      "SELECT * WHERE { ?x :knows ?y MINUS { ?y :age 30 } }",
      // Filters whose parts apply inside the join, and one over a variable it never binds.
      "SELECT * WHERE { ?x :knows ?y . ?y :name ?n . ?x :name ?m FILTER (?n != \"C\" && ?m != ?n) }",
      "SELECT * WHERE { ?x :age ?a . ?x :knows ?y FILTER (?a = 30 && !BOUND(?unbound)) }",
      "SELECT * WHERE { ?x :age ?a . ?x :knows ?y FILTER (BOUND(?unbound) || ?y = :c) }",
      "SELECT * WHERE { ?x :knows ?y . ?y :name ?n FILTER (?n = \"B\" && ?nothing = 1) }",
  };
  for (const char* text : queries) {
    std::string q = std::string("PREFIX : <http://example.org/> ") + text;
    // The two roads may deliver rows in different orders, so both lists are sorted first. Repeated
    // rows still count, because nothing is merged.
    EXPECT_EQ(sorted(run(*memory, q)), sorted(run(general, q))) << text;
  }
  // Agreement alone would also hold if both roads gave nothing, so one count is fixed. The
  // two-step paths are a-b-c, a-c-a, b-c-a, c-a-b and c-a-c, and each end has one name, which
  // makes 5.
  EXPECT_EQ(run(*memory, "PREFIX : <http://example.org/> SELECT * WHERE { ?x :knows ?y . ?y :knows ?z . ?z :name ?n }").size(), 5u);
}

}  // namespace

namespace {

TEST(QVXSimpleQueryEngine, ANotedFailureFailsTheOutermostEvaluation) {
  // One engine is used throughout, unlike in evaluate(), because the noted failure is state of the
  // engine instance.
  auto engine = std::make_shared<QVXSimpleQueryEngine>();
  auto model = modelWithTurtle("");
  QVXCustomPlanBlock failing = [&](const QVXTree&, BRVModel& m) {
    // Deep inside a nested evaluation.
    engine->evaluateQueryPlan(plan(kPlanJoinIdentity, {}), m);
    // The note is made after the nested evaluation has ended but while the union is still running,
    // so it has to reach the outermost call.
    engine->noteEvaluationFailure();
    // The block still returns a good row, so the null result below can come only from the note.
    return QVXSimpleQueryEngine::enumeratorWithRows({BRVQueryBindings()});
  };
  auto failingPlan = plan(kPlanUnion, {plan(kPlanCustom, {}, nullptr, QVXTreeValue(failing)), plan(kPlanJoinIdentity, {})});
  // Without the note the union would give two empty rows, one from each child.
  EXPECT_EQ(engine->evaluateQueryPlan(failingPlan, *model), nullptr);
  // The next evaluation starts clean.
  EXPECT_EQ(rowsOf(engine->evaluateQueryPlan(plan(kPlanJoinIdentity, {}), *model)), (std::vector<std::string>{"{}"}));
}

}  // namespace
