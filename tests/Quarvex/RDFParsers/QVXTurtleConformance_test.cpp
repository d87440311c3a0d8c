// The W3C RDF 1.1 Turtle suite: positive syntax tests parse, negative ones are refused, and
// every evaluation test gives a graph isomorphic to its expected N-Triples (read with the
// same reader: N-Triples is a subset of Turtle). Cases the reader fails on purpose are listed
// with their reasons in tests/data/turtle-conformance-exceptions.txt; a listed case that
// passes fails the test, so the list only shrinks.
#include <gtest/gtest.h>

#include <algorithm>

#include "Brevane/BRVGraphIsomorphism.h"
#include "support/RDFTestManifest.h"

namespace {

const rdftests::Suite kTurtle{"rdf/rdf11/rdf-turtle",
                              "https://w3c.github.io/rdf-tests/rdf/rdf11/rdf-turtle/"};

bool hasBlankNodes(const std::vector<BRVStatementPtr>& statements) {
  return std::any_of(statements.begin(), statements.end(), [](const BRVStatementPtr& s) {
    return s->subject()->isBlank() || s->object()->isBlank();
  });
}

// Graphs without blank nodes compare as sets; the rest go through the isomorphism search.
bool sameGraph(const std::vector<BRVStatementPtr>& a, const std::vector<BRVStatementPtr>& b,
               std::string& why) {
  if (!hasBlankNodes(a) && !hasBlankNodes(b)) {
    BRVStatementSet left(a.begin(), a.end()), right(b.begin(), b.end());
    for (const auto& s : left)
      if (!right.contains(s)) why += "\n  unexpected " + s->description();
    for (const auto& s : right)
      if (!left.contains(s)) why += "\n  missing " + s->description();
    return why.empty();
  }
  Error reason;
  if (BRVGraphIsomorphism::graphEnumerator(a, b, false, &reason)) return true;
  why = reason.description();
  return false;
}

// Runs one entry; an empty string means it passed.
std::string run(const rdftests::ManifestEntry& entry) {
  std::vector<BRVStatementPtr> actual;
  Error error;
  bool parsed = kTurtle.parse(entry.action, &actual, &error);
  if (entry.type == "TestTurtleNegativeSyntax" || entry.type == "TestTurtleNegativeEval") {
    return parsed ? "parsed, but must be refused" : "";
  }
  if (!parsed) return "refused: " + error.description();
  if (entry.type != "TestTurtleEval") return "";
  std::vector<BRVStatementPtr> expected;
  if (!kTurtle.parse(entry.result, &expected, &error))
    return "expected result unreadable: " + error.description();
  std::string why;
  return sameGraph(actual, expected, why) ? "" : "different graph: " + why;
}

TEST(QVXTurtleConformance, W3CTurtleSuite) {
  auto entries = kTurtle.entries();
  ASSERT_GT(entries.size(), 300u) << "manifest not read";
  auto exceptions = rdftests::readExceptions(std::string(QVX_TEST_DATA_DIR) +
                                             "/turtle-conformance-exceptions.txt");
  size_t passed = 0;
  for (const auto& entry : entries) {
    std::string failure = run(entry);
    bool listed = exceptions.erase(entry.id) > 0;
    if (failure.empty()) {
      ++passed;
      EXPECT_FALSE(listed) << entry.id << " passes now: remove it from the exception list";
    } else {
      EXPECT_TRUE(listed) << entry.id << " (" << entry.type << "): " << failure;
    }
  }
  for (const auto& [name, reason] : exceptions) ADD_FAILURE() << name << " is listed but not in the suite";
  RecordProperty("passed", int(passed));
}

}  // namespace
