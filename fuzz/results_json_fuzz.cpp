// The SPARQL results JSON reader.
#include "Brevane/BRVSPARQLResultsJSONParser.h"
#include "fuzz/FuzzTargets.h"
#include "fuzz/ResultsRoundTrip.h"

namespace qvxfuzz::results_json {

int fuzzOne(const uint8_t* data, size_t size) {
  silenceLog();
  checkResultsReader<BRVSPARQLResultsJSONParser>(asText(data, size));
  return 0;
}

}  // namespace qvxfuzz::results_json
