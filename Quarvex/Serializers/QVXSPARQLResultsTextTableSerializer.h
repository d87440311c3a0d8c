#pragma once

#include <cstdint>
#include <string>

#include "Quarvex/Serializers/BRVSPARQLResultsSerializer.h"
#include "Quarvex/Serializers/QVXWriterClass.h"

// Writes result rows as a plain-text table for people: numbered rows, one column per
// variable padded to a common width (counted in UTF-16 units), and rules of dashes above,
// below and between the header and the rows.
class QVXSPARQLResultsTextTableSerializer final
    : public QVXWriterClass<QVXSPARQLResultsTextTableSerializer, BRVSPARQLResultsSerializer> {
 public:
  static constexpr std::string_view kClassName = "QVXSPARQLResultsTextTableSerializer";
  static constexpr std::string_view kMediaType = "text/plain";
  static constexpr std::string_view kProtocols[] = {BRVSPARQLResultsSerializer::kProtocolName};

  // Takes every row first: the widths need them all.
  std::string dataFromResults(Enumerator<BRVQueryBindings>& results,
                              const BRVVariableSet& withVariables) override;
  // The whole table in one write.
  bool serializeResults(Enumerator<BRVQueryBindings>& results, const BRVVariableSet& withVariables,
                        int toHandle) override;

  // The cell of a term: empty for none, the delegate's text, an xsd:integer whose form is a
  // valid integer that fits in 64 bits as its value, any other xsd:integer as its lexical
  // form, and everything else in its printed form.
  std::string stringForTerm(const BRVTerm* term) const;
};
