// The Turtle reader over UTF-8 text with a base. What it reads has an N-Triples form, and
// that form reads back to the same triples (blank nodes aside, whose labels are new). A
// variable subject is a leniency the reader keeps; N-Triples has no form for it.
#include <cstdlib>
#include <string>
#include <vector>

#include "Brevane/BRVIRI.h"
#include "Brevane/BRVTriple.h"
#include "Platform/Error.h"
#include "Quarvex/RDFParsers/QVXTurtleParser.h"
#include "Quarvex/Serializers/QVXNTriplesSerializer.h"
#include "fuzz/FuzzTargets.h"

namespace qvxfuzz::turtle {

namespace {

// The printed form of a triple without blank nodes; "_" for one with them.
std::string withoutBlanks(const BRVTriple& triple) {
  if (triple.subject()->isBlank() || triple.object()->isBlank()) return "_";
  return triple.description();
}

}  // namespace

int fuzzOne(const uint8_t* data, size_t size) {
  silenceLog();
  static const auto base = BRVIRI::initWithValue("http://example.org/base/");
  std::vector<BRVTriplePtr> triples;
  {
    QVXTurtleParser parser(asText(data, size), base);
    Error error;
    parser.enumerateTriplesWithBlock(
        [&](const BRVTriplePtr& t) {
          if (!t->subject()->isVariable()) triples.push_back(t);
        },
        &error);
  }

  bool escaping = size % 2 == 0;
  std::string written;
  for (const auto& triple : triples)
    if (!QVXNTriplesSerializer::appendStatement(written, *triple, escaping)) abort();

  std::vector<BRVTriplePtr> again;
  QVXTurtleParser reader(written, nullptr);
  Error error;
  if (!reader.enumerateTriplesWithBlock([&](const BRVTriplePtr& t) { again.push_back(t); },
                                        &error))
    abort();
  if (again.size() != triples.size()) abort();
  for (size_t i = 0; i < triples.size(); ++i)
    if (withoutBlanks(*triples[i]) != withoutBlanks(*again[i])) abort();
  return 0;
}

}  // namespace qvxfuzz::turtle
