#pragma once

#include <cstdint>
#include <string>

#include "Quarvex/Serializers/BRVSPARQLResultsSerializer.h"
#include "Quarvex/Serializers/QVXWriterClass.h"

// Writes result rows as comma-separated values (RFC 4180 quoting, lines ending in a line
// feed): a header of the variable names, then one line per row whose cells are the terms'
// plain values (IRI strings, lexical forms, blank-node labels) or the delegate's text.
class QVXSPARQLResultsCSVSerializer final
    : public QVXWriterClass<QVXSPARQLResultsCSVSerializer, BRVSPARQLResultsSerializer> {
 public:
  static constexpr std::string_view kClassName = "QVXSPARQLResultsCSVSerializer";
  static constexpr std::string_view kMediaType = "text/csv";
  static constexpr std::string_view kProtocols[] = {BRVSPARQLResultsSerializer::kProtocolName};

  std::string dataFromResults(Enumerator<BRVQueryBindings>& results,
                              const BRVVariableSet& withVariables) override;
  // The whole document in one write.
  bool serializeResults(Enumerator<BRVQueryBindings>& results, const BRVVariableSet& withVariables,
                        int toHandle) override;
};
