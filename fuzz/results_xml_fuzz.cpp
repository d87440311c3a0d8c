// The SPARQL results XML reader.
#include "fuzz/FuzzTargets.h"
#include "fuzz/ResultsRoundTrip.h"

namespace qvxfuzz::results_xml {

int fuzzOne(const uint8_t* data, size_t size) {
  silenceLog();
  checkResultsReader<BRVSPARQLResultsXMLParser>(asText(data, size));
  return 0;
}

}  // namespace qvxfuzz::results_xml
