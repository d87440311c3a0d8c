/*
 * Produces CSV by giving QVXSeparatedResults a comma and two cell writers, one for header names
 * and one for terms. Both end in appendCell, so names, delegate text and plain values are quoted
 * alike.
 */
#include "Quarvex/Serializers/QVXSPARQLResultsCSVSerializer.h"

namespace {

void appendCell(std::string& out, const std::string& text) {
  // Quotes are added only where a comma, quote or line break requires them: a,b becomes "a,b", and
  // a"b becomes "a""b" with its inner quote doubled.
  if (text.find_first_of("\n\r,\"") == std::string::npos) {
    out += text;
    return;
  }
  out.push_back('"');
  for (char c : text) {
    if (c == '"') out.push_back('"');
    out.push_back(c);
  }
  out.push_back('"');
}

}  // namespace

std::string QVXSPARQLResultsCSVSerializer::dataFromResults(Enumerator<BRVQueryBindings>& results,
                                                           const BRVVariableSet& withVariables) {
  return QVXSeparatedResults(results, withVariables, ',', appendCell, delegate(),
                             [](std::string& out, const BRVTerm& term, const std::string* text) {
                               appendCell(out, text ? *text : term.value());
                             });
}

bool QVXSPARQLResultsCSVSerializer::serializeResults(Enumerator<BRVQueryBindings>& results,
                                                     const BRVVariableSet& withVariables,
                                                     int toHandle) {
  return QVXWriteToHandle(toHandle, dataFromResults(results, withVariables));
}
