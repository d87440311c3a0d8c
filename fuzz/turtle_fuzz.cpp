// The Turtle reader over UTF-8 text with a base.
#include "Brevane/BRVIRI.h"
#include "Brevane/BRVTriple.h"
#include "Platform/Error.h"
#include "Quarvex/RDFParsers/QVXTurtleParser.h"
#include "fuzz/FuzzTargets.h"

namespace qvxfuzz::turtle {

int fuzzOne(const uint8_t* data, size_t size) {
  silenceLog();
  static const auto base = BRVIRI::initWithValue("http://example.org/base/");
  QVXTurtleParser parser(asText(data, size), base);
  Error error;
  parser.enumerateTriplesWithBlock(
      [](const BRVTriplePtr& triple) { (void)triple->description(); }, &error);
  return 0;
}

}  // namespace qvxfuzz::turtle
