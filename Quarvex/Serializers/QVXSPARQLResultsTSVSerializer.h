#pragma once

#include <cstdint>
#include <string>

#include "Quarvex/Serializers/BRVSPARQLResultsSerializer.h"
#include "Quarvex/Serializers/QVXWriterClass.h"

// Writes result rows as SPARQL tab-separated values: a header of the variable names with
// "?", then one line per row whose cells are the terms in their SPARQL syntax (IRIs in angle
// brackets, literals quoted and escaped, blank nodes with "_:") or the delegate's text. Tabs
// and line breaks never stand bare inside a cell, so a value cannot break its row.
class QVXSPARQLResultsTSVSerializer final
    : public QVXWriterClass<QVXSPARQLResultsTSVSerializer, BRVSPARQLResultsSerializer> {
 public:
  static constexpr std::string_view kClassName = "QVXSPARQLResultsTSVSerializer";
  static constexpr std::string_view kMediaType = "text/tab-separated-values";
  static constexpr std::string_view kProtocols[] = {BRVSPARQLResultsSerializer::kProtocolName};

  std::string dataFromResults(Enumerator<BRVQueryBindings>& results,
                              const BRVVariableSet& withVariables) override;
  // The whole document in one write.
  bool serializeResults(Enumerator<BRVQueryBindings>& results, const BRVVariableSet& withVariables,
                        int toHandle) override;
};
