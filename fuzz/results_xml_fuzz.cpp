// The SPARQL results XML reader, in both of its forms.
#include "Brevane/BRVSPARQLResultsXMLParser.h"
#include "Platform/Error.h"
#include "fuzz/FuzzTargets.h"

namespace qvxfuzz::results_xml {

int fuzzOne(const uint8_t* data, size_t size) {
  silenceLog();
  std::string_view document = asText(data, size);
  BRVSPARQLResultsXMLParser reader;
  BRVStringSet variables;
  Error error;
  size_t rows = 0;
  bool ok = reader.parseResultsFromData(
      document, variables,
      [&](const BRVQueryBindings& row) {
        ++rows;
        for (const auto& [name, term] : row) (void)term->description();
      },
      &error);
  // The reader may be reused, and both forms agree on whether the document reads.
  BRVStringSet again;
  auto enumerator = reader.parseResultsFromData(document, again);
  if ((enumerator != nullptr) != ok) abort();
  if (enumerator && enumerator->allObjects().size() != rows) abort();
  return 0;
}

}  // namespace qvxfuzz::results_xml
