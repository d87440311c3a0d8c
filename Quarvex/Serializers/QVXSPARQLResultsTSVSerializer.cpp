#include "Quarvex/Serializers/QVXSPARQLResultsTSVSerializer.h"

#include <vector>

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

const BRVStringSet& QVXSPARQLResultsTSVSerializer::handledSerializerMediaTypes() {
  static const BRVStringSet types{"text/tab-separated-values"};
  return types;
}

const std::string& QVXSPARQLResultsTSVSerializer::preferredMediaTypes() {
  static const std::string type = "text/tab-separated-values";
  return type;
}

const BRVProtocolSet& QVXSPARQLResultsTSVSerializer::implementedProtocols() {
  static const BRVProtocolSet protocols{std::string(BRVSPARQLResultsSerializer::kProtocolName)};
  return protocols;
}

const BRVPluginClassMap& QVXSPARQLResultsTSVSerializer::classesImplementingProtocols() {
  return classesImplementingProtocolsOfItself<QVXSPARQLResultsTSVSerializer>();
}

const BRVPluginClass& QVXSPARQLResultsTSVSerializer::plugin() {
  static const BRVPluginClass record =
      serializerPluginClass<QVXSPARQLResultsTSVSerializer>("QVXSPARQLResultsTSVSerializer");
  return record;
}

std::string QVXSPARQLResultsTSVSerializer::dataFromResults(Enumerator<BRVQueryBindings>& results,
                                                           const BRVVariableSet& withVariables) {
  std::vector<std::string> names = QVXVariableNames(withVariables);
  std::string data;
  for (size_t i = 0; i < names.size(); ++i) {
    if (i) data.push_back('\t');
    data.push_back('?');
    data += names[i];
  }
  data.push_back('\n');
  BRVSerializerDelegatePtr substitute = delegate();
  std::string cell;
  while (auto row = results.nextObject()) {
    for (size_t i = 0; i < names.size(); ++i) {
      if (i) data.push_back('\t');
      BRVTermPtr term = row->objectForKey(names[i]);
      if (!term) continue;
      std::optional<std::string> text;
      if (substitute) text = substitute->stringFromObject(term.get());
      cell.clear();
      if (text) {
        cell = std::move(*text);
      } else {
        // Strings escape their own breaks; what stays bare comes from labels and tags.
        QVXNTriplesSerializer::appendTerm(cell, *term, false, false);
      }
      appendEscapingBreaks(data, cell);
    }
    data.push_back('\n');
  }
  return data;
}

bool QVXSPARQLResultsTSVSerializer::serializeResults(Enumerator<BRVQueryBindings>& results,
                                                     const BRVVariableSet& withVariables,
                                                     int toHandle) {
  return QVXWriteToHandle(toHandle, dataFromResults(results, withVariables));
}
