// The W3C RDF 1.1 N-Triples and N-Quads suites check the writers: every positive file, read
// and written back (with and without Unicode escapes), reads again into the same statements
// in the same order.
#include <gtest/gtest.h>

#include "Brevane/BRVQuad.h"
#include "Quarvex/Serializers/QVXNQuadsSerializer.h"
#include "Quarvex/Serializers/QVXNTriplesSerializer.h"
#include "support/RDFTestManifest.h"

namespace {

using T = QVXSPARQLTokenType;

const rdftests::Suite kNTriples{"rdf/rdf11/rdf-n-triples",
                                "https://w3c.github.io/rdf-tests/rdf/rdf11/rdf-n-triples/"};
const rdftests::Suite kNQuads{"rdf/rdf11/rdf-n-quads",
                              "https://w3c.github.io/rdf-tests/rdf/rdf11/rdf-n-quads/"};

// Labels as written, so that a round trip can be compared statement by statement.
QVXBlankNodeIDGenerator writtenLabels() {
  // A null label means a node written without one. Such nodes would all share the name "fresh",
  // which does no harm here because both line formats write blank nodes with labels.
  return [](const std::string* label) { return BRVBlank::initWithValue(label ? *label : "fresh"); };
}

// Turtle reads N-Triples; N-Quads lines are read term by term with the reader's term rules.
bool readLines(std::string_view text, bool quads, std::vector<BRVStatementPtr>& out,
               std::string& why) {
  QVXTurtleParser parser(text, nullptr);
  // The comparison is made on printed statements, which contain the labels, so generated ones
  // could differ between the two reads.
  parser.setBnodeIDGenerator(writtenLabels());
  Error error;
  if (!quads) {
    bool ok = parser.enumerateTriplesWithBlock([&](const BRVTriplePtr& t) { out.push_back(t); },
                                               &error);
    why = error.description();
    return ok;
  }
  QVXTurtleParser::ErrorList errors;
  // A null token means either the end of the text or a lexer error; the error's domain tells them
  // apart after the loop.
  while (errors.empty() && parser.peekNextNonCommentTokenWithError(&error)) {
    BRVTermPtr terms[4];
    for (int i = 0; i < 3 && errors.empty(); ++i) terms[i] = parser.parseTermWithErrors(errors);
    auto next = parser.peekNextNonCommentTokenWithError(&error);
    // The graph is optional: whatever stands before the dot is read as the fourth term, and a dot
    // straight after the object leaves it null, which makes a triple below.
    if (errors.empty() && next && next->type() != T::DOT)
      terms[3] = parser.parseTermWithErrors(errors);
    if (errors.empty()) parser.parseExpectedTokenOfType(T::DOT, errors);
    // Leaves before a statement with missing terms can be stored.
    if (!errors.empty()) break;
    if (terms[3]) {
      out.push_back(BRVQuad::initWithSubject(terms[0], terms[1], terms[2], terms[3]));
    } else {
      out.push_back(BRVTriple::initWithSubject(terms[0], terms[1], terms[2]));
    }
  }
  if (!errors.empty()) why = errors.front().description();
  if (!error.domain().empty()) why = error.description();
  // For quads the message doubles as the result, so the caller must pass in an empty string.
  return why.empty();
}

std::vector<std::string> printed(const std::vector<BRVStatementPtr>& statements) {
  std::vector<std::string> out;
  for (const auto& s : statements) out.push_back(s->description());
  return out;
}

void checkRoundTrips(const rdftests::Suite& suite, bool quads) {
  auto entries = suite.entries();
  // An unread manifest would leave the loop below with nothing to do, and the test would pass
  // without checking anything.
  ASSERT_GT(entries.size(), 30u) << "manifest not read";
  size_t checked = 0;
  for (const auto& entry : entries) {
    if (entry.type.find("Positive") == std::string::npos) continue;
    std::string text;
    ASSERT_TRUE(readFileContents(suite.localPath(entry.action), text)) << entry.action;
    std::vector<BRVStatementPtr> original;
    std::string why;
    ASSERT_TRUE(readLines(text, quads, original, why)) << entry.id << ": " << why;
    for (bool escaping : {true, false}) {
      ArrayEnumerator<BRVStatementPtr> statements(original);
      std::string written;
      if (quads) {
        QVXNQuadsSerializer writer;
        writer.setEscapeUnicode(escaping);
        written = writer.dataFromTriplesAndQuads(statements);
      } else {
        QVXNTriplesSerializer writer;
        writer.setEscapeUnicode(escaping);
        std::vector<BRVTriplePtr> triples;
        // The cast holds because readLines stores nothing but triples when quads is false.
        for (const auto& s : original) triples.push_back(std::static_pointer_cast<const BRVTriple>(s));
        ArrayEnumerator<BRVTriplePtr> input(triples);
        written = writer.dataFromTriples(input);
      }
      if (escaping) {
        // The unsigned type matters: where char is signed, bytes from 0x80 up would be negative
        // and pass the comparison.
        for (unsigned char c : written) ASSERT_LT(c, 0x80) << entry.id << ":\n" << written;
      }
      std::vector<BRVStatementPtr> again;
      EXPECT_TRUE(readLines(written, quads, again, why)) << entry.id << ": " << why << "\n" << written;
      // Comparing whole lists in order also catches lost, repeated or reordered statements.
      EXPECT_EQ(printed(again), printed(original)) << entry.id << (escaping ? " escaped" : "");
    }
    ++checked;
  }
  // The earlier count includes negative entries, so this one makes sure that enough positive files
  // were really read and written.
  EXPECT_GT(checked, 30u);
}

TEST(QVXNTriplesSerializerConformance, W3CNTriplesFilesRoundTrip) { checkRoundTrips(kNTriples, false); }

TEST(QVXNTriplesSerializerConformance, W3CNQuadsFilesRoundTrip) { checkRoundTrips(kNQuads, true); }

}  // namespace
