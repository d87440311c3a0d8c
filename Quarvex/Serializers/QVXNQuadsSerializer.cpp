#include "Quarvex/Serializers/QVXNQuadsSerializer.h"

#include "Quarvex/Serializers/QVXNTriplesSerializer.h"

const BRVStringSet& QVXNQuadsSerializer::handledSerializerMediaTypes() {
  static const BRVStringSet types{"application/n-quads"};
  return types;
}

const std::string& QVXNQuadsSerializer::preferredMediaTypes() {
  static const std::string type = "application/n-quads";
  return type;
}

const BRVProtocolSet& QVXNQuadsSerializer::implementedProtocols() {
  static const BRVProtocolSet protocols{std::string(BRVQuadsSerializer::kProtocolName),
                                        std::string(BRVMixedSerializer::kProtocolName)};
  return protocols;
}

const BRVPluginClassMap& QVXNQuadsSerializer::classesImplementingProtocols() {
  return classesImplementingProtocolsOfItself<QVXNQuadsSerializer>();
}

const BRVPluginClass& QVXNQuadsSerializer::plugin() {
  static const BRVPluginClass record =
      serializerPluginClass<QVXNQuadsSerializer>("QVXNQuadsSerializer");
  return record;
}

std::string QVXNQuadsSerializer::dataFromQuads(Enumerator<BRVQuadPtr>& quads) {
  return QVXDataFromStatements(quads, escapeUnicode_);
}

bool QVXNQuadsSerializer::serializeQuads(Enumerator<BRVQuadPtr>& quads, int toHandle) {
  return QVXSerializeStatements(quads, toHandle, escapeUnicode_);
}

std::string QVXNQuadsSerializer::dataFromTriplesAndQuads(Enumerator<BRVStatementPtr>& statements) {
  return QVXDataFromStatements(statements, escapeUnicode_);
}

bool QVXNQuadsSerializer::serializeTriplesAndQuads(Enumerator<BRVStatementPtr>& statements,
                                                   int toHandle) {
  return QVXSerializeStatements(statements, toHandle, escapeUnicode_);
}
