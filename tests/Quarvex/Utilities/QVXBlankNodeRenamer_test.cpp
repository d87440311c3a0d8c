/*
 * Checks how blank nodes in triples and quads get new labels made of "bC", the context, "N" and a
 * counter. One renamer keeps its mapping and its counter across calls, so the order of the calls
 * decides the labels.
 */
#include "Quarvex/Utilities/QVXBlankNodeRenamer.h"

#include <gtest/gtest.h>

#include "Brevane/BRVBlank.h"
#include "Brevane/BRVIRI.h"
#include "Brevane/BRVQuad.h"
#include "Brevane/BRVTriple.h"

namespace {

BRVTermPtr b(const std::string& label) { return BRVBlank::initWithValue(label); }
BRVTermPtr p() { return BRVIRI::initWithValue("http://example.org/p"); }

TEST(QVXBlankNodeRenamer, LabelsCarryTheContextAndAreKeptForLaterStatements) {
  QVXBlankNodeRenamer renamer;
  auto first = renamer.renameObject(*BRVTriple::initWithSubject(b("x"), p(), b("y")), "doc1");
  EXPECT_EQ(first->description(), BRVTriple::initWithSubject(b("bCdoc1N0"), p(), b("bCdoc1N1"))->description());
  // _:x again, in another context, and a node met twice in one statement.
  auto second = renamer.renameObject(*BRVTriple::initWithSubject(b("z"), p(), b("z")), "doc2");
  // The counter runs on across contexts, so the first new node of doc2 gets N2. Both positions
  // hold the same node and share one label.
  EXPECT_EQ(second->description(), BRVTriple::initWithSubject(b("bCdoc2N2"), p(), b("bCdoc2N2"))->description());
  auto third = renamer.renameObject(*BRVTriple::initWithSubject(b("x"), p(), p()), "doc2");
  // x keeps the label from its first meeting, with doc1 in it, although this call names doc2.
  EXPECT_EQ(third->description(), BRVTriple::initWithSubject(b("bCdoc1N0"), p(), p())->description());
  // Three distinct blank nodes, x, y and z, were numbered; repeats do not count.
  EXPECT_EQ(renamer.counter(), 3u);
}

TEST(QVXBlankNodeRenamer, QuadsStatementsWithoutBlanksAndASetCounter) {
  QVXBlankNodeRenamer renamer;
  auto plain = BRVTriple::initWithSubject(p(), p(), p());
  EXPECT_TRUE(renamer.renameObject(*plain, "c")->isEqual(*plain));
  EXPECT_EQ(renamer.counter(), 0u);
  renamer.setCounter(10);
  auto quad = renamer.renameObject(*BRVQuad::initWithSubject(p(), p(), p(), b("g")), "c");
  // The graph position is renamed too, and numbering starts at the value just set.
  EXPECT_EQ(quad->description(), BRVQuad::initWithSubject(p(), p(), p(), b("bCcN10"))->description());
}

}  // namespace
