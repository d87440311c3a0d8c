/*
 * Lists the fuzz entries by name in a table built on first use, and turns logging off by
 * installing a sink that drops each line.
 */
#include "fuzz/FuzzTargets.h"

#include <mutex>

#include "Platform/Log.h"

namespace qvxfuzz {

const std::vector<Target>& targets() {
  static const std::vector<Target> all = {
      {"iri", iri::fuzzOne},
      {"lexer", lexer::fuzzOne},
      {"results_xml", results_xml::fuzzOne},
      {"results_json", results_json::fuzzOne},
      {"turtle", turtle::fuzzOne},
      {"csv_tsv", csv_tsv::fuzzOne},
      {"sparql_query", sparql_query::fuzzOne},
      {"sparql_update", sparql_update::fuzzOne},
      {"w3cdtf", w3cdtf::fuzzOne},
  };
  return all;
}

void silenceLog() {
  static std::once_flag once;
  // Later calls, from other threads too, find the flag set and leave the sink alone.
  std::call_once(once, [] { setLogSink([](std::string_view) {}); });
}

}  // namespace qvxfuzz
