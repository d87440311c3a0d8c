#include "Quarvex/Serializers/QVXSPARQLResultsTSVSerializer.h"

#include "Quarvex/Serializers/QVXNTriplesSerializer.h"

namespace {

// Text from elsewhere (the delegate's, a label or a language tag) with its tabs and line
// breaks escaped as in SPARQL strings.
void appendEscapingBreaks(std::string& out, std::string_view text) {
  for (char c : text) {
    switch (c) {
      case '\t': out += "\\t"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      default: out.push_back(c); break;
    }
  }
}

}  // namespace

std::string QVXSPARQLResultsTSVSerializer::dataFromResults(Enumerator<BRVQueryBindings>& results,
                                                           const BRVVariableSet& withVariables) {
  std::string cell;
  return QVXSeparatedResults(
      results, withVariables, '\t',
      [](std::string& out, const std::string& name) {
        out.push_back('?');
        appendEscapingBreaks(out, name);
      },
      delegate(),
      [&cell](std::string& out, const BRVTerm& term, const std::string* text) {
        cell.clear();
        if (text) {
          cell = *text;
        } else {
          // Strings escape their own breaks; what stays bare comes from labels and tags.
          QVXNTriplesSerializer::appendTerm(cell, term, false, false);
        }
        appendEscapingBreaks(out, cell);
      });
}

bool QVXSPARQLResultsTSVSerializer::serializeResults(Enumerator<BRVQueryBindings>& results,
                                                     const BRVVariableSet& withVariables,
                                                     int toHandle) {
  return QVXWriteToHandle(toHandle, dataFromResults(results, withVariables));
}
