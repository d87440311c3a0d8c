/*
 * Pins down how terms behave when reached through the shared BRVTermPtr interface. Small makers
 * build IRIs, blank nodes, variables and plain literals; the tests check printed forms, equality,
 * order, copies, replacement and the boolean error. Comparing has a side effect, since meeting a
 * variable writes a log line, so tests that compare variables hold a LogCapture. Pointer checks
 * with get() separate "the same object" from "an equal object".
 */
#include "Brevane/BRVTerm.h"

#include <gtest/gtest.h>

#include <unordered_set>

#include "Brevane/BRVBlank.h"
#include "Brevane/BRVIRI.h"
#include "Brevane/BRVLiteral.h"
#include "Brevane/BRVVariable.h"
#include "Platform/Error.h"
#include "Platform/Log.h"

namespace {

BRVTermPtr iri(const char* value) { return BRVIRI::initWithValue(value); }
BRVTermPtr blank(const char* label) { return BRVBlank::initWithValue(label); }
BRVTermPtr variable(const char* name) { return BRVVariable::initWithValue(name); }
BRVTermPtr plain(const char* form) { return BRVLiteral::initWithValue(form); }

TEST(BRVTerm, KindsValuesAndPrintedForms) {
  struct Case {
    BRVTermPtr term;
    BRVTermType type;
    const char* value;
    const char* printed;
  } cases[] = {
      {iri("x:/a/b"), BRVTermTypeIRI, "x:/a/b", "<x:/a/b>"},
      {iri("a/b"), BRVTermTypeIRI, "a/b", "<a/b>"},  // stored unchanged, not resolved
      // What could end the IRI or run into the next term is escaped in the printed form.
      {iri("x:a b\"c>"), BRVTermTypeIRI, "x:a b\"c>", "<x:a\\u0020b\\u0022c\\u003E>"},
      {iri("x:\\u0020"), BRVTermTypeIRI, "x:\\u0020", "<x:\\u005Cu0020>"},
      {blank("a <b>"), BRVTermTypeBlank, "a <b>", "_:a\\u0020\\u003Cb\\u003E"},
      {variable("x\ty"), BRVTermTypeVariable, "x\ty", "?x\\u0009y"},
      {blank("b1"), BRVTermTypeBlank, "b1", "_:b1"},
      {variable("x"), BRVTermTypeVariable, "x", "?x"},
      {plain("x"), BRVTermTypeLiteral, "x", "\"x\""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(c.term->termType(), c.type) << c.printed;
    EXPECT_EQ(c.term->value(), c.value);
    EXPECT_EQ(c.term->description(), c.printed);
    EXPECT_EQ(c.term->language(), nullptr);
    EXPECT_EQ(c.term->datatype(), nullptr);
  }
}

TEST(BRVTerm, EqualityNeedsKindAndValue) {
  auto a = iri("x:same");
  auto b = blank("x:same");
  EXPECT_FALSE(a->isEqual(*b));
  // Despite its name, isValueEqual needs the same kind as well. It takes a pointer and answers
  // false for null, whereas isEqual takes a reference.
  EXPECT_FALSE(a->isValueEqual(b.get()));
  EXPECT_EQ(a->hash(), b->hash());  // a harmless collision
  EXPECT_TRUE(a->isEqual(*iri("x:same")));
  EXPECT_TRUE(a->isValueEqual(iri("x:same").get()));
  EXPECT_FALSE(a->isValueEqual(nullptr));
  EXPECT_FALSE(a->isEqual(*BRVNull::null()));
  EXPECT_FALSE(variable("v")->isEqual(*blank("v")));
  EXPECT_TRUE(variable("v")->isEqual(*variable("v")));

  // Three terms go in and two stay. The blank node shares its text with the IRI and is kept
  // because BRVTermEqual looks at the kind.
  std::unordered_set<BRVTermPtr, BRVTermHash, BRVTermEqual> set{iri("x:1"), iri("x:1"), blank("x:1")};
  EXPECT_EQ(set.size(), 2u);
}

// Receiver in the rows, argument in the columns: null, blank, IRI, literal, variable.
TEST(BRVTerm, OrderAcrossKinds) {
  BRVTermPtr terms[] = {blank("b"), iri("x:b"), plain("b"), variable("b")};
  // Column 0 is the null argument, which is why the loop below reads column + 1. Between a
  // variable and another kind the answer is -1 whichever of the two is the receiver.
  const int64_t expected[4][5] = {
      {1, 0, -1, -1, -1},
      {1, 1, 0, -1, -1},
      {1, 1, 1, 0, -1},
      {1, -1, -1, -1, 0},
  };
  LogCapture log;
  for (int row = 0; row < 4; ++row) {
    EXPECT_EQ(terms[row]->compare(nullptr), expected[row][0]) << row;
    for (int column = 0; column < 4; ++column)
      EXPECT_EQ(terms[row]->compare(terms[column].get()), expected[row][column + 1])
          << terms[row]->description() << " against " << terms[column]->description();
  }
}

TEST(BRVTerm, SameKindComparesValuesByCodePoint) {
  // Results are -1, 0 or 1, not a difference of characters: B (66) against a (97) gives -1, not
  // -31. The bytes C3 A9 must rank above z (122); read as a signed char, C3 would be -61.
  struct Case {
    BRVTermPtr a, b;
    int64_t expected;
  } cases[] = {
      {blank("a"), blank("b"), -1},
      {blank("b"), blank("a"), 1},
      {iri("x:B"), iri("x:a"), -1},  // case-sensitive: upper case first
      {iri("x:\xC3\xA9"), iri("x:z"), 1},  // code-point order, no locale
      {iri("x:a"), iri("x:a"), 0},
      {iri("x:a"), iri("x:ab"), -1},
  };
  for (const auto& c : cases)
    EXPECT_EQ(c.a->compare(c.b.get()), c.expected) << c.a->description() << " " << c.b->description();
}

TEST(BRVTerm, ReverseFlipsOnlyNonZeroResults) {
  auto a = blank("a");
  auto b = iri("x:a");
  EXPECT_EQ(a->compare(b.get(), true), 1);
  EXPECT_EQ(b->compare(a.get(), true), -1);
  EXPECT_EQ(a->compare(blank("a").get(), true), 0);
  EXPECT_EQ(a->compare(b.get(), false), -1);
  EXPECT_EQ(a->compare(nullptr, true), -1);
}

TEST(BRVTerm, VariableComparisonsAreLogged) {
  auto x = variable("x");
  auto y = variable("y");
  auto i = iri("x:i");
  struct Case {
    BRVTermPtr a, b;
    int64_t expected;
    const char* line;
  } cases[] = {
      {x, y, -1, "comparing values: ?x ?y"},
      {y, x, 1, "comparing values: ?y ?x"},
      {i, x, -1, "not the same type: <x:i> ?x"},
      {x, i, -1, "not the same type: ?x <x:i>"},
      {plain("l"), x, -1, "not the same type: \"l\" ?x"},
      {x, blank("b"), -1, "not the same type: ?x _:b"},
      {iri("http://u:secret@h/p"), x, -1, "not the same type: <http://u:***@h/p> ?x"},
  };
  for (const auto& c : cases) {
    LogCapture log;
    EXPECT_EQ(c.a->compare(c.b.get()), c.expected) << c.line;
    EXPECT_EQ(log.lines(), std::vector<std::string>{c.line});
  }
  LogCapture log;
  EXPECT_EQ(x->compare(nullptr), 1);
  EXPECT_EQ(iri("x:a")->compare(iri("x:b").get()), -1);
  EXPECT_TRUE(log.lines().empty());
  // Long printed forms are quoted by their start.
  EXPECT_EQ(plain(std::string(100000, 'a').c_str())->compare(x.get()), -1);
  // The first 256 characters of the printed form are kept, the opening quote plus 255 letters, and
  // dots replace the rest. ASSERT guards the indexing that follows.
  ASSERT_EQ(log.lines().size(), 1u);
  EXPECT_EQ(log.lines()[0], "not the same type: \"" + std::string(255, 'a') + "... ?x");
}

TEST(BRVTerm, CopiesAreNewEqualObjects) {
  for (const BRVTermPtr& term : {iri("x:a"), blank("b"), variable("v"), plain("p")}) {
    BRVTermPtr copy = term->copy();
    EXPECT_NE(copy.get(), term.get());
    EXPECT_TRUE(copy->isEqual(*term));
    EXPECT_EQ(copy->description(), term->description());
    auto canonical = term->copyWithCanonicalization();
    EXPECT_NE(canonical.get(), term.get());
    EXPECT_TRUE(canonical->isEqual(*term));
  }
}

TEST(BRVTerm, RewritingReturnsTheReplacementItself) {
  BRVReplacementMap map;
  auto replacement = iri("x:bound");
  map.set(variable("x"), replacement);
  map.set(blank("b"), BRVLiteral::trueLiteral());

  // A different but equal key object finds the entry.
  auto x = variable("x");
  EXPECT_EQ(x->copyReplacingValues(map).get(), replacement.get());
  // Comparing pointers works here only if trueLiteral() hands out the same object on both calls.
  EXPECT_EQ(blank("b")->copyReplacingValues(map).get(), BRVLiteral::trueLiteral().get());

  // No entry: a new, equal term.
  auto y = variable("y");
  auto copied = y->copyReplacingValues(map);
  EXPECT_NE(copied.get(), y.get());
  EXPECT_TRUE(copied->isEqual(*y));
  // Kind matters: the IRI x is not the variable x.
  auto other = iri("x");
  EXPECT_NE(other->copyReplacingValues(map).get(), replacement.get());

  BRVReplacementMap empty;
  auto kept = replacement->copyReplacingValues(empty);
  EXPECT_NE(kept.get(), replacement.get());
  EXPECT_TRUE(kept->isEqual(*replacement));
}

TEST(BRVTerm, NonLiteralsHaveNoBooleanValue) {
  for (const BRVTermPtr& term : {iri("x:a"), blank("b"), variable("v")}) {
    // Declared inside the loop, so the domain and code checked below come from this term's call
    // and not from an earlier one.
    Error error;
    EXPECT_FALSE(term->effectiveBooleanValueWithError(&error));
    EXPECT_EQ(error.domain(), "us.ombrel.brevane.ebv");
    EXPECT_EQ(error.code(), 1);
    EXPECT_EQ(error.description(), "EBV TypeError");
    EXPECT_FALSE(term->effectiveBooleanValueWithError(nullptr));
  }
}

TEST(BRVTerm, LessSortsMissingValuesFirst) {
  BRVTermLess less;
  EXPECT_TRUE(less(nullptr, iri("x:a")));
  EXPECT_FALSE(less(iri("x:a"), nullptr));
  // Nothing may sort before itself, null included, or the strict weak ordering that std::sort
  // needs would break. In the next check z comes before x:a because kind outranks value.
  EXPECT_FALSE(less(nullptr, nullptr));
  EXPECT_TRUE(less(blank("z"), iri("x:a")));
}

}  // namespace
