/*
 * Checks what a model gets from its base class once it supplies the enumerating primitives:
 * matching, counting, lookups, error passing and equality. The quads built by the small helpers go
 * into a TinyModel, are read back through the derived operations, and are compared as printed text
 * or counts. The bare base class is called too, to show that a primitive left out fails at run
 * time. The last tests cover the enumerator that pulls its items from a callback, where a null
 * item means the end.
 */
#include "Brevane/BRVModelBase.h"

#include <gtest/gtest.h>

#include "Brevane/BRVBlank.h"
#include "Brevane/BRVBlockEnumerator.h"
#include "Brevane/BRVIRI.h"
#include "Brevane/BRVLiteral.h"
#include "Brevane/BRVVariable.h"
#include "Brevane/support/TinyModel.h"
#include "Platform/Error.h"

namespace {

BRVTermPtr iri(const char* value) { return BRVIRI::initWithValue(value); }
BRVTermPtr blank(const char* label) { return BRVBlank::initWithValue(label); }
BRVTermPtr var(const char* name) { return BRVVariable::initWithValue(name); }
BRVTermPtr integer(const char* value) { return BRVLiteral::initWithValueDatatype(value, xsd::integer); }
BRVQuadPtr quad(BRVTermPtr s, BRVTermPtr p, BRVTermPtr o, BRVTermPtr g) {
  return BRVQuad::initWithSubject(std::move(s), std::move(p), std::move(o), std::move(g));
}

// A null term prints as "null", so a missing result shows up in the failed comparison and is not
// dereferenced.
std::vector<std::string> printed(const std::vector<BRVTermPtr>& terms) {
  std::vector<std::string> out;
  for (const auto& term : terms) out.push_back(term ? term->description() : "null");
  return out;
}

// Runs the enumerator to its end: nextObject is asked until it answers empty, so the caller should
// expect nothing to be left in it.
std::vector<std::string> printed(Enumerator<BRVQuadPtr>& quads) {
  std::vector<std::string> out;
  while (auto quad = quads.nextObject()) out.push_back((*quad)->description());
  return out;
}

// Two graphs; <x:s> <x:p> <x:o> is in both, and one quad has equal subject and object.
TinyModel sample() {
  // The expected lists below follow this order, and the counts 5, 4 and 1 depend on these exact
  // quads. Adding or moving one means changing those expectations too.
  return TinyModel({
      quad(iri("x:s"), iri("x:p"), iri("x:o"), iri("x:g1")),
      quad(iri("x:s"), iri("x:p"), iri("x:o"), iri("x:g2")),
      quad(iri("x:s"), iri("x:p"), iri("x:o2"), iri("x:g1")),
      quad(iri("x:a"), iri("x:q"), iri("x:a"), iri("x:g2")),
      quad(iri("x:t"), iri("x:p"), iri("x:o"), iri("x:g2")),
  });
}

TEST(BRVModelBase, PrimitivesMustBeOverridden) {
  // The base can be constructed by itself, so the compiler does not report a primitive that a
  // subclass forgot. The exception at the call is what tells.
  BRVModelBase base;
  const BRVModel& model = base;
  struct Case {
    const char* operation;
    std::function<void()> call;
  } cases[] = {
      {"enumerateGraphsUsingBlock:error:",
       [&] { model.enumerateGraphsUsingBlock([](const BRVTermPtr&) {}, nullptr); }},
      {"enumerateQuadsMatchingSubject:predicate:object:graph:usingBlock:error:",
       [&] {
         model.enumerateQuadsMatchingSubject(nullptr, nullptr, nullptr, nullptr,
                                             [](const BRVQuadPtr&) {}, nullptr);
       }},
      {"enumerateBindingsMatchingSubject:predicate:object:graph:usingBlock:error:",
       [&] {
         model.enumerateBindingsMatchingSubject(nullptr, nullptr, nullptr, nullptr,
                                                [](const BRVQueryBindings&) {}, nullptr);
       }},
      {"lastModifiedDateForQuadsMatchingSubject:predicate:object:graph:error:",
       [&] {
         model.lastModifiedDateForQuadsMatchingSubject(nullptr, nullptr, nullptr, nullptr, nullptr);
       }},
      // Derived operations end in the primitive they rest on.
      {"enumerateQuadsMatchingSubject:predicate:object:graph:usingBlock:error:",
       [&] { model.objectsForSubject(iri("x:s"), nullptr, nullptr); }},
      {"enumerateBindingsMatchingSubject:predicate:object:graph:usingBlock:error:",
       [&] { model.countQuadsMatchingSubject(nullptr, nullptr, nullptr, nullptr, nullptr); }},
  };
  // The last two rows call derived operations but carry a primitive's name. They pin down which
  // primitive each one uses: listing objects goes through the quad enumeration, counting through
  // the binding enumeration.
  for (const auto& c : cases) {
    try {
      c.call();
      // A call that returns is recorded without ending the test, so the remaining rows still run.
      ADD_FAILURE() << c.operation << " did not throw";
    } catch (const InternalInconsistencyException& e) {
      // The label in the table is part of the expected message, so it must match the reported
      // operation name to the last colon.
      EXPECT_EQ(std::string(e.what()),
                std::string("You must override ") + c.operation + " in a subclass");
    }
  }
}

TEST(BRVModelBase, DerivedOperationsFromThePrimitivesAlone) {
  TinyModel model = sample();
  // A const view of the same object, so the date set through model further down is visible through
  // m.
  const BRVModel& m = model;

  // A null position matches any term, so four nulls return the whole sample.
  auto all = m.quadsMatchingSubject(nullptr, nullptr, nullptr, nullptr, nullptr);
  EXPECT_EQ(printed(*all).size(), 5u);
  // Predicate and graph are left open. The two matches differ only in their graph, and both are
  // kept.
  auto some = m.quadsMatchingSubject(iri("x:s"), nullptr, iri("x:o"), nullptr, nullptr);
  EXPECT_EQ(printed(*some), (std::vector<std::string>{"<x:s> <x:p> <x:o> <x:g1> .",
                                                      "<x:s> <x:p> <x:o> <x:g2> ."}));

  // Enumeration order, and the object shared by two graphs comes twice.
  EXPECT_EQ(printed(m.objectsForSubject(iri("x:s"), iri("x:p"), nullptr)),
            (std::vector<std::string>{"<x:o>", "<x:o>", "<x:o2>"}));
  EXPECT_EQ(printed(m.objectsForSubject(iri("x:s"), iri("x:p"), iri("x:g2"))),
            (std::vector<std::string>{"<x:o>"}));
  // x:s comes twice, once from each graph that holds the quad, and then x:t.
  EXPECT_EQ(printed(model.subjectsForPredicate(iri("x:p"), iri("x:o"), nullptr)),
            (std::vector<std::string>{"<x:s>", "<x:s>", "<x:t>"}));

  // Three quads match, and the answer is the object of the first one enumerated.
  EXPECT_EQ(m.anyObjectForSubject(iri("x:s"), iri("x:p"), nullptr)->description(), "<x:o>");
  EXPECT_EQ(m.anyObjectForSubject(iri("x:nothing"), nullptr, nullptr), nullptr);
  EXPECT_EQ(model.anySubjectForPredicate(iri("x:p"), iri("x:o2"), nullptr)->description(), "<x:s>");
  // Both terms occur in the sample but not in one quad: x:q appears only with object x:a. The
  // positions have to match together.
  EXPECT_EQ(model.anySubjectForPredicate(iri("x:q"), iri("x:o"), nullptr), nullptr);

  // Until a date is set the result is empty, which is distinct from any real date.
  EXPECT_FALSE(m.lastModifiedDateForQuadsMatchingSubject(nullptr, nullptr, nullptr, nullptr, nullptr));
  BRVDate when{std::chrono::seconds(1700000000)};
  model.setLastModified(when);
  EXPECT_EQ(m.lastModifiedDateForQuadsMatchingSubject(nullptr, nullptr, nullptr, nullptr, nullptr), when);
}

TEST(BRVModelBase, CountingFollowsTheBindingEnumeration) {
  TinyModel model = sample();
  // A variable used twice must bind to one term. With x as subject and object only <x:a> <x:q>
  // <x:a> fits, giving 1; that quad lies in x:g2, so fixing the graph to x:g1 gives 0.
  struct Case {
    const char* name;
    BRVTermPtr s, p, o, g;
    uint64_t count;
  } cases[] = {
      {"everything", nullptr, nullptr, nullptr, nullptr, 5},
      {"variables match anything", var("s"), var("p"), var("o"), var("g"), 5},
      {"fixed predicate", nullptr, iri("x:p"), nullptr, nullptr, 4},
      {"repeated variable", var("x"), nullptr, var("x"), nullptr, 1},
      {"repeated variable and fixed graph", var("x"), nullptr, var("x"), iri("x:g1"), 0},
      {"no match", iri("x:none"), nullptr, nullptr, nullptr, 0},
  };
  for (const auto& c : cases)
    EXPECT_EQ(model.countQuadsMatchingSubject(c.s, c.p, c.o, c.g, nullptr), c.count) << c.name;
}

TEST(BRVModelBase, FailuresReachOnlyTheOperationsThatPassAnErrorOn) {
  TinyModel model = sample();
  // Two quads are delivered before the enumeration fails. The sample opens with three quads about
  // x:s, so the object list at the end would hold three without the failure.
  model.failAfter(2);

  Error error;
  // The count reached so far is returned along with the error. A caller has to look at the error
  // to tell a partial count from a full one.
  EXPECT_EQ(model.countQuadsMatchingSubject(nullptr, nullptr, nullptr, nullptr, &error), 2u);
  EXPECT_EQ(error.domain(), "test.tiny-model");
  EXPECT_EQ(error.code(), 7);

  Error quadsError;
  auto quads = model.quadsMatchingSubject(nullptr, nullptr, nullptr, nullptr, &quadsError);
  ASSERT_NE(quads, nullptr);  // handed back even though the enumeration failed
  EXPECT_EQ(printed(*quads).size(), 2u);
  EXPECT_EQ(quadsError.description(), "store went away");

  // The conveniences see a shorter result.
  EXPECT_EQ(model.objectsForSubject(iri("x:s"), nullptr, nullptr).size(), 2u);
}

TEST(BRVModelBase, EqualityByIsomorphism) {
  TinyModel model({quad(blank("a"), iri("x:p"), blank("b"), iri("x:g")),
                   quad(blank("b"), iri("x:p"), integer("1"), iri("x:g")),
                   quad(iri("x:s"), iri("x:p"), iri("x:o"), iri("x:g"))});
  // Renaming a to x and b to y turns the first model into this one. The quads are also listed in
  // another order, which must not matter.
  TinyModel relabelled({quad(iri("x:s"), iri("x:p"), iri("x:o"), iri("x:g")),
                        quad(blank("y"), iri("x:p"), integer("1"), iri("x:g")),
                        quad(blank("x"), iri("x:p"), blank("y"), iri("x:g"))});
  // Compared in both directions below, because the smaller model fits inside the larger one and a
  // one-way check could accept it.
  TinyModel missingOne({quad(blank("a"), iri("x:p"), blank("b"), iri("x:g")),
                        quad(iri("x:s"), iri("x:p"), iri("x:o"), iri("x:g"))});
  // Only the graph of the second quad differs, x:h for x:g, so the graph has to take part in the
  // comparison.
  TinyModel otherGraph({quad(blank("a"), iri("x:p"), blank("b"), iri("x:g")),
                        quad(blank("b"), iri("x:p"), integer("1"), iri("x:h")),
                        quad(iri("x:s"), iri("x:p"), iri("x:o"), iri("x:g"))});
  EXPECT_TRUE(model.isEqualToModel(model));
  EXPECT_TRUE(model.isEqualToModel(relabelled));
  EXPECT_TRUE(relabelled.isEqualToModel(model));
  EXPECT_FALSE(model.isEqualToModel(missingOne));
  EXPECT_FALSE(missingOne.isEqualToModel(model));
  EXPECT_FALSE(model.isEqualToModel(otherGraph));
}

TEST(BRVModelBase, EqualityComparesTypedLiteralsCanonically) {
  // "01" and "1" are different texts for the same integer, so comparing the raw text would call
  // these models unequal.
  TinyModel a({quad(iri("x:s"), iri("x:p"), integer("01"), iri("x:g"))});
  TinyModel b({quad(iri("x:s"), iri("x:p"), integer("1"), iri("x:g"))});
  EXPECT_TRUE(a.isEqualToModel(b));
}

TEST(BRVBlockEnumerator, HandsOutUntilTheCallbackAnswersNull) {
  // Two items and the closing null make three calls. A fourth would mean the enumerator kept
  // asking after the end.
  int calls = 0;
  BRVBlockEnumerator<> numbers([&]() -> BRVObjectPtr {
    ++calls;
    if (calls == 1) return BRVLiteral::integerLiteralWithValue(1);
    if (calls == 2) return BRVLiteral::integerLiteralWithValue(2);
    return nullptr;
  });
  auto items = numbers.allObjects();
  ASSERT_EQ(items.size(), 2u);
  EXPECT_EQ(items[0]->description(), "\"1\"^^<http://www.w3.org/2001/XMLSchema#integer>");
  EXPECT_EQ(items[1]->description(), "\"2\"^^<http://www.w3.org/2001/XMLSchema#integer>");
  EXPECT_EQ(calls, 3);

  // Without a callback the enumerator behaves as an empty one.
  BRVBlockEnumerator<> none;
  EXPECT_FALSE(none.nextObject());
  EXPECT_FALSE(static_cast<bool>(none.block()));
}

TEST(BRVBlockEnumerator, TheCallbackCanBeReplacedFromInside) {
  // Created without a callback because the callback has to capture the enumerator itself.
  auto quads = BRVBlockEnumerator<BRVQuadPtr>::initWithBlock(nullptr);
  int left = 2;
  // The first call lowers left to 1 and returns a quad. The second lowers it to 0, installs the
  // null-returning callback while this one is still running, and yet returns its own quad. The
  // third call gets null, so there are two items.
  quads->setBlock([&]() -> BRVQuadPtr {
    if (--left == 0) quads->setBlock([] { return BRVQuadPtr(); });
    return quad(iri("x:s"), iri("x:p"), iri("x:o"), iri("x:g"));
  });
  EXPECT_EQ(quads->allObjects().size(), 2u);
}

}  // namespace
