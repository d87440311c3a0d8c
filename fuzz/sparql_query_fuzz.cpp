// The SPARQL parser's query entry.
#include "Platform/Error.h"
#include "Quarvex/SPARQLParser/QVXSPARQLParser.h"
#include "Quarvex/Trees/QVXTree.h"
#include "fuzz/FuzzTargets.h"

namespace qvxfuzz::sparql_query {

int fuzzOne(const uint8_t* data, size_t size) {
  silenceLog();
  QVXSPARQLParser parser;
  QVXSPARQLPrefixMap prefixes;
  Error error;
  auto tree = parser.parseSPARQLQuery(asText(data, size), "http://example.org/base/", &prefixes,
                                      &error);
  // A null tree ends the run normally; any other is also printed, so the description code runs
  // over whatever tree shape the input produced.
  if (tree) (void)tree->description();
  return 0;
}

}  // namespace qvxfuzz::sparql_query
