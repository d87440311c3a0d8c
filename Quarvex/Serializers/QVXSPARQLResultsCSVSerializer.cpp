#include "Quarvex/Serializers/QVXSPARQLResultsCSVSerializer.h"

#include <vector>

namespace {

void appendCell(std::string& out, const std::string& text) {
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

const BRVStringSet& QVXSPARQLResultsCSVSerializer::handledSerializerMediaTypes() {
  static const BRVStringSet types{"text/csv"};
  return types;
}

const std::string& QVXSPARQLResultsCSVSerializer::preferredMediaTypes() {
  static const std::string type = "text/csv";
  return type;
}

const BRVProtocolSet& QVXSPARQLResultsCSVSerializer::implementedProtocols() {
  static const BRVProtocolSet protocols{std::string(BRVSPARQLResultsSerializer::kProtocolName)};
  return protocols;
}

const BRVPluginClassMap& QVXSPARQLResultsCSVSerializer::classesImplementingProtocols() {
  return classesImplementingProtocolsOfItself<QVXSPARQLResultsCSVSerializer>();
}

const BRVPluginClass& QVXSPARQLResultsCSVSerializer::plugin() {
  static const BRVPluginClass record =
      serializerPluginClass<QVXSPARQLResultsCSVSerializer>("QVXSPARQLResultsCSVSerializer");
  return record;
}

std::string QVXSPARQLResultsCSVSerializer::dataFromResults(Enumerator<BRVQueryBindings>& results,
                                                           const BRVVariableSet& withVariables) {
  std::vector<std::string> names = QVXVariableNames(withVariables);
  std::string data;
  for (size_t i = 0; i < names.size(); ++i) {
    if (i) data.push_back(',');
    data += names[i];
  }
  data.push_back('\n');
  BRVSerializerDelegatePtr substitute = delegate();
  while (auto row = results.nextObject()) {
    for (size_t i = 0; i < names.size(); ++i) {
      if (i) data.push_back(',');
      BRVTermPtr term = row->objectForKey(names[i]);
      if (!term) continue;
      std::optional<std::string> text;
      if (substitute) text = substitute->stringFromObject(term.get());
      appendCell(data, text ? *text : term->value());
    }
    data.push_back('\n');
  }
  return data;
}

bool QVXSPARQLResultsCSVSerializer::serializeResults(Enumerator<BRVQueryBindings>& results,
                                                     const BRVVariableSet& withVariables,
                                                     int toHandle) {
  return QVXWriteToHandle(toHandle, dataFromResults(results, withVariables));
}
