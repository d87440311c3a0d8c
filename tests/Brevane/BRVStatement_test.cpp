/*
 * Checks triples and quads as immutable values: how they are made, printed, compared, hashed,
 * converted and rewritten. The short helpers build terms, and triple() and quad() put them
 * together through the real initialisers, so the subject check of triples applies here too. The
 * printed form is what ties the tests together, since hashing is defined by it and set lookups
 * depend on equal statements printing alike. Pointer comparisons are used where object identity
 * matters, isEqual where only the value does.
 */
#include <gtest/gtest.h>

#include <unordered_set>

#include "Brevane/BRVBlank.h"
#include "Brevane/BRVIRI.h"
#include "Brevane/BRVLiteral.h"
#include "Brevane/BRVQuad.h"
#include "Brevane/BRVTriple.h"
#include "Brevane/BRVVariable.h"
#include "Platform/Log.h"

namespace {

// The helpers return the general term pointer, so that different kinds of term can share one table
// or argument list.
BRVTermPtr iri(const char* value) { return BRVIRI::initWithValue(value); }
BRVTermPtr blank(const char* label) { return BRVBlank::initWithValue(label); }
BRVTermPtr var(const char* name) { return BRVVariable::initWithValue(name); }
BRVTermPtr lit(const char* value) { return BRVLiteral::initWithValue(value); }
// Keeps the lexical form as given, so 007 stays 007 until it is canonicalised.
BRVTermPtr integer(const char* value) { return BRVLiteral::initWithValueDatatype(value, xsd::integer); }

// Gives null when the subject is null or the null placeholder, so a test that may pass one must
// check the result before using it. quad() makes no such check.
BRVTriplePtr triple(BRVTermPtr s, BRVTermPtr p, BRVTermPtr o) {
  return BRVTriple::initWithSubject(std::move(s), std::move(p), std::move(o));
}
BRVQuadPtr quad(BRVTermPtr s, BRVTermPtr p, BRVTermPtr o, BRVTermPtr g) {
  return BRVQuad::initWithSubject(std::move(s), std::move(p), std::move(o), std::move(g));
}

TEST(BRVTriple, NullSubjectYieldsNoTripleAndLogs) {
  // Catches the log lines of this test, so their exact number can be checked and they can be
  // cleared halfway.
  LogCapture log;
  EXPECT_EQ(triple(nullptr, iri("x:p"), iri("x:o")), nullptr);
  EXPECT_EQ(BRVTriple::initWithSubject(BRVNull::null(), iri("x:p"), iri("x:o")), nullptr);
  // The same placeholder held in a general object pointer; it has to be recognised by what it is,
  // not by its static type.
  BRVObjectPtr placeholder = BRVNull::null();
  EXPECT_EQ(BRVTriple::initWithSubject(placeholder, iri("x:p"), iri("x:o")), nullptr);
  // One line for each of the three refused calls, with no further output.
  EXPECT_EQ(log.lines(), std::vector<std::string>(3, "triple with nil subject"));

  log.clear();
  // The counterpart of the placeholder: a real term behind the general pointer is accepted.
  BRVObjectPtr subject = iri("x:s");
  auto fromObject = BRVTriple::initWithSubject(subject, iri("x:p"), iri("x:o"));
  ASSERT_NE(fromObject, nullptr);
  EXPECT_EQ(fromObject->description(), "<x:s> <x:p> <x:o> .");
  // Predicate and object are not examined.
  auto noObject = triple(iri("x:s"), iri("x:p"), nullptr);
  ASSERT_NE(noObject, nullptr);
  EXPECT_EQ(noObject->description(), "<x:s> <x:p> (null) .");
  EXPECT_TRUE(log.lines().empty());
}

// Printed forms are the identity of index keys: distinct statements never print alike, also
// when terms hold the characters that separate or end terms.
TEST(BRVStatement, DistinctStatementsPrintApart) {
  // Shorthands for literals whose tag or datatype holds characters that end a term.
  auto tagged = [](const char* form, const char* tag) { return BRVLiteral::initWithValueLanguage(form, tag); };
  auto typed = [](const char* form, const char* type) { return BRVLiteral::initWithValueDatatype(form, type); };
  // Rows come in pairs that differ in where one term ends. Without escaping, both rows of the
  // first pair would print as the four IRIs a, b, c and d, and the triple tagged "en <g>" would
  // print like the quad tagged en in graph g.
  std::vector<std::vector<BRVTermPtr>> statements = {
      {iri("a> <b"), iri("c"), iri("d")},
      {iri("a"), iri("b> <c"), iri("d")},
      {blank("a _:b"), iri("c"), iri("d")},
      {blank("a"), blank("b"), iri("c")},
      {iri("s"), iri("p"), tagged("x", "en <g>")},
      {iri("s"), iri("p"), tagged("x", "en"), iri("g")},
      {iri("s"), iri("p"), typed("x", "t> <g")},
      {iri("s"), iri("p"), typed("x", "t"), iri("g")},
      {var("a ?b"), iri("c"), iri("d")},
      {var("a"), var("b"), iri("c")},
  };
  std::unordered_set<std::string> printed;
  for (const auto& terms : statements) {
    // Both branches are converted to the statement pointer because triples and quads have
    // different pointer types and the conditional needs a common one.
    BRVStatementPtr statement =
        terms.size() == 4 ? BRVStatementPtr(quad(terms[0], terms[1], terms[2], terms[3]))
                          : BRVStatementPtr(triple(terms[0], terms[1], terms[2]));
    // insert reports false when the string is already there, so each statement is checked against
    // all those before it, not just its partner.
    EXPECT_TRUE(printed.insert(statement->description()).second) << statement->description();
  }
}

TEST(BRVTriple, ConversionsBetweenTriplesAndQuads) {
  // A blank object takes part so that the way there and back covers more than IRIs.
  auto q = quad(iri("x:s"), iri("x:p"), blank("b1"), iri("x:g"));
  auto t = BRVTriple::tripleFromQuad(*q);
  ASSERT_NE(t, nullptr);
  EXPECT_EQ(t->description(), "<x:s> <x:p> _:b1 .");
  EXPECT_FALSE(t->isQuad());
  EXPECT_EQ(t->graph(), nullptr);

  // The triple has lost its graph, so it must be given again to get a quad equal to the first.
  auto back = BRVQuad::quadFromTriple(*t, iri("x:g"));
  EXPECT_TRUE(back->isEqual(*q));
  EXPECT_EQ(back->subject(), q->subject());  // the same term objects, not copies

  LogCapture log;
  auto noSubject = quad(nullptr, iri("x:p"), iri("x:o"), iri("x:g"));
  ASSERT_NE(noSubject, nullptr);  // quads are not examined
  // The conversion goes through the same subject check as a direct triple, so a quad that may
  // exist on its own can still have no triple form.
  EXPECT_EQ(BRVTriple::tripleFromQuad(*noSubject), nullptr);
  EXPECT_TRUE(log.contains("triple with nil subject"));
}

TEST(BRVStatement, PrintedFormsValuesAndPositions) {
  auto t = triple(iri("x:s"), iri("x:p"), blank("b1"));
  auto q = quad(iri("x:s"), iri("x:p"), BRVLiteral::initWithValueLanguage("chat", "FR"), iri("x:g"));
  EXPECT_EQ(t->description(), "<x:s> <x:p> _:b1 .");
  EXPECT_EQ(q->description(), "<x:s> <x:p> \"chat\"@fr <x:g> .");
  // The hash is that of the printed form, so a change to printing changes hashes as well.
  EXPECT_EQ(t->hash(), std::hash<std::string>{}(t->description()));

  // Values come in the order subject, predicate, object, graph, the same order that position()
  // counts from 0.
  ASSERT_EQ(t->allValues().size(), 3u);
  EXPECT_EQ(t->allValues()[2], t->object());
  auto values = q->allValues();
  ASSERT_EQ(values.size(), 4u);
  EXPECT_EQ(values[0], q->subject());
  EXPECT_EQ(values[3], q->graph());

  EXPECT_EQ(q->valueForKey("subject"), q->subject());
  EXPECT_EQ(q->valueForKey("predicate"), q->predicate());
  EXPECT_EQ(q->valueForKey("object"), q->object());
  EXPECT_EQ(q->valueForKey("graph"), q->graph());
  EXPECT_EQ(t->valueForKey("graph"), nullptr);
  // Keys are case-sensitive, and an unknown key gives null instead of failing.
  EXPECT_EQ(t->valueForKey("Subject"), nullptr);
  EXPECT_EQ(t->positionCount(), 3u);
  EXPECT_EQ(q->positionCount(), 4u);
  EXPECT_EQ(q->position(3), q->graph());
  // One past the last position, which is 3 for a quad, gives null as well.
  EXPECT_EQ(q->position(4), nullptr);

  // Empty positions are left out rather than handed out as null terms.
  auto gap = quad(iri("x:s"), nullptr, iri("x:o"), nullptr);
  EXPECT_EQ(gap->description(), "<x:s> (null) <x:o> (null) .");
  // Two of four positions are filled, so the object moves up to index 1. An index into allValues
  // therefore matches position() only while no position is empty.
  EXPECT_EQ(gap->allValues().size(), 2u);
}

TEST(BRVStatement, Groundness) {
  // Ground means that each position holds a term and none is a variable. Blank nodes count as
  // ground; an empty position does not, although no variable is there.
  struct Case {
    const char* name;
    BRVStatementPtr statement;
    bool ground;
  } cases[] = {
      {"blank subject, literal object", triple(blank("b"), iri("x:p"), lit("v")), true},
      {"variable object", triple(iri("x:s"), iri("x:p"), var("o")), false},
      {"variable predicate", triple(iri("x:s"), var("p"), iri("x:o")), false},
      {"variable graph", quad(iri("x:s"), iri("x:p"), iri("x:o"), var("g")), false},
      {"ground quad", quad(blank("b"), iri("x:p"), blank("c"), iri("x:g")), true},
      {"empty object", triple(iri("x:s"), iri("x:p"), nullptr), false},
      {"empty graph", quad(iri("x:s"), iri("x:p"), iri("x:o"), nullptr), false},
  };
  for (const auto& c : cases) EXPECT_EQ(c.statement->isGround(), c.ground) << c.name;
}

TEST(BRVStatement, TriplesEqualOnlyTriplesAndQuadsOnlyQuads) {
  auto t = triple(iri("x:s"), iri("x:p"), iri("x:o"));
  auto t2 = triple(iri("x:s"), iri("x:p"), iri("x:o"));
  auto q = quad(iri("x:s"), iri("x:p"), iri("x:o"), iri("x:g"));
  auto q2 = quad(iri("x:s"), iri("x:p"), iri("x:o"), iri("x:g"));
  auto otherGraph = quad(iri("x:s"), iri("x:p"), iri("x:o"), iri("x:h"));

  EXPECT_TRUE(t->isEqual(*t2));
  EXPECT_TRUE(q->isEqual(*q2));
  EXPECT_EQ(t->hash(), t2->hash());
  EXPECT_EQ(q->hash(), q2->hash());
  // Checked from both sides, since each class has to refuse the other for equality to be
  // symmetric.
  EXPECT_FALSE(t->isEqual(*q));
  EXPECT_FALSE(q->isEqual(*t));
  EXPECT_FALSE(q->isEqual(*otherGraph));
  EXPECT_FALSE(t->isEqual(*iri("x:s")));

  // Each position compares as a term: kind, value, language, datatype.
  struct Case {
    const char* name;
    BRVTriplePtr a, b;
    bool equal;
  } cases[] = {
      {"blank vs IRI", triple(blank("s"), iri("x:p"), iri("x:o")), triple(iri("s"), iri("x:p"), iri("x:o")), false},
      {"language", triple(iri("x:s"), iri("x:p"), BRVLiteral::initWithValueLanguage("a", "en")),
       triple(iri("x:s"), iri("x:p"), BRVLiteral::initWithValueLanguage("a", "EN")), true},
      {"datatype", triple(iri("x:s"), iri("x:p"), lit("1")), triple(iri("x:s"), iri("x:p"), integer("1")), false},
      {"both empty objects", triple(iri("x:s"), iri("x:p"), nullptr), triple(iri("x:s"), iri("x:p"), nullptr), true},
      {"one empty object", triple(iri("x:s"), iri("x:p"), nullptr), triple(iri("x:s"), iri("x:p"), lit("")), false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(c.a->isEqual(*c.b), c.equal) << c.name;
    EXPECT_EQ(c.b->isEqual(*c.a), c.equal) << c.name;
    // Equal statements must hash alike, or a hashed set would miss them. Nothing is asked of the
    // hashes of unequal ones.
    if (c.equal) {
      EXPECT_EQ(c.a->hash(), c.b->hash()) << c.name;
    }
  }

  // Probing a hashed set from either side gives the same answer.
  std::unordered_set<BRVStatementPtr, BRVStatementHash, BRVStatementEqual> triples{t};
  std::unordered_set<BRVStatementPtr, BRVStatementHash, BRVStatementEqual> quads{q};
  EXPECT_TRUE(triples.count(t2));
  EXPECT_FALSE(triples.count(q));
  EXPECT_TRUE(quads.count(q2));
  EXPECT_FALSE(quads.count(t));
}

TEST(BRVStatement, RewritingHandsBackTheReplacementItself) {
  // Kept in a variable so that the result can be compared with this very object.
  auto o = iri("x:bound");
  BRVReplacementMap map;
  // Lookup is by value: the variable used as key here is a different object from the ones in the
  // statements below.
  map.set(var("o"), o);
  map.set(var("g"), iri("x:graph"));

  auto t = triple(iri("x:s"), iri("x:p"), var("o"));
  // copyReplacingValues returns a general statement pointer. The cast also shows that a triple
  // stays a triple, since it would give null otherwise.
  auto rewritten = std::dynamic_pointer_cast<const BRVTriple>(t->copyReplacingValues(map));
  ASSERT_NE(rewritten, nullptr);
  EXPECT_EQ(rewritten->object(), o);
  EXPECT_TRUE(rewritten->subject()->isEqual(*t->subject()));
  EXPECT_EQ(rewritten->description(), "<x:s> <x:p> <x:bound> .");
  EXPECT_EQ(t->description(), "<x:s> <x:p> ?o .");  // the original is untouched

  // The same variable stands in two positions, and the graph is a variable too, so replacement
  // must reach all places and not stop at the first.
  auto q = quad(var("o"), iri("x:p"), var("o"), var("g"));
  auto rq = std::dynamic_pointer_cast<const BRVQuad>(q->copyReplacingValues(map));
  ASSERT_NE(rq, nullptr);
  EXPECT_EQ(rq->subject(), o);
  EXPECT_EQ(rq->description(), "<x:bound> <x:p> <x:bound> <x:graph> .");

  // A whole statement can be replaced: the result is that entry's value itself.
  auto replacement = triple(iri("x:a"), iri("x:b"), iri("x:c"));
  BRVReplacementMap byStatement;
  byStatement.set(triple(iri("x:s"), iri("x:p"), var("o")), replacement);
  // The whole statement is looked up before its terms, and the entry is returned without a copy.
  EXPECT_EQ(t->copyReplacingValues(byStatement), replacement);
  // The key is a triple, so a quad with the same three terms is rewritten term by term.
  auto q3 = quad(iri("x:s"), iri("x:p"), var("o"), iri("x:g"));
  EXPECT_NE(q3->copyReplacingValues(byStatement), replacement);

  // A subject that becomes the null placeholder leaves no triple.
  LogCapture log;
  BRVReplacementMap toNull;
  // Rewriting builds the new triple through the checked initialiser, so a placeholder as subject
  // gives null and a log line. Callers must be ready for a null result.
  toNull.set(var("s"), BRVNull::null());
  EXPECT_EQ(triple(var("s"), iri("x:p"), iri("x:o"))->copyReplacingValues(toNull), nullptr);
  EXPECT_TRUE(log.contains("triple with nil subject"));
}

TEST(BRVStatement, CopiesAreEqualNewObjects) {
  auto t = triple(iri("x:s"), iri("x:p"), lit("v"));
  auto q = quad(iri("x:s"), iri("x:p"), lit("v"), iri("x:g"));
  auto tc = t->copy();
  auto qc = q->copy();
  // Pointers differ while values match, so copy() does not hand back the same shared object.
  EXPECT_NE(tc, t);
  EXPECT_TRUE(tc->isEqual(*t));
  EXPECT_NE(qc, q);
  EXPECT_TRUE(qc->isEqual(*q));
}

TEST(BRVStatement, CanonicalisationRewritesTypedLiterals) {
  auto t = triple(iri("x:s"), iri("x:p"), integer("007"));
  // Gives a new triple: 007 becomes 7 with its datatype kept, and the source still reads 007
  // afterwards.
  auto c = std::dynamic_pointer_cast<const BRVTriple>(t->copyWithCanonicalization());
  ASSERT_NE(c, nullptr);
  EXPECT_NE(c, t);
  EXPECT_TRUE(c->subject()->isEqual(*t->subject()));
  EXPECT_TRUE(c->predicate()->isEqual(*t->predicate()));
  EXPECT_EQ(c->object()->value(), "7");
  EXPECT_EQ(*c->object()->datatype(), xsd::integer);
  EXPECT_EQ(t->object()->value(), "007");

  // The literal stands in the graph position to show that this one is canonicalised as well: +01
  // loses both its sign and its leading zero.
  auto q = quad(iri("x:s"), iri("x:p"), iri("x:o"), integer("+01"));
  auto cq = std::dynamic_pointer_cast<const BRVQuad>(q->copyWithCanonicalization());
  ASSERT_NE(cq, nullptr);
  EXPECT_EQ(cq->description(), "<x:s> <x:p> <x:o> \"1\"^^<http://www.w3.org/2001/XMLSchema#integer> .");
}

}  // namespace
