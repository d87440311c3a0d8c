/*
 * Writes quads, or mixed triples and quads, by handing each enumerator to the statement templates
 * shared with the N-Triples writer, along with the current escapeUnicode_ flag. The number of
 * positions in each statement decides whether its line carries a graph.
 */
#include "Quarvex/Serializers/QVXNQuadsSerializer.h"

#include "Quarvex/Serializers/QVXNTriplesSerializer.h"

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
